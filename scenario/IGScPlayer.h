// IGScPlayer: the scenario player as the rest of the system sees it. The
// game creates the player (VeskScenario) through its factory, initialises it
// with the root configuration tree and runs scripts through it; the
// director, the game's windows and screens, the configuration dialog and the
// debug mode reach the script state only through this interface.
//
// Results are HRESULT-shaped unless said otherwise. Tree getters hand out
// the node the player keeps, without a reference for the caller.
#pragma once

#include <cstdint>
#include <string>

#include "kernel/IUnknown.h"
#include "kernel/VeskCallback.h"
#include "platform/GamePath.h"
#include "platform/Win32Types.h"
#include "scenario/ScenarioResult.h"

struct IGBg;
struct IGCDBNode;
struct IGStream;
struct IGScDirector;
struct IGScPlayer;

// A request handler: (request name, parameter, player) -> result.
using IGScRequestProc = IGCallbackProc_r3<VESK_SC_SEQ_RESULT, const char*, const char*, IGScPlayer*>;

// The 620-byte header of a save file, as a plain byte record.
struct SaveDataHeader {
    static constexpr uint32_t kSize = 620;
    uint8_t bytes[kSize];
};

// One entry of the save-file listing: the full path (save folder and file
// name, zero-ended; any path the system takes) and the file's last write
// time.
struct SaveFileEntry {
    char path[kEnginePathBufferSize];
    FILETIME lastWriteTime;
};

struct IGScPlayer : IUnknown {
    // Must be called once before anything else. Fails only when the script
    // tables cannot be loaded.
    virtual HRESULT Init(IGCDBNode* root, bool loadProject) = 0;
    // Reads one scenario file (CSV or BCS) and registers its labels.
    virtual HRESULT AppendFile(IGStream* stream, const char* name) = 0;
    // Forgets one scenario file (name compared ignoring case) and its labels.
    virtual HRESULT RemoveFile(const char* name) = 0;
    // Ends the initialised state; harmless when not initialised. 0.
    virtual HRESULT Term() = 0;

    virtual IGCDBNode* GetRootNode() = 0;
    virtual IGCDBNode* GetTableNode() = 0;
    virtual IGCDBNode* GetLocalNode() = 0;
    virtual IGCDBNode* GetGameNode() = 0;
    virtual IGCDBNode* GetGlobalNode() = 0;
    // "config/v2.0" of the global save tree, created when missing.
    virtual IGCDBNode* GetConfigNode() = 0;
    virtual IGCDBNode* GetPageNode() = 0;
    virtual IGCDBNode* GetPrevPageNode() = 0;
    // The director attached during a run, or null.
    virtual IGScDirector* GetDirector() = 0;

    // Plays the script from the current call stack with the director.
    virtual HRESULT Run(IGScDirector* director) = 0;
    // Prepares a new game at a label (null: only resets the game state).
    virtual HRESULT Start(const char* label) = 0;

    // Save data.
    virtual HRESULT LoadGame(IGStream* stream) = 0;
    virtual HRESULT WriteSaveFile(const char* path, const char* text) = 0;
    virtual HRESULT WriteSaveData(IGStream* stream, const char* text) = 0;
    virtual HRESULT AutoSave(const char* kind) = 0;
    virtual HRESULT BeginFindSaveFiles(const char* filter) = 0;
    virtual bool FindNextSaveFile(SaveFileEntry* out) = 0;
    virtual HRESULT EndFindSaveFiles() = 0;
    virtual HRESULT ReadSaveInfo(IGStream* stream, SaveDataHeader* header, IGBg** thumbnail,
                                 IGCDBNode** info) = 0;
    virtual HRESULT ReadSaveInfoFile(const char* path, SaveDataHeader* header, IGBg** thumbnail,
                                     IGCDBNode** info) = 0;
    virtual HRESULT ReadSaveData(IGStream* stream, SaveDataHeader* header, IGCDBNode** body) = 0;
    virtual HRESULT ReadSaveDataFile(const char* path, SaveDataHeader* header, IGCDBNode** body) = 0;
    virtual HRESULT SaveAbortData() = 0;

    // The load request: one stream slot.
    virtual bool HasLoadRequest() = 0;
    virtual HRESULT SetLoadRequest(IGStream* stream) = 0;
    // Hands the held stream out counted; 0x80004005 when none is held.
    virtual HRESULT GetLoadRequest(IGStream** out) = 0;
    virtual HRESULT ClearLoadRequest() = 0;

    // Call stack and jumps.
    virtual bool IsCallStackEmpty() = 0;
    virtual HRESULT Go(const char* label) = 0;
    virtual HRESULT GoSub(const char* target, const char* returnLabel) = 0;
    virtual HRESULT Return() = 0;
    // Leaves the script; a null code stores an empty "exit/code".
    virtual HRESULT Exit(const char* code) = 0;
    // Enters a label as the first frame of a nested run.
    virtual HRESULT GoEx(const char* label) = 0;

    // Runs a label as a macro with up to nine arguments ("define/arg1" ...
    // "define/arg9"), inside or outside a run. 0.
    virtual HRESULT RunMacro(IGScDirector* director, const char* label, const char* arg1,
                             const char* arg2, const char* arg3, const char* arg4, const char* arg5,
                             const char* arg6, const char* arg7, const char* arg8,
                             const char* arg9) = 0;
    // Runs a label as a scene replay ("%memory%" 1, or 2 without replay). 0.
    virtual HRESULT RunMemory(IGScDirector* director, const char* label, bool replay) = 0;

    // The global save file.
    virtual HRESULT SaveGlobalData() = 0;
    // The same write, for a caller that tells the player itself (the
    // settings sheet before a move of the save folder): the player is not
    // told here, and a failure gives a short phrase of why in *why (empty
    // when there is nothing to tell: no global save tree).
    virtual HRESULT SaveGlobalDataUntold(std::string* why) = 0;
    virtual HRESULT LoadGlobalData() = 0;
    // The global save file at path read as LoadGlobalData reads its own,
    // for a save folder about to come into force; nothing is taken, kept
    // or written. S_OK with the tree (counted for the caller); S_FALSE
    // when no file is there; a failure when a file is there that cannot be
    // taken whole (it cannot be read, it is damaged, or it is another
    // application's), with a short phrase for the player in *why.
    virtual HRESULT ReadGlobalDataFile(const char* path, IGCDBNode** tree, std::string* why) = 0;
    // Takes such a tree as the global save tree, as a start that read it
    // would; the configuration pages stay the session's (the settings the
    // player has just confirmed).
    virtual HRESULT TakeGlobalData(IGCDBNode* tree) = 0;

    // Script variables.
    virtual HRESULT ResetLocalFlags() = 0;
    virtual bool DefineFlag(const char* name, bool local, int32_t value, bool overwrite) = 0;
    virtual bool IsFlagDefined(const char* name) = 0;
    virtual int32_t GetFlag(const char* name) = 0;
    virtual HRESULT SetFlag(const char* name, int32_t value) = 0;

    // Screen pictures.
    virtual HRESULT CaptureThumbnail() = 0;
    virtual void SaveScreenshot() = 0;

    // History.
    virtual HRESULT SetHistoryLimit(int32_t limit, int32_t savedLimit) = 0;
    virtual HRESULT ClearHistory() = 0;
    virtual HRESULT AddHistory(IGCDBNode* page, bool pageEnds) = 0;
    virtual int32_t GetHistoryCount() = 0;
    // Record index (0 the newest), not counted; null past the count.
    virtual IGCDBNode* GetHistoryAt(int32_t index) = 0;
    virtual HRESULT BuildHistoryNode() = 0;

    // Continual effects of the page ("effect/continual/%s").
    virtual HRESULT SetContinualEffect(const char* name, IGCDBNode* effect) = 0;
    virtual HRESULT DeleteContinualEffect(const char* name) = 0;
    virtual HRESULT KeepContinualEffect(const char* name) = 0;
    // 0 none, 1 advance this frame, 2 Shift held, 3 message skip or a
    // request pending, 5 skip to the next menu.
    virtual int32_t GetSkipMode() = 0;

    // Takes the state that a save stores.
    virtual HRESULT CaptureSaveState() = 0;
    // Builds a page's planes from the current row (page := copy of source
    // first, unless source is null or the page itself). 0.
    virtual HRESULT BuildPage(IGCDBNode* source, IGCDBNode* page) = 0;

    // Configuration pages.
    virtual HRESULT SetDefaultConfig() = 0;
    virtual HRESULT BackupConfig() = 0;
    virtual HRESULT RestoreConfig() = 0;
    virtual HRESULT ApplyConfig(bool cancel) = 0;

    // Requests.
    virtual HRESULT PostRequest(const char* name, const char* parameter) = 0;
    virtual HRESULT EnableRequests(bool enable) = 0;
    virtual HRESULT SetRequestDisabled(const char* name, bool disabled) = 0;
    virtual bool IsRequestDisabled(const char* name) = 0;
    virtual bool AreRequestsEnabled() = 0;
    virtual bool HasPendingRequest() = 0;
    virtual HRESULT ClearRequest() = 0;
    virtual VESK_SC_SEQ_RESULT CallRequest() = 0;
    virtual bool IsRequestRunning() = 0;
    // Binds (handler held, counted) or, with null, removes a handler.
    virtual HRESULT RegisterRequest(const char* name, IGScRequestProc* handler) = 0;

    // The state dump.
    virtual HRESULT DumpStateToFile(const char* path, int32_t sections) = 0;
    virtual HRESULT DumpState(IGStream* stream, int32_t sections) = 0;

    // Debug modes.
    virtual HRESULT DebugWait(IGScDirector* director) = 0;
    virtual HRESULT CheckScript(IGScDirector* director) = 0;
    // Writes the table tree and the project's script files into one archive.
    virtual HRESULT BuildTableArchive(const char* path) = 0;
    virtual HRESULT DebugNoOp() = 0;

    // Reports a script error prefixed with the script position; the run
    // goes on.
    virtual void ReportScriptError(const char* message) = 0;

    virtual ~IGScPlayer() = default;

    // A variable's value when the text names one, else its decimal value.
    virtual int32_t EvalValue(const char* text) = 0;
};
