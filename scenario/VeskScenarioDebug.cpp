// The debug wait mode of the scenario player: the main window, retitled
// "VeskScenarioTest", waits for command messages from a script author's
// editing tool (WM_COPYDATA, also through the platform's copy-data
// endpoint) and runs the rows sent along, or a project file from a given
// row after rebuilding the picture, music and costumes the rows above it
// set up. The game enters it in its debug start-up.
//
// Every way out of the mode (its end, a quit, any exception out of a run)
// puts the window's title, its callback and the endpoint back, and takes
// the mode's job out of the tree without letting it reach the player again.
#include "scenario/VeskScenario.h"

#include <map>

#include "kernel/IGApp.h"
#include "kernel/IGInput.h"
#include "kernel/IGWindow.h"
#include "kernel/VeskCallback.h"
#include "kernel/VeskGlobals.h"
#include "kernel/VeskIfSingleton.h"
#include "kernel/VeskInstanceGuids.h"
#include "kernel/VeskResult.h"
#include "kernel/VeskRootJob.h"
#include "platform/CopyData.h"
#include "platform/CrtNumbers.h"
#include "platform/Window.h"
#include "scenario/DebugCommand.h"
#include "scenario/ScenarioCellParsers.h"
#include "scenario/ScenarioText.h"
#include "scenario/ScenarioTree.h"
#include "sound/IGMusicMng.h"
#include "sprite/VeskTextSprite.h"
#include "storage/StorageCreators.h"
#include "storage/VeskMemStream.h"

namespace {

constexpr char kDebugTitle[] = "VeskScenarioTest";
constexpr char kWaitingMessage[] =
    "デバグ情報待ちうけ中です。\nESCで終了します。\n \n中ボタンで、待ち受け画面に戻ります";

void Pump()
{
    if (IGApp* app = GetCurrentApp())
        app->PumpFrame();
}

IGWindow* MainWindow()
{
    return VeskIfSingleton<IGWindow>::Get(INSTID_MainWindow);
}

VeskRootJob* RootJob()
{
    return VeskIfSingleton<VeskRootJob>::Get(INSTID_RootJob);
}

// The main window on top and in front for the time of one command; the
// window that was in front before gets the foreground back. Another
// program's window cannot be brought forward here, so that part does
// nothing unless it was this program's.
class TopmostScope {
public:
    explicit TopmostScope(HWND window) : m_window(window), m_foreground(GetForegroundWindow())
    {
        if (m_window == nullptr)
            return;
        SetWindowPos(m_window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        SetForegroundWindow(m_window);
    }
    ~TopmostScope()
    {
        if (m_window == nullptr)
            return;
        SetWindowPos(m_window, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        SetForegroundWindow(m_foreground);
    }
    TopmostScope(const TopmostScope&) = delete;
    TopmostScope& operator=(const TopmostScope&) = delete;

private:
    HWND m_window;
    HWND m_foreground;
};

}  // namespace

void VeskScenario::DebugJob::Run()
{
    if (m_player == nullptr)
        return;
    IGInput* input = VeskIfSingleton<IGInput>::Get(INSTID_Input);
    if (input == nullptr)
        return;
    for (int32_t action : {8, 4}) {
        if (input->GetState(action) & ActionReleased) {
            m_player->PostRequest("quit", nullptr);
            m_exit = 1;
        }
    }
}

void VeskScenario::EndDebugJob()
{
    if (DebugJob* job = m_debugJob.Get()) {
        job->ForgetPlayer();
        if (job->HasParent())
            job->Detach();
    }
    m_debugJob.Release();
}

int32_t VeskScenario::OnDebugCopyData(HWND, UINT message, WPARAM, LPARAM lParam, VeskWindowCallbackInfo&)
{
    if (message != WM_COPYDATA)
        return 0;
    const auto* record = static_cast<const COPYDATASTRUCT*>(PointerFromLParam(lParam));
    if (record == nullptr || record->lpData == nullptr || record->cbData == 0)
        return 0;
    std::string bytes(static_cast<const char*>(record->lpData), record->cbData);
    if (!IsCompleteDebugMessage(bytes))
        return 0;
    m_debugText = std::move(bytes);
    PostRequest("quit", nullptr);
    return 0;
}

HRESULT VeskScenario::DebugWait(IGScDirector* director)
{
    if (!m_initialized || director == nullptr)
        return VESK_E_FAIL;

    IGWindow* window = MainWindow();
    const HWND hwnd = window != nullptr ? window->GetHandle() : nullptr;

    // What the mode changed outside the player, put back however it ends.
    struct ModeScope {
        VeskScenario* player;
        IGWindow* window;
        HWND hwnd;
        std::string title;
        ref_ptr<WindowMessageCallback> callback;
        bool titleSaved = false;
        bool endpointOpen = false;

        void RemoveCallback()
        {
            if (callback.IsValid() && window != nullptr)
                window->RemoveMessageCallback(callback.Get());
            if (endpointOpen)
                CloseCopyDataEndpoint(hwnd);
            endpointOpen = false;
        }
        void RestoreTitle()
        {
            if (titleSaved)
                SetWindowTextA(hwnd, title.c_str());
            titleSaved = false;
        }
        ~ModeScope()
        {
            player->EndDebugJob();
            RemoveCallback();
            RestoreTitle();
            callback.Release();
        }
    } scope{this, window, hwnd, std::string(), ref_ptr<WindowMessageCallback>()};

    // 1. Title, callback, endpoint and job.
    if (hwnd != nullptr) {
        char title[1024] = {0};
        GetWindowTextA(hwnd, title, sizeof title);
        scope.title = title;
        scope.titleSaved = true;
        SetWindowTextA(hwnd, kDebugTitle);
    }
    scope.callback = ref_ptr<WindowMessageCallback>(
        new VeskClassCallBackProc_mr5<VeskScenario, LRESULT, HWND, UINT, WPARAM, LPARAM, VeskWindowCallbackInfo&>(
            this, &VeskScenario::OnDebugCopyData));
    if (window != nullptr)
        window->AddMessageCallback(scope.callback.Get());
    if (hwnd != nullptr)
        scope.endpointOpen = OpenCopyDataEndpoint(hwnd, kDebugTitle) != FALSE;
    EndDebugJob();
    const ref_ptr<DebugJob> job(new DebugJob(this));
    m_debugJob = job;
    if (VeskRootJob* root = RootJob())
        root->AddChild(job.Get(), 0);
    Pump();

    for (;;) {
        // 2. Waiting.
        ref_ptr<VeskTextSprite> message(new VeskTextSprite());
        message->SetAutoSize(true, true);
        message->SetText(kWaitingMessage);
        if (VeskRootJob* root = RootJob())
            root->AddChild(message.Get(), 10000);
        struct SpriteScope {
            VeskTextSprite* sprite;
            ~SpriteScope()
            {
                if (sprite->HasParent())
                    sprite->Detach();
            }
        } spriteScope{message.Get()};
        // A player that ended meanwhile (its job forgot it) ends the mode.
        while (!job->IsExitSet() && m_debugText.empty() && job->GetPlayer() != nullptr)
            Pump();
        if (message->HasParent())
            message->Detach();
        Pump();

        // 3. The exit key ends the mode.
        if (job->IsExitSet() || job->GetPlayer() == nullptr)
            break;

        // 4. Take the command.
        ResetPageState();
        ClearRequest();
        std::string text;
        text.swap(m_debugText);

        // 5 and 6.
        const DebugCommand command = ParseDebugCommand(text);
        bool goOn = true;
        switch (command.kind) {
        case DebugCommand::kBadData:
            ReportErrorf("異常データ");
            goOn = false;
            break;
        case DebugCommand::kMissingBegin:
            ReportErrorf("コマンドエラー(0)");
            break;
        case DebugCommand::kMissingEnd:
            ReportErrorf("コマンドエラー(1)");
            break;
        case DebugCommand::kRunRows:
            RunDebugRows(director, command.rows);
            break;
        case DebugCommand::kRunFrom:
            goOn = RunDebugFrom(director, command.file, command.row);
            break;
        case DebugCommand::kUnknown:
            ReportErrorf("異常コマンド");
            break;
        }
        if (!goOn)
            break;

        // 7. Music off, then wait again.
        if (IGMusicMng* music = VeskIfSingleton<IGMusicMng>::Get(INSTID_MusicMng))
            music->Stop(0);
        Pump();
    }

    // 8. End.
    EndDebugJob();
    Pump();
    scope.RemoveCallback();
    scope.RestoreTitle();
    LoadTables();
    LoadProject(false);
    Start(nullptr);
    return S_OK;
}

bool VeskScenario::RunDebugRows(IGScDirector* director, const std::string& rows)
{
    IGWindow* window = MainWindow();
    TopmostScope topmost(window != nullptr ? window->GetHandle() : nullptr);

    std::string bytes = rows;
    ref_ptr<IGStream> stream(new VeskMemStream(bytes.data(), uint32_t(bytes.size())));
    LoadTables();
    ClearScript();
    LoadProject(true);
    AppendFile(stream.Get(), "tmp");

    Start(nullptr);
    GoFileLine("tmp", 1);
    if (IGCDBNode* names = m_root.IsValid() ? m_root->GetNode("namemod") : nullptr)
        m_game->GetOrCreateNode("namemod")->CopyFrom(names);

    struct RemoveTmp {
        VeskScenario* player;
        ~RemoveTmp() { player->RemoveFile("tmp"); }
    } removeTmp{this};
    Run(director);
    return true;
}

bool VeskScenario::RunDebugFrom(IGScDirector* director, const std::string& file, int32_t row)
{
    IGWindow* window = MainWindow();
    TopmostScope topmost(window != nullptr ? window->GetHandle() : nullptr);

    LoadTables();
    LoadProject(false);
    Start(nullptr);
    if (IGCDBNode* names = m_root.IsValid() ? m_root->GetNode("namemod") : nullptr)
        m_game->GetOrCreateNode("namemod")->CopyFrom(names);

    // The row comes from another program: a file that is not loaded, or a
    // row outside it, ends the mode instead of being walked up from.
    std::shared_ptr<ScriptFile> script;
    for (const auto& entry : m_files) {
        if (entry.second && EqualsIgnoreAsciiCase(entry.second->name, file)) {
            script = entry.second;
            break;
        }
    }
    if (!script || !script->table.IsValid() || row < 1 || row - 1 >= script->table->GetRowCount())
        return false;
    GoFileLine(file.c_str(), row - 1);
    // A position without a script file cannot be read from either.
    ExecFrame* frame = GetCurrentFrame();
    if (frame == nullptr || !frame->file || !frame->file->table.IsValid())
        return false;

    // Rebuild the state from the rows above the current one.
    const ScriptFile& current = *frame->file;
    const VeskCsvRead& table = *current.table;
    bool haveMusic = false;
    bool musicSeen = false;
    int32_t musicNo = 0;
    int32_t musicVolume = 0;
    bool bgSeen = false;
    int32_t bgNo = 0;
    std::map<std::string, std::string> costumes;
    for (int32_t r = frame->row; r >= 1; --r) {
        const std::string seq = table.GetCell(current.columns.seq, r);
        if (!seq.empty() && (seq[0] == '@' || seq[0] == '&'))
            break;
        if (!seq.empty() && (seq[0] == '*' || seq[0] == '#'))
            continue;
        if (!musicSeen) {
            const std::string cell = table.GetCell(current.columns.music, r);
            if (!cell.empty()) {
                musicSeen = true;
                std::string replaced;
                ReplaceDefines(replaced, cell);
                const std::vector<std::string> parts = SplitCommaList(replaced);
                if (!parts.empty()) {
                    haveMusic = true;
                    musicNo = CrtAtoi(parts[0].c_str());
                    musicVolume = parts.size() > 1 ? CrtAtoi(parts[1].c_str()) : 0;
                }
            }
        }
        if (!bgSeen) {
            const std::string cell = table.GetCell(current.columns.bg, r);
            if (!cell.empty()) {
                bgSeen = true;
                std::string replaced;
                ReplaceDefines(replaced, cell);
                bgNo = CrtAtoi(replaced.c_str());
            }
        }
        for (int i = 0; i < 10 && current.columns.standName[i] >= 0; ++i) {
            const std::string cell = table.GetCell(current.columns.standName[i], r);
            const size_t comma = cell.find(',');
            if (comma == std::string::npos)
                continue;
            costumes.emplace(cell.substr(0, comma), cell.substr(comma + 1));
        }
    }

    IGCDBNode* page = m_page.Get();
    if (bgSeen) {
        SetTreeInt(page, "plane/bg/no", bgNo);
        SetTreeInt(page, "plane/bg/plane_info/alpha", 255);
    }
    if (haveMusic) {
        SetTreeInt(page, "music/no", musicNo);
        SetTreeInt(page, "music/volume", musicVolume);
    }
    for (const auto& [name, costume] : costumes) {
        if (CheckTreeKeyName(name, kBadStandName, name + "," + costume))
            SetTreeString(page, ("cloth_info/" + name).c_str(), costume.c_str());
    }

    // Run with the director; it is detached however the run ends.
    Pump();
    const ref_ptr<IGScDirector> previous = m_director;
    const int32_t depth = m_runDepth;
    m_director.Assign(director);
    director->Attach(this);
    try {
        Pump();
        director->ShowTextPage();
        Pump();
        ++m_runDepth;
        RunLoop();
        m_runDepth = depth;
        Pump();
    } catch (...) {
        m_runDepth = depth;
        director->Detach();
        m_director = previous;
        throw;
    }
    director->Detach();
    m_director = previous;
    return true;
}
