// AppClass: the game's application. Over the engine application it starts
// the game (the scenario player, the game-data archive and its search
// paths, the save folder, the player's root tree, extra archives, the
// user-interface sounds and the menu bar), holds the scenario player for
// the whole run, and keeps the count of endings seen.
//
// Exactly one exists at a time; the entry point creates it.
#pragma once

#include <string>
#include <vector>

#include "kernel/VeskApp.h"
#include "kernel/ref_ptr.h"

class AvgPopupMng;
struct IGCDBNode;
struct IGScPlayer;

class AppClass : public VeskApp {
public:
    AppClass();
    ~AppClass() override;

    // The one application, or null.
    static AppClass* GetInstance();

    // The engine's start, then the popup manager on the root job, published;
    // the game's questions and notices become the popups.
    void InitInstance() override;
    void ExitInstance() override;
    void MainJob() override;
    // A message for the modeless dialog named in the root tree
    // ("win_dialog/active", "win_dialog/hwnd": the dialog's window id) goes
    // to that dialog first; what it does not take, and every other message,
    // the engine application's handling.
    void PreTranslateMessage(MSG* msg) override;

    // The game's start-up; the main job stops when it fails (negative).
    HRESULT OnInit();
    // ChooseSaveFolder unless it ran already: the entry point chooses the
    // save folder before the run, to hold its lock there, and the start-up
    // keeps that choice.
    void ChooseSaveFolderOnce();
    // The custom save folder the settings name is not used this run, for
    // the reason given (a short phrase): the default folder is, and the
    // player is told once, in a box, which folder, why, and where the saves
    // go instead (those in the chosen folder are not listed meanwhile); the
    // setting stays as written, for the player to mend. The entry point
    // does so when the folder's lock is in the way.
    void UseDefaultSaveFolderInstead(const std::string& reason);
    // The user-interface fonts; again at the start of every game.
    void SetupFonts();
    int32_t RegisterUiSounds();
    int32_t CreateMenubar();

    // The brand logo with its spoken call; the title screen (previous
    // result not used) -> 1, start a new game; the ending.
    virtual void ShowBrandLogo();
    virtual int32_t RunTitleMenu(int32_t previous);
    void ShowEnding(int32_t a, int32_t b);
    // Plays a new game (null) or a save file to its end: 0, or 0x80004005
    // when the start label is missing or the file does not load.
    HRESULT PlayGame(const char* saveFile);

    // The title loop: the title menu, then what its result asks for, with
    // that result handed to the next title menu; returns after the quit
    // result.
    void RunTitleLoop();
    // Carries out one title result; false for the quit result.
    bool RunTitleResult(int32_t result);
    // The script check (with or without the file-existence check). 0.
    HRESULT RunCheckMode(bool withoutFileCheck);
    // The debug wait, for ever (left only when the program quits).
    void RunNameEntry(bool askName);
    // Shuts the scenario player down (its global save written) and drops it.
    HRESULT ReleasePlayer();
    // Writes now what the game's quit writes, and plays on: the global save
    // (read marks, names), the suspend save while a game is in play (its
    // run, or a load between two runs), and the settings (the window's
    // place, the screen mode). Shows nothing and takes no message, so that
    // it may run when the window is gone. From the game's start-up on it
    // keeps the session (SetSessionKeeper in platform/SessionEnd.h).
    void KeepSession();

    // True while the title waits for the reader's input.
    bool IsWaitingAtTitle() const { return m_waitingAtTitle; }
    // A test application's title menu: the reader's input at the title
    // answers these results in turn instead of a new game (1 again once
    // they are used up).
    static void SetTitleResultsForTesting(std::vector<int32_t> results);

    // The scenario player from OnInit on, else null.
    IGScPlayer* GetPlayer() { return m_player.Get(); }
    // The keys of a new game: its identity from the wall time, no chapter
    // title, no automatic-save line, the hero's default name.
    void InitNewGame();

protected:
    // Reads each extra archive's "alias" entry and adds the archive as a
    // search folder under the name it holds.
    void AddExtraArchives(const std::string& list);
    // The window's big and small icons (resources 101 and 102).
    void SetWindowIcons();
    // Switches the save folder as "config/savedest" says (empty: the
    // default, written back; a folder the settings dialog would refuse:
    // the default, logged and named in a box with the reason and the
    // folder used instead, the setting left as it is).
    void ChooseSaveFolder();
    // The save folder and the folder of the settings file, made (when
    // missing) and tried once at start: those that cannot be made or
    // written, or that take no file of the game's, are named with the
    // reason in one message box, and the game plays on with every save
    // refused.
    void ReportUnusableFolders();

    // A cross fade (easing curve 4) from the frozen picture for ms.
    virtual void RunFade(int32_t ms);
    // The menu bar's state (4 while a script runs, 2 after).
    void SetMenubarMode(int32_t mode);

private:
    ref_ptr<IGScPlayer> m_player;
    ref_ptr<AvgPopupMng> m_popupMng;
    bool m_waitingAtTitle = false;
    bool m_saveFolderChosen = false;
};

// The count of endings seen (the global "exitcount"); 0 without a player.
int32_t GetExitCount();
// One more ending, at most 9999.
void IncrementExitCount();
