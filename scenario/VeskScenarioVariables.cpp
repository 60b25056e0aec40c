// Script variables, define replacement and continual effects of the
// scenario player. Variables are integer items "flags/<name>" of the game
// tree (local) or of the global save tree ('$' names look there first);
// defines are string items "define/<name>" of the game tree or the table
// tree; continual effects are nodes "effect/continual/<name>" of the page.
#include "scenario/VeskScenario.h"

#include <string>

#include "kernel/VeskResult.h"
#include "kernel/VeskTextScanner.h"
#include "platform/Cp932.h"
#include "platform/CrtNumbers.h"
#include "scenario/ScenarioText.h"
#include "storage/IGCDBNode.h"
#include "storage/VeskCDBNode.h"

namespace {

const char kUndefinedVariable[] = "定義されていない変数が参照されました(%s)";
const char kBadContinualId[] = "継続エフェクトのIDが不正です";

std::string FlagPath(const char* name) { return std::string("flags/") + (name ? name : ""); }

IGCDBDataLong* IntegerAt(IGCDBNode* tree, const std::string& path)
{
    if (!tree)
        return nullptr;
    IGCDBData* data = tree->GetData(path.c_str());
    if (!data || data->GetType() != CDB_TYPE_LONG)
        return nullptr;
    return static_cast<IGCDBDataLong*>(data);
}

const char* StringAt(IGCDBNode* tree, const std::string& path)
{
    if (!tree)
        return nullptr;
    IGCDBData* data = tree->GetData(path.c_str());
    if (!data || data->GetType() != CDB_TYPE_STRING)
        return nullptr;
    return static_cast<IGCDBDataString*>(data)->Get();
}

// Defines the integer unless it exists; with overwrite also sets it.
void DefineIn(IGCDBNode* tree, const std::string& path, int32_t value, bool overwrite)
{
    if (!tree)
        return;
    if (IGCDBDataLong* item = IntegerAt(tree, path)) {
        if (overwrite)
            item->Set(value);
        return;
    }
    tree->GetOrCreateLong(path.c_str())->Set(value);
}

bool IsCellSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }

std::string Trim(const std::string& text)
{
    size_t begin = 0, end = text.size();
    while (begin < end && IsCellSpace(text[begin]))
        ++begin;
    while (end > begin && IsCellSpace(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

// Each integer item of a table node, in the node's item order.
template <class F>
void ForEachInteger(IGCDBNode* node, F&& f)
{
    if (!node)
        return;
    CDBHandle h = node->BeginData();
    while (IGCDBData* data = node->NextData(h)) {
        if (data->GetType() == CDB_TYPE_LONG)
            f(data->GetName(), static_cast<IGCDBDataLong*>(data)->Get());
    }
    node->EndData(h);
}

} // namespace

HRESULT VeskScenario::ResetLocalFlags()
{
    if (!m_game.IsValid())
        m_game = ref_ptr<IGCDBNode>(new VeskCDBNode());
    if (!m_localDefaults.IsValid())
        return VESK_E_FAIL;
    return m_game->CopyFrom(m_localDefaults.Get());
}

bool VeskScenario::DefineFlag(const char* name, bool local, int32_t value, bool overwrite)
{
    const std::string path = FlagPath(name);
    if (local) {
        DefineIn(m_game.Get(), path, value, overwrite);
        if (m_localDefaults.IsValid())
            m_localDefaults->GetOrCreateLong(path.c_str())->Set(value);
    } else {
        DefineIn(m_global.Get(), path, value, overwrite);
    }
    return true;
}

bool VeskScenario::IsFlagDefined(const char* name)
{
    const std::string path = FlagPath(name);
    return IntegerAt(m_game.Get(), path) || IntegerAt(m_global.Get(), path);
}

namespace {

// The variable's item by the lookup order: '$' names in the global tree
// first, the others in the game tree first.
IGCDBDataLong* FindFlag(IGCDBNode* game, IGCDBNode* global, const char* name)
{
    const std::string path = FlagPath(name);
    const bool globalFirst = name && name[0] == '$';
    IGCDBNode* first = globalFirst ? global : game;
    IGCDBNode* second = globalFirst ? game : global;
    if (IGCDBDataLong* item = IntegerAt(first, path))
        return item;
    return IntegerAt(second, path);
}

} // namespace

int32_t VeskScenario::GetFlag(const char* name)
{
    if (IGCDBDataLong* item = FindFlag(m_game.Get(), m_global.Get(), name))
        return item->Get();
    ScriptErrorf(kUndefinedVariable, name ? name : "");
    return 0;
}

HRESULT VeskScenario::SetFlag(const char* name, int32_t value)
{
    if (IGCDBDataLong* item = FindFlag(m_game.Get(), m_global.Get(), name)) {
        item->Set(value);
        return S_OK;
    }
    // Nothing is created; the caller learns that nothing was set.
    ReportErrorf(kUndefinedVariable, name ? name : "");
    return VESK_E_FAIL;
}

int32_t VeskScenario::EvalValue(const char* text)
{
    if (!text)
        return 0;
    if (IsFlagDefined(text))
        return GetFlag(text);
    return CrtAtoi(text);
}

int32_t VeskScenario::GetOperandValue(const char* text)
{
    if (!text)
        return 0;
    const char c = text[0];
    if (c == '+' || c == '-' || (c >= '0' && c <= '9'))
        return CrtAtoi(text);
    return GetFlag(text);
}

void VeskScenario::InitGlobalVariables()
{
    m_global = ref_ptr<IGCDBNode>(new VeskCDBNode());
    DefineFlag("%memory%", false, 0, true);
    if (m_root.IsValid()) {
        if (IGCDBNode* app = m_root->GetNode("app"))
            m_global->GetOrCreateNode("app")->CopyFrom(app);
    }
    SetDefaultConfig();
    if (m_configDefaults.IsValid())
        GetConfigNode()->CopyFrom(m_configDefaults.Get());
    IGCDBDataLong* init = IntegerAt(m_root.Get(), "global_savedata/init");
    if (!init || init->Get() == 0)
        LoadGlobalData();
    IGCDBNode* table = m_tables.IsValid() ? m_tables->GetNode("/variable/global") : nullptr;
    ForEachInteger(table, [this](const char* name, int32_t value) { DefineFlag(name, false, value, false); });
}

HRESULT VeskScenario::TakeGlobalData(IGCDBNode* tree)
{
    if (tree == nullptr || !m_global.IsValid())
        return VESK_E_FAIL;
    // What the session holds of its own: the settings the player has just
    // confirmed in the sheet that moves the folder, and whether a scene
    // replay runs.
    ref_ptr<IGCDBNode> config(new VeskCDBNode());
    config->CopyFrom(GetConfigNode());
    IGCDBDataLong* replay = IntegerAt(m_global.Get(), FlagPath("%memory%"));
    const int32_t memory = replay != nullptr ? replay->Get() : 0;
    m_global->CopyFrom(tree);
    GetConfigNode()->CopyFrom(config.Get());
    DefineFlag("%memory%", false, memory, true);
    // As at start: the script's global variables the file has not defined.
    IGCDBNode* table = m_tables.IsValid() ? m_tables->GetNode("/variable/global") : nullptr;
    ForEachInteger(table, [this](const char* name, int32_t value) { DefineFlag(name, false, value, false); });
    return S_OK;
}

void VeskScenario::InitLocalVariables()
{
    m_localDefaults = ref_ptr<IGCDBNode>(new VeskCDBNode());
    m_game = ref_ptr<IGCDBNode>(new VeskCDBNode());
    DefineFlag("%cmp_flag%", true, 0, true);
    DefineFlag("%jump%", true, 0, true);
    IGCDBNode* table = m_tables.IsValid() ? m_tables->GetNode("/variable/local") : nullptr;
    ForEachInteger(table, [this](const char* name, int32_t value) { DefineFlag(name, true, value, true); });
}

void VeskScenario::ReplaceDefines(std::string& out, const std::string& cell)
{
    const std::string text = Trim(cell);
    std::string result;
    size_t i = 0;
    while (i < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (IsDBCSLeadByte(c) && i + 1 < text.size()) {
            result.append(text, i, 2);
            i += 2;
            continue;
        }
        if (c == '<' && i + 1 < text.size() && text[i + 1] == '!') {
            const char* cursor = text.c_str() + i + 2;
            SkipBlanks(cursor, false);
            const size_t p = static_cast<size_t>(cursor - text.c_str());
            size_t end = text.find('>', p);
            const std::string name = Trim(text.substr(p, end == std::string::npos ? std::string::npos : end - p));
            const std::string key = "define/" + name;
            const char* value = StringAt(m_game.Get(), key);
            if (!value)
                value = StringAt(m_tables.Get(), key);
            result += value ? value : "[置き換えエラー]";
            i = end == std::string::npos ? text.size() : end + 1;
            continue;
        }
        result += static_cast<char>(c);
        ++i;
    }
    out = result;
}

// A continual effect's id is one key under "effect/continual": an empty id
// would name the whole list, one with a separator another node of the page.
// Such an id is reported with the row's effect cell and changes nothing.
HRESULT VeskScenario::SetContinualEffect(const char* name, IGCDBNode* effect)
{
    const std::string id = name ? name : "";
    if (!CheckTreeKeyName(id, kBadContinualId, CurrentRowCell(&ScriptFile::Columns::effect)))
        return VESK_E_FAIL;
    if (!m_page.IsValid())
        return S_OK;
    const std::string path = "effect/continual/" + id;
    if (m_page->GetNode(path.c_str()))
        m_page->DeleteNode(path.c_str());
    IGCDBNode* node = m_page->GetOrCreateNode(path.c_str());
    if (node && effect)
        node->CopyFrom(effect);
    return S_OK;
}

HRESULT VeskScenario::DeleteContinualEffect(const char* name)
{
    const std::string id = name ? name : "";
    if (!CheckTreeKeyName(id, kBadContinualId, CurrentRowCell(&ScriptFile::Columns::effect)))
        return VESK_E_FAIL;
    const std::string path = "effect/continual/" + id;
    if (m_page.IsValid() && m_page->GetNode(path.c_str()))
        m_page->DeleteNode(path.c_str());
    return S_OK;
}

HRESULT VeskScenario::KeepContinualEffect(const char* name)
{
    const std::string id = name ? name : "";
    if (!CheckTreeKeyName(id, kBadContinualId, CurrentRowCell(&ScriptFile::Columns::effect)))
        return VESK_E_FAIL;
    const std::string path = "effect/continual/" + id;
    if (IGCDBNode* node = m_page.IsValid() ? m_page->GetNode(path.c_str()) : nullptr)
        node->GetOrCreateLong("sys/continual")->Set(1);
    return S_OK;
}

std::string VeskScenario::CurrentRowCell(int32_t ScriptFile::Columns::*column)
{
    const ExecFrame* frame = GetCurrentFrame();
    if (frame == nullptr || !frame->file || !frame->file->table.IsValid())
        return std::string();
    const int32_t at = frame->file->columns.*column;
    if (at < 0)
        return std::string();
    return frame->file->table->GetCell(at, frame->row);
}

bool VeskScenario::CheckTreeKeyName(const std::string& name, const char* message, const std::string& cell)
{
    if (IsTreeKeyName(name))
        return true;
    // Without a cell (a call from outside a row) the name itself is shown.
    const std::string& shown = cell.empty() ? name : cell;
    ScriptErrorf("%s(%s)", message, shown.c_str());
    return false;
}

int32_t VeskScenario::GetSkipMode() { return m_skipMode; }
