/*
 * Builds, shows and runs the modeless hero-name dialog. OpenNameEntryDialog registers the
 * in-memory template once, creates the dialog over the game window and keeps its handle in
 * NameEntryDialogHandle. RunNameEntryDialog pumps frames while that handle is set and the window
 * lives. The procedure fills the fields from HeroFamilyName and HeroGivenName, and OnOk writes
 * them back only when every check passes. Each close goes through CloseDialog, which clears the
 * handle and so ends the wait.
 */
#include "screens/NameEntryDialog.h"

#include <cstdio>
#include <string>

#include "director/ScreenFade.h"
#include "game/GameUiSeams.h"
#include "kernel/IGApp.h"
#include "kernel/IGWindow.h"
#include "kernel/VeskGlobals.h"
#include "kernel/VeskIfSingleton.h"
#include "kernel/VeskInstanceGuids.h"
#include "platform/Controls.h"
#include "platform/Cp932.h"
#include "platform/Imm.h"
#include "platform/MessageBox.h"
#include "platform/Window.h"
#include "screens/NameEntryChecks.h"
#include "screens/NameEnteryQueryWindow.h"

// Its being non-null is what keeps RunNameEntryDialog waiting.
HWND NameEntryDialogHandle = nullptr;

namespace {

// Three full-width characters.
constexpr size_t kMaxNameBytes = 6;
// The count shown in the too-long messages; kMaxNameBytes is the same limit in bytes.
constexpr int kMaxChars = 3;
// The id of the two static labels, which no code reads.
constexpr WORD kNoId = 0xFFFF;

HWND GameWindow()
{
    // Null without a main window; the dialog then has no owner and no instance.
    IGWindow* window = VeskIfSingleton<IGWindow>::Get(INSTID_MainWindow);
    return window != nullptr ? window->GetHandle() : nullptr;
}

std::string ItemText(HWND dialog, int id, int size)
{
    std::string buffer(static_cast<size_t>(size), '\0');
    // GetDlgItemTextA writes at most size - 1 bytes plus a terminator and returns the count, so
    // resize trims the buffer to the text.
    const UINT length = GetDlgItemTextA(dialog, id, buffer.data(), size);
    buffer.resize(length);
    return buffer;
}

// The first bytes of the name up to the limit, in whole characters: a cut
// through a double-byte character would leave half of it in the field.
std::string CutToWholeCharacters(const std::string& name, size_t limit)
{
    size_t n = 0;
    while (n < name.size()) {
        // A lead byte that has a following byte takes two bytes; a lead byte at the very end
        // counts alone. With a limit of 6, four double-byte characters stop at 6 bytes (2, 4, 6,
        // then 8 > 6), and "A" plus three double-byte characters stop at 5 (1, 3, 5, then 7 > 6).
        const size_t length = IsDBCSLeadByte(static_cast<BYTE>(name[n])) && n + 1 < name.size() ? 2 : 1;
        if (n + length > limit)
            break;
        n += length;
    }
    return name.substr(0, n);
}

void CloseDialog(HWND hwnd)
{
    DestroyWindow(hwnd);
    // Cleared after the destroy, so the run loop sees the dialog gone on its next check.
    NameEntryDialogHandle = nullptr;
}

// A field longer than three full-width characters is told and cut; false
// then.
bool CheckLength(HWND hwnd, const std::string& name, const char* format, int field)
{
    if (name.size() <= kMaxNameBytes)
        return true;
    char text[128];
    std::snprintf(text, sizeof text, format, kMaxChars);
    MessageBoxA(hwnd, text, "制限文字数を超えています", MB_OK | MB_ICONEXCLAMATION);
    // The field is shown cut, so the player sees the shortened name and must press OK again.
    SetDlgItemTextA(hwnd, field, CutToWholeCharacters(name, kMaxNameBytes).c_str());
    return false;
}

void OnOk(HWND hwnd)
{
    // A buffer of 15 reads at most 14 bytes, which is still over the limit of 6, so an overlong
    // field still reaches CheckLength.
    const std::string given = ItemText(hwnd, kGivenNameField, 15);
    const std::string family = ItemText(hwnd, kFamilyNameField, 15);
    // OK follows the fields only once a frame: a field emptied in the same
    // frame as the press must not store an empty name.
    if (given.empty() || family.empty())
        return;
    // Both lengths are checked before anything returns, so one press can tell and cut both fields.
    const bool familyFits = CheckLength(hwnd, family, "姓は%d文字以内で入力してください", kFamilyNameField);
    const bool givenFits = CheckLength(hwnd, given, "名は%d文字以内で入力してください", kGivenNameField);
    // A refusal puts both stored names back, replacing any cut text as well as the refused name.
    if (!NameEntryReservedCheck(hwnd, given.c_str(), family.c_str())) {
        SetDlgItemTextA(hwnd, kGivenNameField, HeroGivenName.c_str());
        SetDlgItemTextA(hwnd, kFamilyNameField, HeroFamilyName.c_str());
        return;
    }
    // Only names that pass every check are stored, and only then does the dialog close.
    if (!familyFits || !givenFits)
        return;
    HeroGivenName = given;
    HeroFamilyName = family;
    CloseDialog(hwnd);
}

void SetInputMethodOpen(HWND hwnd, bool open)
{
    // Without an input context nothing changes.
    if (HIMC context = ImmGetContext(hwnd)) {
        ImmSetOpenStatus(context, open ? TRUE : FALSE);
        ImmReleaseContext(hwnd, context);
    }
}

} // namespace

DialogTemplate NameEntryDialogTemplate()
{
    DialogTemplate t;
    t.caption = "Dialog";
    t.style = WS_POPUP | WS_CAPTION | DS_MODALFRAME | DS_SETFONT;
    t.face = "MS UI Gothic";
    t.points = 9;
    t.cx = 160;
    t.cy = 69;
    struct Row {
        const char* className;
        const char* text;
        short x, y, cx, cy;
        DWORD style;
        WORD id;
    };
    // Positions and sizes are in dialog units; the fields are 1001 and 1002, with OK and Cancel as
    // the standard ids.
    const Row rows[] = {
        {WC_STATICA, "姓", 12, 7, 9, 8, WS_VISIBLE | WS_GROUP, kNoId},
        {WC_STATICA, "名", 83, 7, 9, 8, WS_VISIBLE | WS_GROUP, kNoId},
        {WC_EDITA, "", 7, 18, 60, 15, WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, kFamilyNameField},
        {WC_EDITA, "", 78, 18, 60, 15, WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, kGivenNameField},
        {WC_BUTTONA, "OK", 47, 48, 50, 14, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, IDOK},
        {WC_BUTTONA, "キャンセル", 103, 48, 50, 14, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, IDCANCEL},
    };
    for (const Row& row : rows)
        t.items.push_back({row.className, row.text, row.style, 0, row.x, row.y, row.cx, row.cy, row.id});
    return t;
}

HWND OpenNameEntryDialog()
{
    // Registered on first use only; later opens reuse the template.
    if (FindDialogTemplate(MAKEINTRESOURCEA(kNameEntryDialogId)) == nullptr)
        RegisterDialogTemplate(kNameEntryDialogId, NameEntryDialogTemplate());
    HWND owner = GameWindow();
    HINSTANCE instance =
        owner != nullptr ? reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(owner, GWLP_HINSTANCE)) : nullptr;
    NameEntryDialogHandle =
        CreateDialogParamA(instance, MAKEINTRESOURCEA(kNameEntryDialogId), owner, NameEntryDialogProc, 0);
    HWND dialog = NameEntryDialogHandle;
    if (dialog == nullptr)
        return nullptr;
    RECT game{0, 0, 0, 0};
    if (owner != nullptr)
        GetWindowRect(owner, &game);
    RECT box{0, 0, 0, 0};
    GetWindowRect(dialog, &box);
    // Centres the box on the point 400, 300 of the game window. With the game at 100, 50 and a 300
    // x 150 box: x = 100 - 150 + 400 = 350, y = 50 - 75 + 300 = 275.
    SetWindowPos(dialog, nullptr, game.left - (box.right - box.left) / 2 + 400,
                 game.top - (box.bottom - box.top) / 2 + 300, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    SetWindowTextA(dialog, "名前を入力してください");
    ShowWindow(dialog, SW_SHOW);
    // Opened here for typing the name; RunNameEntryDialog closes the input method on the game
    // window afterwards.
    SetInputMethodOpen(dialog, true);
    return dialog;
}

void RunNameEntryDialog()
{
    // Without a frame pump nobody could answer: the dialog goes and the
    // names stay.
    if (GetCurrentApp() == nullptr && NameEntryDialogHandle != nullptr)
        CloseDialog(NameEntryDialogHandle);
    try {
        // A dialog that went another way (with its owner, say) ends the
        // wait as well.
        while (NameEntryDialogHandle != nullptr && IsWindow(NameEntryDialogHandle)) {
            HWND dialog = NameEntryDialogHandle;
            // A buffer of 9 is enough to tell whether a field is empty.
            const bool filled = !ItemText(dialog, kFamilyNameField, 9).empty() &&
                                !ItemText(dialog, kGivenNameField, 9).empty();
            // OK follows the fields once per frame, so it can trail an edit by one frame.
            EnableWindow(GetDlgItem(dialog, IDOK), filled ? TRUE : FALSE);
            PumpOneFrame();
        }
    } catch (...) {
        // Leaving the program: the dialog goes with the wait.
        if (NameEntryDialogHandle != nullptr)
            CloseDialog(NameEntryDialogHandle);
        // The dialog is closed first, then the exception goes on.
        throw;
    }
    // Cleared even when the window went away without CloseDialog, so a later open starts from
    // null.
    NameEntryDialogHandle = nullptr;
    if (HWND game = GameWindow())
        SetInputMethodOpen(game, false);
    for (int i = 0; i < 3; ++i)
        PumpOneFrame();
}

INT_PTR NameEntryDialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:
        // The fields start with the names the seam has put into the globals before opening.
        SetDlgItemTextA(hwnd, kFamilyNameField, HeroFamilyName.c_str());
        SetDlgItemTextA(hwnd, kGivenNameField, HeroGivenName.c_str());
        SetFocus(GetDlgItem(hwnd, kFamilyNameField));
        return 1;
    case WM_CLOSE:
        CloseDialog(hwnd);
        return 1;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDCANCEL) {
            CloseDialog(hwnd);
            return 1;
        }
        if (LOWORD(wParam) == IDOK) {
            OnOk(hwnd);
            return 1;
        }
        // 0 leaves other commands to the default dialog handling.
        return 0;
    default:
        return 0;
    }
}

void InstallNameEntrySeams()
{
    GameUiSeams& seams = GetGameUiSeams();
    // A null position centres the question.
    seams.runNameEntryQuery = [](const char* text) { return RunNameEntryQuery(text, 100000, nullptr); };
    // The names are set before opening, because WM_INITDIALOG reads them.
    seams.openNameEntryDialog = [](const std::string& family, const std::string& given) {
        HeroFamilyName = family;
        HeroGivenName = given;
        return OpenNameEntryDialog();
    };
    // Reads the globals after the run; they changed only if OK stored new names.
    seams.runNameEntryDialog = [](std::string* family, std::string* given) {
        RunNameEntryDialog();
        *family = HeroFamilyName;
        *given = HeroGivenName;
    };
}

void RemoveNameEntrySeams()
{
    GameUiSeams& seams = GetGameUiSeams();
    seams.runNameEntryQuery = nullptr;
    seams.openNameEntryDialog = nullptr;
    seams.runNameEntryDialog = nullptr;
}
