// The hero-name dialog: a small modeless dialog (template 104) with a
// family-name and a given-name field, OK and キャンセル, owned by the game
// window. The game director puts the current names into HeroFamilyName and
// HeroGivenName (kernel/VeskGlobals.h), opens the dialog, runs it until it
// closes and reads the names back: OK with names that pass the checks
// stores them, キャンセル, Esc and WM_CLOSE keep them.
#pragma once

#include "platform/Dialog.h"
#include "platform/Win32Types.h"

// The dialog's resource number and its items.
constexpr WORD kNameEntryDialogId = 104;
constexpr int kFamilyNameField = 1001;
constexpr int kGivenNameField = 1002;

// The dialog while it lives; null while no name dialog exists.
extern HWND NameEntryDialogHandle;

// Template 104: 160 x 69 dialog units in "MS UI Gothic" 9 points.
DialogTemplate NameEntryDialogTemplate();

// Makes the dialog from template 104 over the game window, centred on the
// game's 800 x 600 area, captioned "名前を入力してください", shown, with the
// input method open on it. Null when it cannot be made.
HWND OpenNameEntryDialog();
// Pumps frames until the dialog has closed, enabling OK exactly while both
// fields hold text; then closes the input method of the game window and
// pumps three more frames.
void RunNameEntryDialog();
// The dialog's procedure.
INT_PTR NameEntryDialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// The game's hero-name seams (question and dialog) filled with these
// screens, or emptied.
void InstallNameEntrySeams();
void RemoveNameEntrySeams();
