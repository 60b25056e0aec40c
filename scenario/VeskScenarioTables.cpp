// The script tables of the scenario player ("_cg" ... "_chapter" under
// "scenario/") read into the table tree, and the table archive that carries
// the table tree and every project script in binary form.
#include "scenario/VeskScenario.h"

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "kernel/IGInterfaceMng.h"
#include "kernel/VeskClassGuids.h"
#include "kernel/VeskResult.h"
#include "platform/CrtNumbers.h"
#include "platform/Files.h"
#include "scenario/ScenarioText.h"
#include "storage/CDBKeyPath.h"
#include "storage/IGArchive.h"
#include "storage/StorageCreators.h"

namespace {

// Columns of one table's header row, by name (-1 when absent).
class TableColumns {
public:
    // Every requested name starts at -1. Each header cell in row 0 is compared with each name,
    // ignoring ASCII case. When two header cells match one name, the later column wins.
    TableColumns(const VeskCsvRead& table, std::initializer_list<const char*> names)
    {
        for (const char* name : names)
            m_columns[name] = -1;
        // Only the first hundred header cells name columns.
        const int32_t count = std::min(table.GetColumnCount(0), int32_t(100));
        for (int32_t column = 0; column < count; ++column) {
            const std::string cell = table.GetCell(column, 0);
            for (auto& entry : m_columns) {
                if (EqualsIgnoreAsciiCase(cell, entry.first))
                    entry.second = column;
            }
        }
    }

    // Uses at(), so it throws std::out_of_range for a name not given to the constructor. A given
    // name with no header cell yields -1.
    int32_t operator[](const char* name) const { return m_columns.at(name); }
    bool Has(const char* name) const { return m_columns.at(name) >= 0; }

private:
    std::map<std::string, int32_t> m_columns;
};

// Creates the item when missing. If the tree gives no item, the value is dropped without a report.
void SetString(IGCDBNode* node, const std::string& path, const std::string& value)
{
    if (IGCDBDataString* item = node->GetOrCreateString(path.c_str()))
        item->Set(value.c_str());
}

void SetLong(IGCDBNode* node, const std::string& path, int32_t value)
{
    if (IGCDBDataLong* item = node->GetOrCreateLong(path.c_str()))
        item->Set(value);
}

// Prints one integer into a 64-byte buffer, where snprintf cuts longer output. Example: "cg/%d"
// with 12 gives "cg/12".
std::string Format(const char* format, int32_t n)
{
    char text[64];
    std::snprintf(text, sizeof text, format, n);
    return text;
}

// A name that becomes a node or item name: a separator in it would write
// into other nodes of the tree. The byte 0x5C that trails many double-byte
// characters (such as the second byte of "表") is no separator.
bool HoldsSeparator(const std::string& key)
{
    return !CDBIsValidKeyName(key);
}

// An absent column (-1) gives "1.0". Otherwise the cell is read as a float and printed with %f, so
// 1.5 gives "1.500000".
std::string ZoomText(const VeskCsvRead& table, int32_t column, int32_t row)
{
    if (column < 0)
        return "1.0";
    char text[512];
    std::snprintf(text, sizeof text, "%f", double(table.GetCellFloat(column, row)));
    return text;
}

}  // namespace

// Opens "scenario/T.csv", else "scenario/T.bcs", into table. 0 when loaded,
// 1 when neither form exists, 0x80004005 (reported) when the file cannot be
// read as a table.
static HRESULT OpenScriptTable(VeskScenario& player, VeskCsvRead& table, const std::string& name)
{
    // The .csv form wins when both exist. The path ends up naming the form that was actually read,
    // so the error message shows it.
    ref_ptr<IGStream> stream = OpenStreamByName(("scenario/" + name + ".csv").c_str());
    std::string path = "scenario/" + name + ".csv";
    if (!stream.IsValid()) {
        path = "scenario/" + name + ".bcs";
        stream = OpenStreamByName(path.c_str());
    }
    // S_FALSE means the table is optional and absent, and callers then skip it.
    if (!stream.IsValid())
        return S_FALSE;
    if (!table.Load(stream.Get())) {
        player.ReportErrorf("テーブルの書式が異常です(%s)", path.c_str());
        return VESK_E_FAIL;
    }
    return S_OK;
}

// Starts a fresh table tree and fills it from each table in a fixed order. An absent table is
// skipped. An unreadable file or a missing required column ends the load with the tree partly
// filled. One VeskCsvRead is reused for every table.
HRESULT VeskScenario::LoadTables()
{
    m_tables = CreateCDBNode();
    IGCDBNode* tree = m_tables.Get();

    // Reports and returns true for names that would act as paths. Rows with such names are
    // skipped, and the load goes on.
    auto badKey = [this](const std::string& key) {
        if (!HoldsSeparator(key))
            return false;
        ReportErrorf("テーブルのキーに区切り文字があります(%s)", key.c_str());
        return true;
    };

    VeskCsvRead table;
    HRESULT opened;

    // Event pictures.
    opened = OpenScriptTable(*this, table, "_cg");
    if (FAILED(opened))
        return opened;
    if (opened == S_OK) {
        TableColumns c(table, {"%no%", "%filename%", "%conceal%", "%thumbnail%", "%info%", "%defzoom%", "%type%"});
        if (!c.Has("%no%") || !c.Has("%filename%") || !c.Has("%conceal%")) {
            ReportErrorf("列定義が異常です（cg table)");
            return VESK_E_FAIL;
        }
        // Each row writes under cg/<no>. Rows whose number cell is not an integer, such as blank
        // ones, are skipped. A repeated number overwrites the earlier row's items.
        for (int32_t row = 1; row < table.GetRowCount(); ++row) {
            if (table.GetCellType(c["%no%"], row) != CSV_CELL_INT)
                continue;
            const std::string node = Format("cg/%d", table.GetCellInt(c["%no%"], row));
            SetString(tree, node + "/filename", table.GetCell(c["%filename%"], row));
            SetString(tree, node + "/thumbnail", table.GetCell(c["%thumbnail%"], row));
            SetString(tree, node + "/conceal", table.GetCell(c["%conceal%"], row));
            if (c.Has("%info%"))
                SetString(tree, node + "/info", table.GetCell(c["%info%"], row));
            // defzoom is always written, as "1.0" when the column is absent.
            SetString(tree, node + "/defzoom", ZoomText(table, c["%defzoom%"], row));
            if (c.Has("%type%"))
                SetString(tree, node + "/type", table.GetCell(c["%type%"], row));
        }
    }

    // Backgrounds.
    opened = OpenScriptTable(*this, table, "_bg");
    if (FAILED(opened))
        return opened;
    if (opened == S_OK) {
        TableColumns c(table, {"%no%", "%filename%", "%info%", "%defzoom%"});
        if (!c.Has("%no%") || !c.Has("%filename%")) {
            ReportErrorf("列定義が異常です（bg table)");
            return VESK_E_FAIL;
        }
        for (int32_t row = 1; row < table.GetRowCount(); ++row) {
            if (table.GetCellType(c["%no%"], row) != CSV_CELL_INT)
                continue;
            const std::string node = Format("bg/%d", table.GetCellInt(c["%no%"], row));
            SetString(tree, node + "/filename", table.GetCell(c["%filename%"], row));
            if (c.Has("%info%"))
                SetString(tree, node + "/info", table.GetCell(c["%info%"], row));
            SetString(tree, node + "/defzoom", ZoomText(table, c["%defzoom%"], row));
        }
    }

    // Character stands.
    opened = OpenScriptTable(*this, table, "_stand");
    if (FAILED(opened))
        return opened;
    if (opened == S_OK) {
        TableColumns c(table, {"%sys%", "%char_id%", "%stx%", "%cloth_id%", "%fb%", "%fe%"});
        int32_t faceRow = -1;
        int32_t beginRow = -1;
        int32_t endRow = -1;
        // Finds the marker rows in the %sys% column; for each marker the last row holding it wins.
        // The face row holds the face keys across the %fb%..%fe% columns.
        for (int32_t row = 1; row < table.GetRowCount(); ++row) {
            const std::string sys = table.GetCell(c["%sys%"], row);
            if (EqualsIgnoreAsciiCase(sys, "%face_no%"))
                faceRow = row;
            if (EqualsIgnoreAsciiCase(sys, "%def_begin%"))
                beginRow = row;
            if (EqualsIgnoreAsciiCase(sys, "%def_end%"))
                endRow = row;
        }
        // Characters are gathered first and written afterwards, so every row of one id adds to the
        // same entry. Each cloth maps a face key to a face value.
        struct Character {
            std::string stx;
            std::string defaultCloth;
            std::map<std::string, std::map<int32_t, int32_t>> cloths;
        };
        std::map<std::string, Character> characters;
        Character* current = nullptr;
        if (beginRow >= 0 && endRow >= 0) {
            // The range includes both marker rows. A row with an id opens that character, or
            // reopens it and replaces its stx. Rows without an id add cloths to the open
            // character. A rejected id closes the open character, so its cloth rows are dropped
            // too.
            for (int32_t row = beginRow; row <= endRow; ++row) {
                const std::string id = table.GetCell(c["%char_id%"], row);
                if (!id.empty()) {
                    if (badKey(id)) {
                        current = nullptr;
                        continue;
                    }
                    const std::string stx = table.GetCell(c["%stx%"], row);
                    if (stx.empty()) {
                        ReportErrorf("stx:キャラクター定義にファイル名がありません(%s)", id.c_str());
                        return VESK_E_FAIL;
                    }
                    current = &characters[id];
                    current->stx = stx;
                }
                const std::string cloth = table.GetCell(c["%cloth_id%"], row);
                if (current == nullptr || cloth.empty())
                    continue;
                if (badKey(cloth))
                    continue;
                // The first cloth in row order becomes the default. A reopened character keeps the
                // default it already has.
                if (current->cloths.empty())
                    current->defaultCloth = cloth;
                std::map<int32_t, int32_t>& faces = current->cloths[cloth];
                if (faceRow >= 0 && c.Has("%fb%") && c.Has("%fe%")) {
                    // Example: the face row holds "1", "2" and "3", and a cloth row holds "@", ""
                    // and "7". The result is {1→1, 3→7}: "@" copies the key and empty cells are
                    // skipped.
                    for (int32_t column = c["%fb%"]; column <= c["%fe%"]; ++column) {
                        const std::string key = table.GetCell(column, faceRow);
                        if (key.empty())
                            continue;
                        std::string value = table.GetCell(column, row);
                        if (value == "@")
                            value = key;
                        if (!value.empty())
                            faces[CrtAtoi(key.c_str())] = CrtAtoi(value.c_str());
                    }
                }
            }
        }
        // Writes stand/<id>/stx, then stand/<id>/face_map/<cloth>/<key> and
        // stand/<id>/default_cloth, with ids and cloths in sorted map order.
        for (const auto& [id, character] : characters) {
            const std::string node = "stand/" + id;
            SetString(tree, node + "/stx", character.stx);
            for (const auto& [cloth, faces] : character.cloths) {
                // The cloth's node exists even without faces.
                tree->GetOrCreateNode((node + "/face_map/" + cloth).c_str());
                for (const auto& [key, value] : faces)
                    SetLong(tree, node + "/face_map/" + cloth + Format("/%d", key), value);
            }
            SetString(tree, node + "/default_cloth", character.defaultCloth);
        }
    }

    // Music.
    opened = OpenScriptTable(*this, table, "_music");
    if (FAILED(opened))
        return opened;
    if (opened == S_OK) {
        TableColumns c(table, {"%no%", "%filename%", "%volume%", "%pos%", "%loop%", "%info%", "%title%"});
        if (!c.Has("%no%") || !c.Has("%filename%")) {
            ReportErrorf("列定義が異常です（mu table)");
            return VESK_E_FAIL;
        }
        for (int32_t row = 1; row < table.GetRowCount(); ++row) {
            if (table.GetCellType(c["%no%"], row) != CSV_CELL_INT)
                continue;
            const std::string node = Format("music/%d", table.GetCellInt(c["%no%"], row));
            SetString(tree, node + "/filename", table.GetCell(c["%filename%"], row));
            // Volume and start position default to 0 when their columns are absent.
            SetLong(tree, node + "/volume", c.Has("%volume%") ? table.GetCellInt(c["%volume%"], row) : 0);
            int32_t loop = 1;
            if (c.Has("%loop%")) {
                const std::string text = table.GetCell(c["%loop%"], row);
                // Looping is off only when the cell starts with F or f. Empty or any other text
                // leaves it on.
                loop = (!text.empty() && (text[0] == 'F' || text[0] == 'f')) ? 0 : 1;
            }
            SetLong(tree, node + "/loop", loop);
            SetLong(tree, node + "/start_pos", c.Has("%pos%") ? table.GetCellInt(c["%pos%"], row) : 0);
            if (c.Has("%info%"))
                SetString(tree, node + "/info", table.GetCell(c["%info%"], row));
            if (c.Has("%title%"))
                SetString(tree, node + "/title", table.GetCell(c["%title%"], row));
        }
    }

    // Scenes of the memory screen.
    opened = OpenScriptTable(*this, table, "_event");
    if (FAILED(opened))
        return opened;
    if (opened == S_OK) {
        TableColumns c(table, {"%no%", "%label%", "%cg%", "%comment%", "%type%"});
        if (!c.Has("%no%") || !c.Has("%label%")) {
            ReportErrorf("列定義が異常です（event table)");
            return VESK_E_FAIL;
        }
        for (int32_t row = 1; row < table.GetRowCount(); ++row) {
            // Unlike the cg, bg and music tables, any non-empty number cell counts here and is
            // read with CrtAtoi.
            const std::string no = table.GetCell(c["%no%"], row);
            if (no.empty())
                continue;
            const std::string node = Format("event/%d", CrtAtoi(no.c_str()));
            SetString(tree, node + "/label", table.GetCell(c["%label%"], row));
            if (c.Has("%cg%"))
                SetLong(tree, node + "/cg", table.GetCellInt(c["%cg%"], row));
            if (c.Has("%comment%"))
                SetString(tree, node + "/comment", table.GetCell(c["%comment%"], row));
            if (c.Has("%type%"))
                SetString(tree, node + "/type", table.GetCell(c["%type%"], row));
        }
    }

    // Variables.
    opened = OpenScriptTable(*this, table, "_variable");
    if (FAILED(opened))
        return opened;
    if (opened == S_OK) {
        TableColumns c(table, {"%name%", "%type%", "%default%"});
        if (!c.Has("%name%") || !c.Has("%type%")) {
            ReportErrorf("列定義が異常です（va table)");
            return VESK_E_FAIL;
        }
        for (int32_t row = 1; row < table.GetRowCount(); ++row) {
            const std::string name = table.GetCell(c["%name%"], row);
            if (name.empty() || badKey(name))
                continue;
            const int32_t value = c.Has("%default%") ? table.GetCellInt(c["%default%"], row) : 0;
            const std::string type = table.GetCell(c["%type%"], row);
            // A type starting with g or G goes to the global node. A type starting with l or L, or
            // an empty one, goes to the local node. Any other type is skipped. These paths begin
            // with "/".
            const char kind = type.empty() ? '\0' : type[0];
            if (kind == 'g' || kind == 'G')
                SetLong(tree, "/variable/global/" + name, value);
            else if (kind == 'l' || kind == 'L' || kind == '\0')
                SetLong(tree, "/variable/local/" + name, value);
        }
    }

    // Text definitions.
    opened = OpenScriptTable(*this, table, "_define");
    if (FAILED(opened))
        return opened;
    if (opened == S_OK) {
        TableColumns c(table, {"%name%", "%replace%"});
        if (!c.Has("%name%") || !c.Has("%replace%")) {
            ReportErrorf("列定義が異常です（def table)");
            return VESK_E_FAIL;
        }
        for (int32_t row = 1; row < table.GetRowCount(); ++row) {
            const std::string name = table.GetCell(c["%name%"], row);
            if (name.empty() || badKey(name))
                continue;
            SetString(tree, "define/" + name, table.GetCell(c["%replace%"], row));
        }
    }

    // The project's script files.
    opened = OpenScriptTable(*this, table, "_project");
    if (FAILED(opened))
        return opened;
    if (opened == S_OK) {
        TableColumns c(table, {"%filename%", "%macro%"});
        if (!c.Has("%filename%")) {
            ReportErrorf("列定義が異常です（pj table)");
            return VESK_E_FAIL;
        }
        // File names are stored at indices 0, 1, 2 and so on in row order, skipping blank rows.
        // Macro files get their own counter and are listed only when the %macro% cell starts with
        // t or T.
        IGCDBDataStringArray* files = tree->GetOrCreateStringArray("project/files");
        IGCDBDataStringArray* macros =
            c.Has("%macro%") ? tree->GetOrCreateStringArray("project/macrofiles") : nullptr;
        int32_t fileCount = 0;
        int32_t macroCount = 0;
        for (int32_t row = 1; row < table.GetRowCount(); ++row) {
            const std::string name = table.GetCell(c["%filename%"], row);
            if (name.empty())
                continue;
            if (files)
                files->Set(name.c_str(), fileCount++);
            if (macros) {
                const std::string macro = table.GetCell(c["%macro%"], row);
                if (!macro.empty() && (macro[0] == 't' || macro[0] == 'T'))
                    macros->Set(name.c_str(), macroCount++);
            }
        }
    }

    // Chapters.
    opened = OpenScriptTable(*this, table, "_chapter");
    if (FAILED(opened))
        return opened;
    if (opened == S_OK) {
        TableColumns c(table, {"%label%", "%title%", "%info%"});
        if (!c.Has("%label%")) {
            ReportErrorf("列定義が異常です (cp table)");
            return VESK_E_FAIL;
        }
        for (int32_t row = 1; row < table.GetRowCount(); ++row) {
            const std::string label = table.GetCell(c["%label%"], row);
            if (label.empty() || badKey(label))
                continue;
            // Each chapter label writes its title and info under chapter/<label>.
            SetString(tree, "chapter/" + label + "/title", table.GetCell(c["%title%"], row));
            SetString(tree, "chapter/" + label + "/info", table.GetCell(c["%info%"], row));
        }
    }
    return S_OK;
}

// Saves the table tree, or an empty tree when none is loaded, as "tabledata". Each script named in
// project/files is stored under its name in binary form, with .csv read before .bcs. A missing or
// unreadable script ends the build before anything is written.
HRESULT VeskScenario::BuildTableArchive(const char* path)
{
    if (path == nullptr || *path == '\0') {
        ReportErrorf("テーブルアーカイブを作成できません(%s)", path ? path : "");
        return VESK_E_FAIL;
    }
    ref_ptr<IGCDBNode> tables = m_tables.IsValid() ? m_tables : CreateCDBNode();
    ref_ptr<VeskMemStream> tableData(new VeskMemStream());
    tables->Save(tableData.Get());

    // Every project script, read as the project loads it, in binary form.
    std::vector<std::pair<std::string, ref_ptr<VeskMemStream>>> entries;
    // Without a project/files string array, only "tabledata" goes into the archive.
    IGCDBData* item = tables->GetData("project/files");
    if (item != nullptr && item->GetType() == CDB_TYPE_STRING_ARRAY) {
        auto* names = static_cast<IGCDBDataStringArray*>(item);
        for (int32_t i = 0; i < names->GetCount(); ++i) {
            const char* entry = names->Get(i);
            const std::string name = entry ? entry : "";
            ref_ptr<VeskCsvRead> script(new VeskCsvRead());
            std::string source = "scenario/" + name + ".csv";
            ref_ptr<IGStream> stream = OpenStreamByName(source.c_str());
            if (!stream.IsValid()) {
                source = "scenario/" + name + ".bcs";
                stream = OpenStreamByName(source.c_str());
            }
            if (!stream.IsValid()) {
                ReportErrorf("スクリプトファイルが見つかりません(%s)", name.c_str());
                return VESK_E_FAIL;
            }
            if (!script->Load(stream.Get())) {
                ReportErrorf("テーブルの書式が異常です(%s)", source.c_str());
                return VESK_E_FAIL;
            }
            ref_ptr<VeskMemStream> binary(new VeskMemStream());
            script->SaveBinary(binary.Get());
            entries.emplace_back(name, binary);
        }
    }

    // The archive is made in memory and replaces the file in one step, so a
    // failure leaves no partial file.
    ref_ptr<IGArchive> archive;
    ref_ptr<VeskMemStream> output(new VeskMemStream());
    // Each later step runs only while written is still true, so the first failure skips the rest
    // and leads to the single report below.
    bool written = SUCCEEDED(CreateInstance(CLSID_VeskArchive2, &archive)) && archive.IsValid() &&
                   SUCCEEDED(archive->BeginCreate(output.Get()));
    if (written) {
        // Rewound so that AddStream reads the saved data from its start.
        tableData->Seek(0);
        written = SUCCEEDED(archive->AddStream("tabledata", tableData.Get(), 0));
    }
    for (auto& [name, binary] : entries) {
        if (!written)
            break;
        binary->Seek(0);
        written = SUCCEEDED(archive->AddStream(name.c_str(), binary.Get(), 0));
    }
    if (written)
        written = SUCCEEDED(archive->FinishCreate());
    if (written) {
        // The whole output is copied into one buffer. The read is skipped for zero bytes, where
        // data() may be null.
        std::vector<uint8_t> bytes(output->GetSize());
        output->Seek(0);
        if (!bytes.empty())
            output->Read(bytes.data(), uint32_t(bytes.size()));
        written = FileReplace(path, bytes.data(), bytes.size());
    }
    if (!written) {
        ReportErrorf("テーブルアーカイブを作成できません(%s)", path);
        return VESK_E_FAIL;
    }
    return S_OK;
}
