// VeskScenario: the scenario player. It holds the loaded script files and
// tables, the script state trees, the call stack and the attached director,
// and runs a script row by row. The game creates it through its factory
// (RegisterScenarioFactory), initialises it once with the root tree, and
// runs games, macros and scene replays through IGScPlayer.
//
// One header for the whole player; its sources are split by responsibility
// (run loop, script files, tables, jumps, errors, variables, page state,
// requests, history, save data, configuration, debug modes).
//
// Main thread only. Every wait inside a run pumps the running application's
// frames; nothing is locked.
#pragma once

#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kernel/IUnknown.h"
#include "kernel/VeskJob.h"
#include "kernel/ref_ptr.h"
#include "scenario/IGScDirector.h"
#include "scenario/IGScPlayer.h"
#include "scenario/VeskCsvRead.h"
#include "graphics/IGBg.h"
#include "storage/IGCDBNode.h"
#include "storage/IGStream.h"
#include "storage/VeskMemStream.h"

struct VeskWindowCallbackInfo;

// Label kinds.
enum : int32_t {
    SC_LABEL_NONE = 0,
    SC_LABEL_BIG = 1,         // '@' row, and the implicit label of every file
    SC_LABEL_SUB = 2,         // '*' row after an open big label
    SC_LABEL_CLOSED = 3,      // '&' row
    SC_LABEL_CLOSED_SUB = 4,  // '*' row after a closed big label
};

// Row kinds of the run loop.
enum ScRowKind : int32_t {
    SC_ROW_COMMENT = 0,
    SC_ROW_LABEL = 1,
    SC_ROW_SEQUENCE = 2,
    SC_ROW_TEXT = 3,
};

// One loaded script file.
struct ScriptFile {
    // Column positions, -1 when the column is absent.
    struct Columns {
        int32_t line = -1;
        int32_t seq = -1;
        int32_t effect = -1;
        int32_t music = -1;
        int32_t voice = -1;
        int32_t cg = -1;
        int32_t bg = -1;
        int32_t ov = -1;
        int32_t standName[10] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
        int32_t standFace[10] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
        int32_t standPos[10] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
        int32_t time = -1;
        int32_t layer = -1;
        int32_t truename = -1;
        int32_t name = -1;
        int32_t pageflag = -1;
        int32_t text = -1;
        int32_t comment = -1;
    };

    std::string name;
    int32_t number = 0;
    ref_ptr<VeskCsvRead> table;
    Columns columns;
};

// One label of the label table (key: its full name).
struct LabelInfo {
    std::string bigName;
    std::string subName;
    std::string fullName;
    int32_t row = 0;
    int32_t line = 0;
    int32_t fileNumber = 0;
    int32_t kind = SC_LABEL_NONE;
};

// One call-stack entry. A blank frame has no file, row -1, line 0 and an
// empty label of kind 0. Frames share ownership of their script file, so a
// file removed while a frame still stands in it stays readable.
struct ExecFrame {
    ExecFrame() = default;

    std::shared_ptr<ScriptFile> file;
    int32_t row = -1;
    int32_t line = 0;
    int32_t spare = 0;
    LabelInfo label;
};

// What a save stores, taken by CaptureSaveState.
// One call-stack entry as a capture saw it.
struct SavedCallPosition {
    int32_t line = 0;
    std::string label; // the full name of the entry's label
};

struct SaveSnapshot {
    ref_ptr<IGBg> screen;
    ref_ptr<IGCDBNode> page;
    // The call stack from the bottom; a save writes it as "sequence/%d".
    std::vector<SavedCallPosition> sequence;
    std::deque<ref_ptr<IGCDBNode>> history;
    ref_ptr<VeskMemStream> game;
    int32_t historyLimit = 10;
    uint8_t screenPending = 0;
    int32_t thumbnailQuality = 50;
};

class VeskScenario : public IGScPlayer {
public:
    // The per-frame job of the player: skip mode, automatic play and the
    // input actions (its update is part of the configuration code).
    class ObserveJob : public VeskJob {
    public:
        explicit ObserveJob(VeskScenario* player) : m_player(player) {}
        void Run() override
        {
            if (m_player != nullptr)
                Update();
        }
        void Update();

        VeskScenario* GetPlayer() const { return m_player; }
        // The player is going: the job does nothing from now on.
        void ForgetPlayer() { m_player = nullptr; }

    private:
        VeskScenario* m_player;   // not counted: the player owns the job
        void* m_lastFocus = nullptr;  // compared only
    };

    // One registered request handler.
    struct RequestEntry {
        ref_ptr<IGScRequestProc> handler;
        uint8_t disabled = 0;
    };

    VeskScenario();
    ~VeskScenario() override;
    VeskScenario(const VeskScenario&) = delete;
    VeskScenario& operator=(const VeskScenario&) = delete;

    // IUnknown.
    HRESULT QueryInterface(const IID& iid, void** out) override;
    uint32_t AddRef() override;
    uint32_t Release() override;

    // IGScPlayer, in slot order.
    HRESULT Init(IGCDBNode* root, bool loadProject) override;
    HRESULT AppendFile(IGStream* stream, const char* name) override;
    HRESULT RemoveFile(const char* name) override;
    HRESULT Term() override;
    IGCDBNode* GetRootNode() override;
    IGCDBNode* GetTableNode() override;
    IGCDBNode* GetLocalNode() override;
    IGCDBNode* GetGameNode() override;
    IGCDBNode* GetGlobalNode() override;
    IGCDBNode* GetConfigNode() override;
    IGCDBNode* GetPageNode() override;
    IGCDBNode* GetPrevPageNode() override;
    IGScDirector* GetDirector() override;
    HRESULT Run(IGScDirector* director) override;
    HRESULT Start(const char* label) override;
    HRESULT LoadGame(IGStream* stream) override;
    HRESULT WriteSaveFile(const char* path, const char* text) override;
    HRESULT WriteSaveData(IGStream* stream, const char* text) override;
    HRESULT AutoSave(const char* kind) override;
    HRESULT BeginFindSaveFiles(const char* filter) override;
    bool FindNextSaveFile(SaveFileEntry* out) override;
    HRESULT EndFindSaveFiles() override;
    HRESULT ReadSaveInfo(IGStream* stream, SaveDataHeader* header, IGBg** thumbnail,
                         IGCDBNode** info) override;
    HRESULT ReadSaveInfoFile(const char* path, SaveDataHeader* header, IGBg** thumbnail,
                             IGCDBNode** info) override;
    HRESULT ReadSaveData(IGStream* stream, SaveDataHeader* header, IGCDBNode** body) override;
    HRESULT ReadSaveDataFile(const char* path, SaveDataHeader* header, IGCDBNode** body) override;
    HRESULT SaveAbortData() override;
    bool HasLoadRequest() override;
    HRESULT SetLoadRequest(IGStream* stream) override;
    HRESULT GetLoadRequest(IGStream** out) override;
    HRESULT ClearLoadRequest() override;
    bool IsCallStackEmpty() override;
    HRESULT Go(const char* label) override;
    HRESULT GoSub(const char* target, const char* returnLabel) override;
    HRESULT Return() override;
    HRESULT Exit(const char* code) override;
    HRESULT GoEx(const char* label) override;
    HRESULT RunMacro(IGScDirector* director, const char* label, const char* arg1, const char* arg2,
                     const char* arg3, const char* arg4, const char* arg5, const char* arg6,
                     const char* arg7, const char* arg8, const char* arg9) override;
    HRESULT RunMemory(IGScDirector* director, const char* label, bool replay) override;
    HRESULT SaveGlobalData() override;
    HRESULT SaveGlobalDataUntold(std::string* why) override;
    HRESULT LoadGlobalData() override;
    HRESULT ReadGlobalDataFile(const char* path, IGCDBNode** tree, std::string* why) override;
    HRESULT TakeGlobalData(IGCDBNode* tree) override;
    HRESULT ResetLocalFlags() override;
    bool DefineFlag(const char* name, bool local, int32_t value, bool overwrite) override;
    bool IsFlagDefined(const char* name) override;
    int32_t GetFlag(const char* name) override;
    HRESULT SetFlag(const char* name, int32_t value) override;
    HRESULT CaptureThumbnail() override;
    void SaveScreenshot() override;
    HRESULT SetHistoryLimit(int32_t limit, int32_t savedLimit) override;
    HRESULT ClearHistory() override;
    HRESULT AddHistory(IGCDBNode* page, bool pageEnds) override;
    int32_t GetHistoryCount() override;
    IGCDBNode* GetHistoryAt(int32_t index) override;
    HRESULT BuildHistoryNode() override;
    HRESULT SetContinualEffect(const char* name, IGCDBNode* effect) override;
    HRESULT DeleteContinualEffect(const char* name) override;
    HRESULT KeepContinualEffect(const char* name) override;
    int32_t GetSkipMode() override;
    HRESULT CaptureSaveState() override;
    HRESULT BuildPage(IGCDBNode* source, IGCDBNode* page) override;
    HRESULT SetDefaultConfig() override;
    HRESULT BackupConfig() override;
    HRESULT RestoreConfig() override;
    HRESULT ApplyConfig(bool cancel) override;
    HRESULT PostRequest(const char* name, const char* parameter) override;
    HRESULT EnableRequests(bool enable) override;
    HRESULT SetRequestDisabled(const char* name, bool disabled) override;
    bool IsRequestDisabled(const char* name) override;
    bool AreRequestsEnabled() override;
    bool HasPendingRequest() override;
    HRESULT ClearRequest() override;
    VESK_SC_SEQ_RESULT CallRequest() override;
    bool IsRequestRunning() override;
    HRESULT RegisterRequest(const char* name, IGScRequestProc* handler) override;
    HRESULT DumpStateToFile(const char* path, int32_t sections) override;
    HRESULT DumpState(IGStream* stream, int32_t sections) override;
    HRESULT DebugWait(IGScDirector* director) override;
    HRESULT CheckScript(IGScDirector* director) override;
    HRESULT BuildTableArchive(const char* path) override;
    HRESULT DebugNoOp() override;
    void ReportScriptError(const char* message) override;
    int32_t EvalValue(const char* text) override;

    // Run loop and rows.
    void RunLoop();
    ScRowKind ClassifyRow();
    // Next row of the current frame; 2 when the call stack is then empty,
    // else 1.
    int32_t NextRow();
    void PassLabelRow();
    void EnterLabelRecord(const LabelInfo& label);
    // Whether the current page counts as read; raises the label's read mark
    // when it does not.
    bool MarkLabelRead();
    void PruneContinualEffects();
    // One text row: read mark, save state, page build and hand-over.
    // VESK_SC_SEQ_EXIT when the run is to be left.
    int32_t RunPageStep();

    // Script files and labels.
    HRESULT LoadProject(bool macroFiles);
    void ClearScript();

    // Script tables.
    HRESULT LoadTables();

    // Jumps, subroutines and positions.
    HRESULT GoLabel(const char* name, bool checkOnly);
    HRESULT GoLabelEx(const char* name, bool checkOnly);
    const LabelInfo* FindGoTarget(const std::string& wanted, bool& fresh);
    HRESULT GoSub(const char* target, const char* returnLabel, bool checkOnly);
    HRESULT PopFrame(bool checkOnly);
    HRESULT ExitLabel(const char* code, bool checkOnly);
    HRESULT GoLabelLine(const char* label, int32_t line);
    HRESULT GoFileLine(const char* fileName, int32_t row);

    // Sequence commands: the command of the current row.
    int32_t ExecSequence(bool checkOnly);

    // One sequence command as its handler sees it (ScenarioSequenceCall.h).
    struct SequenceCall;
    using SequenceHandler = int32_t (VeskScenario::*)(const SequenceCall& call);
    // Whether the row after the current one lies outside the current
    // frame's label section, so that the next NextRow pops the frame.
    bool NextRowLeavesSection();
    // Steps into the next follow-on row of a block that spans several rows.
    // A block left open at the end of its label section, or a row that is
    // not a follow-on row, is reported with the message given: nullptr.
    const ExecFrame* StepIntoBlockRow(const std::string& error);
    // The comparison flag of the game tree.
    int32_t GetCompareFlag();
    void SetCompareFlag(int32_t value);

    // Handlers of the player's own sequence commands.
    int32_t SeqGo(const SequenceCall& call);
    int32_t SeqGoSub(const SequenceCall& call);
    int32_t SeqMacro(const SequenceCall& call);
    int32_t SeqReturn(const SequenceCall& call);
    int32_t SeqEventReturn(const SequenceCall& call);
    int32_t SeqExit(const SequenceCall& call);
    int32_t SeqTrue(const SequenceCall& call);
    int32_t SeqFalse(const SequenceCall& call);
    int32_t SeqTrueBegin(const SequenceCall& call);
    int32_t SeqFalseBegin(const SequenceCall& call);
    int32_t SeqTrueEnd(const SequenceCall& call);
    int32_t SeqFalseEnd(const SequenceCall& call);
    int32_t SeqFset(const SequenceCall& call);
    int32_t SeqFrand(const SequenceCall& call);
    int32_t SeqArithmetic(const SequenceCall& call);
    int32_t SeqTreeGet(const SequenceCall& call);
    int32_t SeqTreeSet(const SequenceCall& call);
    int32_t SeqRequestEnable(const SequenceCall& call);
    int32_t SeqRequestDisable(const SequenceCall& call);
    int32_t SeqRequest(const SequenceCall& call);
    int32_t SeqRequestProc(const SequenceCall& call);
    int32_t SeqStand(const SequenceCall& call);
    int32_t SeqStandReset(const SequenceCall& call);
    int32_t SeqMenuBegin(const SequenceCall& call);
    int32_t SeqJumpBegin(const SequenceCall& call);
    int32_t SeqBlockItem(const SequenceCall& call);
    int32_t SeqBlockEnd(const SequenceCall& call);
    // "$cmp", "$and_cmp", "$or_cmp"; -1 when the command is none of them.
    int32_t SeqCompare(const SequenceCall& call);
    // Skips of the conditional commands.
    int32_t SkipLineGroup(const char* stopAt);
    int32_t SkipBlock(const SequenceCall& call, bool trueBlock);
    // Check-only scan of a menu or jump block from the row after the
    // current one.
    void CheckMenuBlock(const SequenceCall& call, bool jumpMenu);

    // Script errors and the state dump.
    void SetErrorOutput(IGStream* stream, bool showBox);
    void ScriptErrorf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void ReportErrorf(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // The text of a cell of the current frame's row, "" when there is no
    // such frame or column.
    std::string CurrentRowCell(int32_t ScriptFile::Columns::*column);
    // Whether a script name can be one key of a tree path (IsTreeKeyName);
    // when not, reports "message(cell)" as a script error.
    bool CheckTreeKeyName(const std::string& name, const char* message, const std::string& cell);

    // Variables, defines and continual effects.
    int32_t GetOperandValue(const char* text);
    void ReplaceDefines(std::string& out, const std::string& cell);
    void InitGlobalVariables();
    void InitLocalVariables();

    // Page state.
    HRESULT ResetPageState();
    HRESULT AdvancePage();
    HRESULT PreparePage();
    VESK_SC_SEQ_RESULT ShowCurrentPage();
    HRESULT AgeContinualEffects();
    HRESULT ShowPageWithoutText();
    HRESULT ResetRunStates();

    // Save data.
    HRESULT ReadSaveHeader(IGStream* stream, SaveDataHeader* header);
    ref_ptr<IGCDBNode> ReadSaveInfoBlock(IGStream* stream, const SaveDataHeader* header, bool skip);
    // Holds the game in play between two runs, with its info block (null:
    // none), or lets it go.
    void HoldGame(ref_ptr<IGCDBNode> info);
    void ReleaseHeldGame();
    ref_ptr<IGBg> ReadSaveThumbnail(IGStream* stream, const SaveDataHeader* header, bool skip);
    ref_ptr<IGCDBNode> LoadSaveData(IGStream* stream, const SaveDataHeader* header);
    void CaptureScreen();

    // Configuration and input.
    HRESULT SetupInputActions();

    // Debug wait mode: the main window's message callback.
    int32_t OnDebugCopyData(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                            VeskWindowCallbackInfo& info);

    // Read access for the debug mode, tools and tests.
    bool IsInitialized() const { return m_initialized != 0; }
    int32_t GetRunDepth() const { return m_runDepth; }
    // The current frame: the call stack's last entry, or null.
    ExecFrame* GetCurrentFrame() { return m_callStack.empty() ? nullptr : &m_callStack.back(); }
    const std::list<ExecFrame>& GetCallStack() const { return m_callStack; }
    const std::map<int32_t, std::shared_ptr<ScriptFile>>& GetFileTable() const { return m_files; }
    const std::map<std::string, LabelInfo>& GetLabelTable() const { return m_labels; }
    uint8_t GetShowErrors() const { return m_showErrors; }
    IGStream* GetErrorOutput() const { return m_errorOutput.Get(); }
    ObserveJob* GetObserveJob() const { return m_observeJob.Get(); }
    // Frames the run loop pumped itself because rows went on without a page.
    int32_t GetGuardFrameCount() const { return m_guardFrames; }

    // The deepest nesting of runs (a run, and macros or replays run inside
    // it); a nested run beyond it is refused with a script error.
    static constexpr int32_t kMaxRunDepth = 16;
    // The call stack's limit: a call beyond it is refused, and so is a save
    // whose call stack holds more entries.
    static constexpr size_t kMaxCallDepth = 10000;

private:
    // Run loop helpers.
    void PumpOneFrame();
    // False, after reporting, when a run nested at the current depth would
    // go beyond kMaxRunDepth.
    bool CanNestRun(const char* label);
    void AttachDirectorForRun(IGScDirector* director);
    void SetMacroArguments(const char* const* args);
    std::string CurrentExitCode();
    bool LoadFileTable(VeskCsvRead& table, const char* path);

    int32_t m_refCount = 0;
    uint8_t m_firstPage = 1;
    // Set by a load until the run shows its first page: the page tree is
    // the one saved, whose window the screen showed when the save was made.
    uint8_t m_pageFromSave = 0;
    std::string m_debugText;
    uint8_t m_initialized = 0;

    ref_ptr<IGCDBNode> m_root;
    ref_ptr<IGCDBNode> m_configBackup;
    ref_ptr<IGCDBNode> m_configDefaults;
    ref_ptr<IGCDBNode> m_tables;
    ref_ptr<IGCDBNode> m_global;
    ref_ptr<IGCDBNode> m_localDefaults;

    std::map<int32_t, std::shared_ptr<ScriptFile>> m_files;
    int32_t m_nextFileNumber = 0;
    std::map<std::string, LabelInfo> m_labels;

    ref_ptr<IGScDirector> m_director;
    ref_ptr<IGCDBNode> m_game;
    std::list<ExecFrame> m_callStack;

    uint8_t m_captureEnabled = 1;
    int32_t m_runDepth = 0;

    ref_ptr<IGCDBNode> m_page;
    ref_ptr<IGCDBNode> m_prevPage;
    ref_ptr<IGCDBNode> m_pageTemplate;

    std::deque<ref_ptr<IGCDBNode>> m_history;
    uint8_t m_historyMerge = 0;
    int32_t m_historyLimit = 0;

    int32_t m_skipMode = 0;
    SaveSnapshot m_snapshot;

    uint32_t m_playTimeOrigin = 0;
    int64_t m_playTimeBase = 0;
    uint32_t m_playTimeSpare = 0;

    std::string m_saveFolder;
    HANDLE m_findHandle = reinterpret_cast<HANDLE>(intptr_t(-1));
    std::string m_findName;
    FILETIME m_findTime = {0, 0};
    std::string m_findFilter;
    // The global save file LoadGlobalData found but could not take, as long
    // as no copy of it exists: SaveGlobalData writes nothing over it. When
    // its content was at fault (damaged) a write first tries the copy
    // again; a file that could not be read at all is left for a later start,
    // and the player told why (the reason the start had, such as memory
    // that ran out, where opening the file gives none).
    std::string m_heldGlobalSave;
    bool m_heldGlobalSaveDamaged = false;
    std::string m_heldGlobalSaveReason;
    // Whether the player was told that the global save could not be
    // written: once in a session, however often it fails.
    bool m_globalSaveFailureTold = false;

    std::vector<int32_t> m_conditionStack;

    std::map<std::string, RequestEntry> m_requests;
    uint8_t m_requestsEnabled = 1;
    std::string m_pendingName;
    std::string m_pendingParam;
    std::string m_runningName;
    std::string m_runningParam;

    ref_ptr<IGStream> m_loadRequest;
    // A game in play outside a run: the run was left for a load that has
    // not replaced it yet, or a game was loaded whose run has not begun. Its
    // suspend save is written as inside a run (SaveAbortData): the one left
    // until the load has replaced it, then the loaded one. With no director
    // attached, its info block is what was said of it: by the run's director
    // as the run was left, or by the loaded save's own block.
    bool m_gameHeld = false;
    ref_ptr<IGCDBNode> m_heldInfo;
    ref_ptr<ObserveJob> m_observeJob;

    ref_ptr<IGStream> m_errorOutput;
    uint8_t m_showErrors = 1;

    int32_t m_guardFrames = 0;

    // Tests set up the trees and the run state that Init, Start and the run
    // loop would otherwise make.
    friend struct VeskScenarioTestAccess;

public:
    // The per-frame job of the debug wait mode: a release of input action 8
    // or 4 (Backspace and the middle button by default) posts "quit" and
    // sets the exit flag, which is never cleared.
    class DebugJob : public VeskJob {
    public:
        explicit DebugJob(VeskScenario* player) : m_player(player) {}
        void Run() override;
        bool IsExitSet() const { return m_exit != 0; }
        VeskScenario* GetPlayer() const { return m_player; }
        // The mode ended or the player is going: the job does nothing.
        void ForgetPlayer() { m_player = nullptr; }

    private:
        VeskScenario* m_player;  // not counted
        uint8_t m_exit = 0;
    };

    // The debug wait mode's job while the mode runs, else null.
    DebugJob* GetDebugJob() const { return m_debugJob.Get(); }
    // The received command text not taken yet.
    const std::string& GetDebugText() const { return m_debugText; }

private:
    // Debug wait mode: one command each; false when the mode is to end.
    bool RunDebugRows(IGScDirector* director, const std::string& rows);
    bool RunDebugFrom(IGScDirector* director, const std::string& file, int32_t row);
    void EndDebugJob();

    ref_ptr<DebugJob> m_debugJob;
};

// Registers the player's factory (VeskFactory<VeskScenario>) under
// CLSID_VeskScenario; a GUID registered before stays in force.
void RegisterScenarioFactory();
// The same as a row of the engine's factory table.
void AddScenarioFactoryRows();
