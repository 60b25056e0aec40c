// The script check report of the scenario player: every row of every
// script file goes through the sequence interpreter's check and the
// director's page check without being played, then the files named by the
// picture, stand and music tables are looked for and the entries no script
// uses are listed. Findings go to "debug.txt" in the working folder; a text
// sprite shows the progress. The game runs it in its check mode.
//
// The check passes label rows, which raises the read marks of the global
// save tree; the tree (and the page trees and call stack) are put back
// however the check ends, so a later global save keeps nothing of it.
#include "scenario/VeskScenario.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "graphics/IGBgMng.h"
#include "kernel/IGApp.h"
#include "kernel/IGInput.h"
#include "kernel/VeskIfSingleton.h"
#include "kernel/VeskInstanceGuids.h"
#include "kernel/VeskResult.h"
#include "kernel/VeskRootJob.h"
#include "platform/CrtNumbers.h"
#include "scenario/ScenarioTree.h"
#include "sprite/VeskTextSprite.h"
#include "storage/StorageCreators.h"
#include "storage/VeskFileStream.h"
#include "storage/VeskMemStream.h"

namespace {

constexpr char kOpenFailure[] = "debug.txtがオープンできません。開いている場合は閉じてください。\n";
// Tries to open the report (one a second) before the check gives up.
constexpr int kOpenTries = 60;

void Pump()
{
    if (IGApp* app = GetCurrentApp())
        app->PumpFrame();
}

void WriteText(IGStream* stream, const std::string& text)
{
    if (!text.empty())
        stream->Write(text.data(), uint32_t(text.size()));
}

void WriteFormat(IGStream* stream, const char* format, ...) __attribute__((format(printf, 2, 3)));
void WriteFormat(IGStream* stream, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(length > 0 ? size_t(length) : 0, '\0');
    if (length > 0)
        std::vsnprintf(text.data(), text.size() + 1, format, args);
    va_end(args);
    WriteText(stream, text);
}

// The item of a table entry read as a string, created empty where missing.
std::string EntryString(IGCDBNode* entry, const char* name)
{
    IGCDBDataString* item = entry->GetOrCreateString(name);
    const char* text = item != nullptr ? item->Get() : nullptr;
    return text ? text : "";
}

// The child nodes of a table node, in order.
std::vector<IGCDBNode*> Entries(IGCDBNode* tables, const char* name)
{
    std::vector<IGCDBNode*> entries;
    IGCDBNode* node = tables != nullptr ? tables->GetNode(name) : nullptr;
    if (node == nullptr)
        return entries;
    CDBHandle handle = node->BeginNodes();
    while (IGCDBNode* child = node->NextNode(handle))
        entries.push_back(child);
    node->EndNodes(handle);
    return entries;
}

bool ImageLoads(const std::string& path)
{
    return LoadImageByName(path.c_str(), 5).IsValid();
}

bool StreamOpens(const std::string& path)
{
    return OpenStreamByName(path.c_str()).IsValid();
}

// One group of the unused check: entry names, each marked when a row uses
// it.
struct UsageList {
    std::vector<std::string> names;
    std::vector<bool> used;

    void Mark(const std::string& name)
    {
        for (size_t i = 0; i < names.size(); ++i) {
            if (names[i] == name) {
                used[i] = true;
                return;
            }
        }
    }
};

}  // namespace

HRESULT VeskScenario::DebugNoOp()
{
    return S_OK;
}

HRESULT VeskScenario::CheckScript(IGScDirector* director)
{
    if (!m_initialized || director == nullptr)
        return VESK_E_FAIL;

    // 1. The progress sprite and the report file.
    ref_ptr<VeskTextSprite> sprite(new VeskTextSprite());
    sprite->SetSize(640, 480);
    if (VeskRootJob* root = VeskIfSingleton<VeskRootJob>::Get(INSTID_RootJob))
        root->AddChild(sprite.Get(), 100000);

    // What the check changes in the player, put back however it ends.
    struct CheckScope {
        VeskScenario* player;
        VeskTextSprite* sprite;
        ref_ptr<IGCDBNode> page;
        ref_ptr<IGCDBNode> prevPage;
        ref_ptr<IGCDBNode> pageTemplate;
        std::list<ExecFrame> callStack;
        ref_ptr<IGCDBNode> global;
        bool saved = false;

        ~CheckScope()
        {
            player->SetErrorOutput(nullptr, true);
            player->m_director.Release();
            if (saved) {
                player->m_page = page;
                player->m_prevPage = prevPage;
                player->m_pageTemplate = pageTemplate;
                player->m_callStack = std::move(callStack);
            }
            if (global.IsValid() && player->m_global.IsValid())
                player->m_global->CopyFrom(global.Get());
            if (sprite->HasParent())
                sprite->Detach();
        }
    } scope{this, sprite.Get(), {}, {}, {}, {}, {}};
    if (m_global.IsValid()) {
        scope.global = CreateCDBNode();
        scope.global->CopyFrom(m_global.Get());
    }

    ref_ptr<VeskFileStream> report(new VeskFileStream());
    for (int tries = 1; !report->Open("debug.txt", "wb"); ++tries) {
        if (tries == 1)
            sprite->SetText(kOpenFailure);
        if (tries >= kOpenTries) {
            ReportErrorf("%s", kOpenFailure);
            return S_OK;
        }
        PumpFramesFor(1000);
    }

    // 2. Page trees and call stack aside; one blank frame to work in.
    scope.page = m_page;
    scope.prevPage = m_prevPage;
    scope.pageTemplate = m_pageTemplate;
    scope.callStack = std::move(m_callStack);
    scope.saved = true;
    m_callStack.clear();
    m_callStack.emplace_back();

    IGStream* out = report.Get();
    // Enters a file's own label; false when the file cannot be read.
    auto enterFile = [this](const ScriptFile& file) {
        if (m_callStack.empty())
            m_callStack.emplace_back();
        char label[48];
        std::snprintf(label, sizeof label, "__label_%d__", file.number);
        GoLabelEx(label, false);
        const ExecFrame* frame = GetCurrentFrame();
        return frame != nullptr && frame->file && frame->file->table.IsValid();
    };
    // Puts the current frame on row k of the file (each row once, row 1
    // included, never one past the end).
    auto toRow = [this, &enterFile](const std::shared_ptr<ScriptFile>& file, int32_t k) {
        ExecFrame* frame = GetCurrentFrame();
        if (frame == nullptr || frame->file != file) {
            if (!enterFile(*file))
                return false;
            frame = GetCurrentFrame();
        }
        frame->row = k;
        return true;
    };

    // 3 and 4. The script error check.
    sprite->SetText("スクリプトエラーチェック");
    WriteText(out, "§スクリプトエラーチェック\r\n");
    Pump();
    int32_t rowCount = 0;
    int32_t errorCount = 0;
    const auto files = m_files;
    for (const auto& [number, file] : files) {
        sprite->SetText("\nfile:");
        sprite->AppendText(file->name.c_str());
        if (!file->table.IsValid() || !enterFile(*file))
            continue;
        bool insideMacro = false;
        const int32_t rows = file->table->GetRowCount();
        for (int32_t k = 1; k < rows; ++k) {
            if (!toRow(file, k))
                break;
            ref_ptr<VeskMemStream> errors(new VeskMemStream());
            SetErrorOutput(errors.Get(), false);
            ResetPageState();
            const std::string line = file->table->GetCell(file->columns.line, k);
            switch (ClassifyRow()) {
            case SC_ROW_COMMENT: {
                const std::string seq = file->table->GetCell(file->columns.seq, k);
                if (seq == "#macro_begin")
                    insideMacro = true;
                else if (seq == "#macro_end")
                    insideMacro = false;
                break;
            }
            case SC_ROW_LABEL:
                PassLabelRow();
                MarkLabelRead();
                break;
            case SC_ROW_SEQUENCE:
                if (!insideMacro) {
                    m_director.Assign(director);
                    ExecSequence(true);
                    m_director.Release();
                }
                break;
            case SC_ROW_TEXT:
                if (!insideMacro) {
                    PreparePage();
                    director->CheckPage(this, m_page.Get(), errors.Get());
                }
                break;
            }
            if (errors->GetSize() > 0) {
                ++errorCount;
                WriteFormat(out, "■[エラー発生:%8d行目(%s)]\r\n", k, line.c_str());
                std::string bytes(errors->GetSize(), '\0');
                errors->Seek(0);
                errors->Read(bytes.data(), uint32_t(bytes.size()));
                WriteText(out, bytes);
            }
            SetErrorOutput(nullptr, false);
            if (rowCount % 1000 == 0)
                Pump();
            ++rowCount;
        }
    }

    // 5. Summary.
    if (errorCount > 0)
        sprite->SetTextF("・・・・エラー件数 %d/%d", errorCount, rowCount);
    else
        sprite->SetText("・・・・OK!");
    sprite->AddLineBreak();
    Pump();
    SetErrorOutput(nullptr, true);

    IGCDBNode* tables = m_tables.Get();
    auto summary = [&sprite](int32_t found, int32_t total) {
        if (found > 0)
            sprite->SetTextF("・・・・%d/%d", found, total);
        else
            sprite->SetText("・・・・OK!");
        sprite->AddLineBreak();
        Pump();
    };

    // 6. The existence check.
    if (TreeInt(m_root.Get(), "check_avg/behavior/check_fileexist") == 1) {
        WriteText(out, "\r\n\r\n§ファイル存在チェック\r\n");
        sprite->SetText("ファイル存在チェック\n");
        Pump();

        sprite->SetText("　　ＢＧ");
        Pump();
        int32_t missing = 0;
        int32_t tested = 0;
        for (IGCDBNode* entry : Entries(tables, "bg")) {
            const std::string file = EntryString(entry, "filename");
            if (!ImageLoads("pic/" + file)) {
                ++missing;
                WriteFormat(out, "[ファイルが存在しない]:BG %s:%s:%s\n", entry->GetName(), file.c_str(),
                            EntryString(entry, "info").c_str());
            }
            ++tested;
        }
        summary(missing, tested);

        sprite->SetText("　　ＣＧ");
        Pump();
        missing = 0;
        tested = 0;
        for (IGCDBNode* entry : Entries(tables, "cg")) {
            const std::string file = EntryString(entry, "filename");
            const std::string info = EntryString(entry, "info");
            if (!ImageLoads("pic/" + file)) {
                ++missing;
                WriteFormat(out, "[ファイルが存在しない]:CG %s:%s:%s\n", entry->GetName(), file.c_str(), info.c_str());
            }
            const std::string thumbnail = EntryString(entry, "thumbnail");
            if (!ImageLoads("pic/" + thumbnail)) {
                ++missing;
                WriteFormat(out, "[ファイルが存在しない]:Thumbnail %s:%s:%s\n", entry->GetName(), thumbnail.c_str(),
                            info.c_str());
            }
            ++tested;
        }
        summary(missing, tested);

        sprite->SetText("　　ＳＴ");
        Pump();
        missing = 0;
        tested = 0;
        for (IGCDBNode* entry : Entries(tables, "stand")) {
            const std::string file = EntryString(entry, "stx");
            if (!StreamOpens("pic/" + file)) {
                ++missing;
                WriteFormat(out, "[ファイルが存在しない]:STAND %s:%s:%s\n", entry->GetName(), file.c_str(),
                            EntryString(entry, "info").c_str());
            }
            ++tested;
        }
        summary(missing, tested);

        sprite->SetText("　　音楽");
        Pump();
        missing = 0;
        tested = 0;
        for (IGCDBNode* entry : Entries(tables, "music")) {
            if (CrtAtoi(entry->GetName()) == 0)
                continue;
            const std::string file = EntryString(entry, "filename");
            if (!StreamOpens("music/" + file)) {
                ++missing;
                WriteFormat(out, "[ファイルが存在しない]:MUSIC %s:%s:%s\n", entry->GetName(), file.c_str(),
                            EntryString(entry, "info").c_str());
            }
            ++tested;
        }
        summary(missing, tested);
    }

    // 7. The unused check.
    WriteText(out, "\r\n\r\n§ファイル未使用チェック\r\n");
    sprite->SetText("ファイル未使用チェック\n");
    Pump();
    Pump();
    UsageList lists[3];
    const char* const kGroups[3] = {"cg", "bg", "music"};
    for (int g = 0; g < 3; ++g) {
        for (IGCDBNode* entry : Entries(tables, kGroups[g])) {
            lists[g].names.push_back(entry->GetName());
            lists[g].used.push_back(false);
            Pump();
        }
    }
    for (const auto& [number, file] : files) {
        if (!file->table.IsValid() || !enterFile(*file))
            continue;
        const VeskCsvRead& table = *file->table;
        for (int32_t k = 1; k < table.GetRowCount(); ++k) {
            if (!toRow(file, k))
                break;
            ref_ptr<VeskMemStream> errors(new VeskMemStream());
            SetErrorOutput(errors.Get(), false);
            ResetPageState();
            if (k % 200 == 0)
                Pump();
            if (ClassifyRow() != SC_ROW_TEXT)
                continue;
            const std::string cg = table.GetCell(file->columns.cg, k);
            if (!cg.empty())
                lists[0].Mark(cg);
            const std::string bg = table.GetCell(file->columns.bg, k);
            if (!bg.empty())
                lists[1].Mark(bg);
            const std::string music = table.GetCell(file->columns.music, k);
            const std::string musicName = music.substr(0, music.find(','));
            if (!musicName.empty())
                lists[2].Mark(musicName);
        }
    }
    SetErrorOutput(nullptr, true);

    // 8. The unused entries.
    const char* const kGroupTitles[3] = {"　　ＣＧ", "　　ＢＧ", "　　ＢＧＭ"};
    const char* const kLines[3] = {"[ファイル未使用]:CG %s\n", "[ファイル未使用]:BG %s\n", "[ファイル未使用]:BGM %s\n"};
    for (int g = 0; g < 3; ++g) {
        sprite->SetText(kGroupTitles[g]);
        int32_t unused = 0;
        for (size_t i = 0; i < lists[g].names.size(); ++i) {
            if (lists[g].used[i])
                continue;
            ++unused;
            WriteFormat(out, kLines[g], lists[g].names[i].c_str());
        }
        WriteText(out, "\n");
        if (unused > 0)
            sprite->SetTextF("・・・・%d/%d", unused, int32_t(lists[g].names.size()));
        else
            sprite->SetText("・・・・OK!");
        sprite->AddLineBreak();
    }

    // 9. Close and wait for a key.
    Pump();
    report->Close();
    sprite->SetText("終了\n");
    Pump();
    if (IGInput* input = VeskIfSingleton<IGInput>::Get(INSTID_Input)) {
        while (input->AnyActive())
            Pump();
        while (!input->AnyTriggered())
            Pump();
    }
    // 10. The scope puts the player back.
    return S_OK;
}
