// AVGConfigDlg: the configuration dialog, a property sheet "設定" with the
// pages view, control, system and sound. The caller makes one on its
// stack, calls DoModal with the start page and drops it when the call
// returns. While the sheet is open the game's frames keep running, the
// scenario player takes no requests, the main window takes no input and a
// barrier sprite keeps the game's sprites from input.
//
// Every control of every page reports to OnControlEvent, which reads and
// writes the configuration pages of the scenario player (and the save
// folder choice of the settings file) and carries out the side effects.
#pragma once

#include <cstdint>
#include <string>

#include "kernel/ref_ptr.h"
#include "platform/Dialog.h"
#include "platform/Win32Types.h"
#include "screens/AVGCCBase.h"

class VeskScVoiceMng;
class VeskSpecialFolder;
class VeskUISprite;

class AVGConfigDlg {
public:
    // Makes the voice manager of the sound page's test voices over the
    // current scenario player (without one when there is none).
    AVGConfigDlg();
    virtual ~AVGConfigDlg();

    AVGConfigDlg(const AVGConfigDlg&) = delete;
    AVGConfigDlg& operator=(const AVGConfigDlg&) = delete;

    // Runs the sheet to its end. startPage: "view" (or null, or any other
    // name), "control", "system" or "sound". Always false. A quit of the
    // program while the sheet is open ends it as cancelled (the quit
    // message is posted again); VeskAppQuitException from the frame pump
    // passes through after the same clean-up.
    bool DoModal(const char* startPage);

    // The one callback of every control (page window, wrapper, event code);
    // called through the object, so an override sees every event.
    virtual bool OnControlEvent(HWND page, AVGCCBase* control, uint32_t code);

    // The sheet's window while DoModal runs, else null.
    HWND GetSheet() const { return m_sheet; }

private:
    void RunSheetLoop();
    // Gives the game back its window, requests and configuration (applied,
    // or restored when cancelled) and drops the barrier; also the clean-up
    // of an exception.
    void Close(bool cancelled);

    bool OnSaveFolderEvent(HWND page, AVGCCBase* control, uint32_t code);
    void PlayTestSound(int32_t id);

    ref_ptr<VeskScVoiceMng> m_voiceMng;
    HWND m_sheet = nullptr;
    HWND m_mainWindow = nullptr;
    ref_ptr<VeskUISprite> m_barrier;
    // The save-folder mode and custom path last committed (at open, or by
    // an applied radio button): a cancelled dialog goes back to them.
    int32_t m_committedMode = 0;
    std::string m_committedPath;
    // What the save folder's box showed when the page opened or after the
    // last apply (the folder then in force): the same text on apply is a
    // page confirmed unchanged.
    std::string m_folderShown;
};

// The dialog procedure of the four pages.
INT_PTR ConfigPageDlgProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// The sheet's close result: 0 after a page initialisation, 2 after a
// cancel query.
int32_t GetConfigCloseResult();
