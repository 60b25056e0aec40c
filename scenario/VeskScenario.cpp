// The scenario player object: construction, the object model, Init and
// Term, the tree getters, starting a game and the three run entry points
// (Run, RunMacro, RunMemory). The run loop itself is in
// VeskScenarioRunLoop.cpp.
#include "scenario/VeskScenario.h"

#include <exception>
#include <utility>

#include "kernel/IGApp.h"
#include "kernel/VeskApp.h"
#include "kernel/VeskClassGuids.h"
#include "kernel/VeskEngineFactoryTable.h"
#include "kernel/VeskFactory.h"
#include "kernel/VeskIfSingleton.h"
#include "kernel/VeskInstanceGuids.h"
#include "kernel/VeskResult.h"
#include "kernel/VeskRootJob.h"
#include "platform/Clock.h"
#include "scenario/ScenarioText.h"
#include "scenario/ScenarioTree.h"
#include "scenario/ScriptMarks.h"
#include "storage/IGStreamMng.h"
#include "storage/StorageCreators.h"
#include "storage/VeskUserFolder.h"


VeskScenario::VeskScenario() = default;

VeskScenario::~VeskScenario()
{
    Term();
    EndDebugJob();
    // The job may still be in a tree (Init failed, or Term found nothing to
    // end): it must not reach back into a player that is gone.
    if (ObserveJob* job = m_observeJob.Get()) {
        job->ForgetPlayer();
        if (job->HasParent())
            job->Detach();
    }
}

HRESULT VeskScenario::QueryInterface(const IID& iid, void** out)
{
    return QueryInterfaceNotSupported(iid, out);
}

uint32_t VeskScenario::AddRef()
{
    return StandardAddRef(m_refCount);
}

uint32_t VeskScenario::Release()
{
    return StandardRelease(this, m_refCount);
}

HRESULT VeskScenario::Init(IGCDBNode* root, bool loadProject)
{
    m_files.clear();
    m_nextFileNumber = 0;

    // Without a tree the player keeps an empty root of its own.
    if (root != nullptr)
        m_root.Assign(root);
    else
        m_root = CreateCDBNode();

    if (IGCDBNode* folders = m_root->GetNode("folder")) {
        IGStreamMng* streams = VeskIfSingleton<IGStreamMng>::Get(CLSID_VeskStreamMng);
        CDBHandle handle = folders->BeginData();
        while (IGCDBData* item = folders->NextData(handle)) {
            if (item->GetType() != CDB_TYPE_STRING || streams == nullptr)
                continue;
            const char* value = static_cast<IGCDBDataString*>(item)->Get();
            streams->SetSearchPath(item->GetName(), EnsureTrailingSlash(value ? value : "").c_str());
        }
        folders->EndData(handle);
    }

    SetTreeInt(m_root.Get(), "avg/skip_to_menu/enable", 1);
    SetTreeInt(m_root.Get(), "avg/auto_play/enable", 1);

    m_saveFolder.clear();
    if (auto* app = dynamic_cast<VeskApp*>(GetCurrentApp())) {
        if (VeskSpecialFolder* folder = app->GetSpecialFolder())
            m_saveFolder = folder->GetPath("");
    }

    ResetPageState();

    if (ObserveJob* old = m_observeJob.Get()) {
        old->ForgetPlayer();
        if (old->HasParent())
            old->Detach();
    }
    m_observeJob = ref_ptr<ObserveJob>(new ObserveJob(this));
    // Without a published root job (tools, tests) the job is kept but runs
    // nowhere.
    if (VeskRootJob* rootJob = VeskIfSingleton<VeskRootJob>::Get(INSTID_RootJob))
        rootJob->AddChild(m_observeJob.Get(), 0);

    const HRESULT tables = LoadTables();
    if (FAILED(tables))
        return tables;

    SetHistoryLimit(200, 10);
    InitGlobalVariables();
    InitLocalVariables();
    SetupInputActions();
    if (loadProject)
        LoadProject(false);

    m_initialized = 1;
    return S_OK;
}

HRESULT VeskScenario::Term()
{
    // An open save-file listing is never left behind.
    EndFindSaveFiles();
    if (!m_initialized)
        return S_OK;
    SaveGlobalData();
    // A queued removal can leave the job in the tree for a while: from now
    // on it must not reach back into the player.
    if (ObserveJob* job = m_observeJob.Get()) {
        job->ForgetPlayer();
        if (job->HasParent())
            job->Detach();
    }
    EndDebugJob();
    m_root.Release();
    m_tables.Release();
    m_global.Release();
    m_localDefaults.Release();
    m_game.Release();
    m_files.clear();
    m_labels.clear();
    m_initialized = 0;
    return S_OK;
}

IGCDBNode* VeskScenario::GetRootNode() { return m_root.Get(); }
IGCDBNode* VeskScenario::GetTableNode() { return m_tables.Get(); }
IGCDBNode* VeskScenario::GetLocalNode() { return m_localDefaults.Get(); }
IGCDBNode* VeskScenario::GetGameNode() { return m_game.Get(); }
IGCDBNode* VeskScenario::GetGlobalNode() { return m_global.Get(); }

IGCDBNode* VeskScenario::GetConfigNode()
{
    IGCDBNode* global = m_global.Get();
    return global ? global->GetOrCreateNode("config/v2.0") : nullptr;
}

IGCDBNode* VeskScenario::GetPageNode() { return m_page.Get(); }
IGCDBNode* VeskScenario::GetPrevPageNode() { return m_prevPage.Get(); }
IGScDirector* VeskScenario::GetDirector() { return m_director.Get(); }

HRESULT VeskScenario::Start(const char* label)
{
    if (!m_initialized)
        return VESK_E_FAIL;
    ResetPageState();
    ReleaseHeldGame();
    m_game = CreateCDBNode();
    ResetLocalFlags();
    ClearHistory();
    m_callStack.clear();
    m_pageFromSave = 0;
    m_snapshot = SaveSnapshot();
    m_playTimeOrigin = GetTickCount();
    m_playTimeBase = 0;
    m_playTimeSpare = 0;
    SetFlag("%memory%", 0);
    if (label == nullptr)
        return S_OK;

    // The label is tried quietly first: a label that cannot be entered is
    // the caller's answer, not a message box.
    const uint8_t showErrors = m_showErrors;
    m_showErrors = 0;
    const HRESULT tried = GoLabel(label, true);
    m_showErrors = showErrors;
    m_callStack.clear();
    if (FAILED(tried))
        return VESK_E_FAIL;
    return Go(label);
}

void VeskScenario::PumpOneFrame()
{
    if (IGApp* app = GetCurrentApp())
        app->PumpFrame();
}

HRESULT VeskScenario::Run(IGScDirector* director)
{
    // A run needs a director and an initialised player; otherwise nothing
    // changes.
    if (!m_initialized || director == nullptr)
        return VESK_E_FAIL;

    SetFlag("%memory%", 0);
    SaveGlobalData();
    PumpOneFrame();

    const ref_ptr<IGScDirector> previous = m_director;
    const int32_t depth = m_runDepth;
    m_director.Assign(director);
    try {
        director->Attach(this);
        PumpOneFrame();
        ++m_runDepth;
        // From here the run holds the game in play.
        if (depth == 0)
            ReleaseHeldGame();
        RunLoop();
        // A run left for a load keeps its game in play until the loaded one
        // has replaced it, so that a quit or the session's end meanwhile
        // still writes its suspend save.
        if (depth == 0 && HasLoadRequest()) {
            ref_ptr<IGCDBNode> info = CreateCDBNode();
            director->FillSaveData(info.Get());
            HoldGame(info);
        }
        m_runDepth = depth;
        PumpOneFrame();
        director->Detach();
    } catch (const VeskAppQuitException&) {
        // The run is still counted while the abort save is written: it
        // only saves from inside a run (or for a game held between runs).
        SaveGlobalData();
        SaveAbortData();
        // Written: the quit goes on, and no caller writes it again.
        ReleaseHeldGame();
        m_runDepth = depth;
        director->Detach();
        m_director = previous;
        SaveGlobalData();
        throw;
    } catch (...) {
        m_runDepth = depth;
        m_director = previous;
        throw;
    }
    m_director = previous;
    SaveGlobalData();
    return S_OK;
}

void VeskScenario::SetMacroArguments(const char* const* args)
{
    char path[32];
    for (int i = 1; i <= 9; ++i) {
        std::snprintf(path, sizeof path, "define/arg%d", i);
        SetTreeString(m_game.Get(), path, "");
    }
    if (args == nullptr)
        return;
    for (int i = 1; i <= 9; ++i) {
        if (args[i - 1] == nullptr)
            continue;
        std::snprintf(path, sizeof path, "define/arg%d", i);
        SetTreeString(m_game.Get(), path, args[i - 1]);
    }
}

// A macro whose page calls it again (or two that call each other) would
// nest runs until the stack overflows: beyond this depth a nested run is
// refused. Scripts nest macros a few levels at most.
bool VeskScenario::CanNestRun(const char* label)
{
    if (m_runDepth < kMaxRunDepth)
        return true;
    ScriptErrorf("マクロの呼び出しが深すぎます(%s)", label ? label : "");
    return false;
}

namespace {

// Puts a nested run's surroundings back however the run is left.
class NestedRunState {
public:
    NestedRunState(std::list<ExecFrame>& stack, ref_ptr<IGScDirector>& director, int32_t& depth,
                   uint8_t& capture)
        : m_stack(stack), m_director(director), m_depth(depth), m_capture(capture),
          m_savedStack(std::move(stack)), m_savedDirector(director), m_savedDepth(depth),
          m_savedCapture(capture)
    {
        m_stack.clear();
    }

    ~NestedRunState()
    {
        m_stack = std::move(m_savedStack);
        m_depth = m_savedDepth;
        m_capture = m_savedCapture;
        m_director = m_savedDirector;
    }

    NestedRunState(const NestedRunState&) = delete;
    NestedRunState& operator=(const NestedRunState&) = delete;

private:
    std::list<ExecFrame>& m_stack;
    ref_ptr<IGScDirector>& m_director;
    int32_t& m_depth;
    uint8_t& m_capture;
    std::list<ExecFrame> m_savedStack;
    ref_ptr<IGScDirector> m_savedDirector;
    int32_t m_savedDepth;
    uint8_t m_savedCapture;
};

}  // namespace

HRESULT VeskScenario::RunMacro(IGScDirector* director, const char* label, const char* arg1,
                               const char* arg2, const char* arg3, const char* arg4, const char* arg5,
                               const char* arg6, const char* arg7, const char* arg8, const char* arg9)
{
    if (!m_initialized || (director == nullptr && !m_director.IsValid()))
        return VESK_E_FAIL;
    if (!CanNestRun(label))
        return VESK_E_FAIL;

    const bool wasAttached = m_director.IsValid();
    NestedRunState state(m_callStack, m_director, m_runDepth, m_captureEnabled);
    if (director != nullptr)
        m_director.Assign(director);
    ++m_runDepth;

    if (FAILED(GoEx(label)))
        return S_OK;

    const char* const args[9] = {arg1, arg2, arg3, arg4, arg5, arg6, arg7, arg8, arg9};
    SetMacroArguments(args);
    m_captureEnabled = 0;

    IGScDirector* running = m_director.Get();
    bool attached = false;
    try {
        if (!wasAttached) {
            running->Attach(this);
            attached = true;
            PumpOneFrame();
        }
        RunLoop();
        if (!wasAttached) {
            PumpOneFrame();
            attached = false;
            running->Detach();
        }
    } catch (...) {
        if (attached)
            running->Detach();
        SetMacroArguments(nullptr);
        throw;
    }
    SetMacroArguments(nullptr);
    return S_OK;
}

HRESULT VeskScenario::RunMemory(IGScDirector* director, const char* label, bool replay)
{
    if (!m_initialized || (director == nullptr && !m_director.IsValid()))
        return VESK_E_FAIL;
    if (!CanNestRun(label))
        return VESK_E_FAIL;

    const bool wasAttached = m_director.IsValid();
    NestedRunState state(m_callStack, m_director, m_runDepth, m_captureEnabled);
    if (director != nullptr)
        m_director.Assign(director);

    if (FAILED(GoEx(label)))
        return S_OK;

    SetFlag("%memory%", replay ? 1 : 2);
    m_captureEnabled = 0;

    IGScDirector* running = m_director.Get();
    bool attached = false;
    try {
        if (!wasAttached) {
            running->Attach(this);
            attached = true;
            PumpOneFrame();
        }
        ++m_runDepth;
        RunLoop();
        --m_runDepth;
        if (!wasAttached) {
            PumpOneFrame();
            attached = false;
            running->Detach();
        }
    } catch (...) {
        if (attached)
            running->Detach();
        SetFlag("%memory%", 0);
        throw;
    }
    SetFlag("%memory%", 0);
    return S_OK;
}

std::string VeskScenario::CurrentExitCode()
{
    return TreeString(m_root.Get(), "exit/code");
}

void VeskScenario::AttachDirectorForRun(IGScDirector* director)
{
    m_director.Assign(director);
}

void RegisterScenarioFactory()
{
    if (IGInterfaceMng* mng = GetInterfaceMng()) {
        ref_ptr<IGFactory> factory(new VeskFactory<VeskScenario>());
        mng->RegisterFactory(CLSID_VeskScenario, factory.Get());
    }
}

void AddScenarioFactoryRows()
{
    static const EngineFactoryRow rows[] = {
        {kRowVeskScenario, &CLSID_VeskScenario, &MakeEngineFactory<VeskFactory<VeskScenario>>, nullptr},
    };
    AddEngineFactoryRows(rows, sizeof rows / sizeof rows[0]);
}
