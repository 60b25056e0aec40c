// ShellExecuteA over QDesktopServices and the folder browser over a
// non-native QFileDialog in the layer's modal loop.
#include "platform/Shell.h"

#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QPushButton>
#include <QUrl>
#include <QWindow>
#include <cstdlib>
#include <cstring>
#include <map>

#include "platform/Cp932.h"
#include "platform/Files.h"
#include "platform/KernelSupport.h"
#include "platform/Window.h"
#include "platform/qt/ModalLoop.h"
#include "platform/qt/QtApplication.h"
#include "platform/qt/WindowInternal.h"
#include "platform/qt/WindowWidget.h"

namespace {

// When set, Open hands the target to this hook and returns its answer instead of asking the
// desktop. SetShellOpenHookForTesting fills it.
std::function<bool(const std::string&)> g_openHook;
// When set, SHBrowseForFolderA calls this hook with a script (select, okEnabled, accept, reject).
// The call comes after the dialog is shown and its callback hears BFFM_INITIALIZED, and before the
// modal loop starts.
std::function<void(FolderBrowserScript&)> g_browserHook;

// ShellExecuteA's answers, cast to HINSTANCE: Win32 callers read a value above 32 as success and
// 32 or below as failure.
constexpr uintptr_t kOpened = 42;
constexpr uintptr_t kRefused = 2;

// A folder goes as a local-file URL built from the path's system bytes (decodeName), so its name
// keeps its bytes. Anything else is parsed strictly as a URL. Without a Qt application the answer
// is false.
bool Open(const std::string& target, bool isFolder)
{
    if (g_openHook)
        return g_openHook(target);
    if (!EnsureQtApplication())
        return false;
    const QUrl url = isFolder ? QUrl::fromLocalFile(QFile::decodeName(QByteArray::fromStdString(target)))
                              : QUrl(QString::fromStdString(target), QUrl::StrictMode);
    return QDesktopServices::openUrl(url);
}

bool IsWebAddress(const std::string& text)
{
    auto starts = [&](const char* prefix) {
        const size_t n = std::strlen(prefix);
        return text.size() > n && lstrcmpiA(text.substr(0, n).c_str(), prefix) == 0;
    };
    if (!starts("http://") && !starts("https://"))
        return false;
    // An address is plain printable ASCII: no spaces or control bytes that
    // could make it anything else.
    for (unsigned char c : text)
        if (c <= 0x20 || c >= 0x7F)
            return false;
    // The last word is Qt's strict parse, after the byte check has already refused spaces, control
    // bytes and non-ASCII bytes.
    return QUrl(QString::fromStdString(text), QUrl::StrictMode).isValid();
}

// The folder browser's window: takes BFFM_ENABLEOK and runs the queued
// selection changes.
constexpr UINT kSelectionChanged = WM_APP + 0x3F10;

// The state shared by the dialog's signal handlers, BrowserProc and SHBrowseForFolderA. It lives
// on SHBrowseForFolderA's stack, so the lambdas capture it by reference, and its map entry is
// erased before that call returns.
struct Browser
{
    QFileDialog* dialog = nullptr;
    BROWSEINFOA* info = nullptr;
    std::string pending; // the last selection's path as the system spells it
    bool done = false;
    bool accepted = false;
    // Set when the script chose the folder: the result is then taken from pending, not from the
    // dialog's selectedFiles.
    bool scripted = false;
};

// Maps each folder browser's hidden window to its state, so BrowserProc can find the dialog and
// the caller's BROWSEINFOA.
std::map<HWND, Browser*>& Browsers()
{
    static std::map<HWND, Browser*> browsers;
    return browsers;
}

// The "item id list" here is only a malloc'd, NUL-terminated copy of the CP932 path.
// SHGetPathFromIDListA reads it back as text, and CoTaskMemFree frees it. It is null when
// allocation fails.
LPITEMIDLIST MakeList(const std::string& cp932Path)
{
    char* memory = static_cast<char*>(std::malloc(cp932Path.size() + 1));
    if (!memory)
        return nullptr;
    std::memcpy(memory, cp932Path.c_str(), cp932Path.size() + 1);
    return reinterpret_cast<LPITEMIDLIST>(memory);
}

// Looks in the non-native dialog's button box for its accept button: the Open button first, then
// Save, and null when there is no box.
QPushButton* OkButton(QFileDialog* dialog)
{
    auto* box = dialog->findChild<QDialogButtonBox*>();
    if (!box)
        return nullptr;
    if (QPushButton* b = box->button(QDialogButtonBox::Open))
        return b;
    return box->button(QDialogButtonBox::Save);
}

// Only windows in Browsers() are handled here; the rest go to the default procedure.
// BFFM_ENABLEOK, sent by the caller's callback, sets OK from whether lParam is nonzero.
LRESULT BrowserProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto it = Browsers().find(hwnd);
    if (it == Browsers().end())
        return DefWindowProcA(hwnd, message, wParam, lParam);
    Browser& b = *it->second;
    if (message == BFFM_ENABLEOK) {
        if (QPushButton* ok = OkButton(b.dialog))
            ok->setEnabled(lParam != 0);
        return 0;
    }
    if (message == kSelectionChanged) {
        // OK is for folders; the callback may take it away again.
        if (QPushButton* ok = OkButton(b.dialog))
            ok->setEnabled(QFileInfo(QFile::decodeName(QByteArray::fromStdString(b.pending))).isDir());
        // OK has already followed the selection by this point, so it is right even without a
        // callback. A callback running afterwards can still override it with BFFM_ENABLEOK.
        if (!b.info->lpfn)
            return 0;
        // The callback gets a temporary list for the new selection through an lParam token. Both
        // the token and the list are released as soon as it returns.
        LPITEMIDLIST list = MakeList(SystemNameToCp932(b.pending));
        const LPARAM token = PointerToLParam(list);
        b.info->lpfn(hwnd, BFFM_SELCHANGED, token, b.info->lParam);
        ReleasePointerLParam(token);
        CoTaskMemFree(list);
        return 0;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

void EnsureBrowserClass()
{
    static bool registered = false;
    if (registered)
        return;
    // Set before registering, so a failed RegisterClassExA is never tried again.
    registered = true;
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = BrowserProc;
    wc.lpszClassName = "VeskFolderBrowser";
    RegisterClassExA(&wc);
}

} // namespace

void SetShellOpenHookForTesting(std::function<bool(const std::string&)> hook)
{
    g_openHook = std::move(hook);
}

void SetFolderBrowserHookForTesting(std::function<void(FolderBrowserScript&)> hook)
{
    g_browserHook = std::move(hook);
}

// Only two forms open anything. One is "explorer.exe" with an existing folder as parameters, which
// opens the folder's canonical path. The other is an http(s) address as the file. Everything else,
// a null file included, gets kRefused; the verb, the directory and the show flag are ignored.
HINSTANCE ShellExecuteA(HWND, const char*, const char* file, const char* parameters, const char*, int)
{
    const std::string target = file ? file : "";
    if (lstrcmpiA(target.c_str(), "explorer.exe") == 0) {
        if (!parameters || FileGetKind(parameters) != FilePathKind::Folder)
            return reinterpret_cast<HINSTANCE>(kRefused);
        return reinterpret_cast<HINSTANCE>(Open(FileCanonicalPath(parameters), true) ? kOpened : kRefused);
    }
    if (IsWebAddress(target))
        return reinterpret_cast<HINSTANCE>(Open(target, false) ? kOpened : kRefused);
    return reinterpret_cast<HINSTANCE>(kRefused);
}

// Selection changes reach the caller's callback as messages queued to a hidden popup window. They
// are dispatched from the modal loop, not from inside Qt's signal.
LPITEMIDLIST SHBrowseForFolderA(BROWSEINFOA* info)
{
    if (!info || !EnsureQtApplication())
        return nullptr;
    EnsureBrowserClass();
    HWND hwnd = CreateWindowExA(0, "VeskFolderBrowser", "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    if (!hwnd)
        return nullptr;
    Browser browser;
    browser.info = info;
    browser.dialog = new QFileDialog(nullptr, QString::fromStdString(Cp932ToShownUtf8(info->lpszTitle ? info->lpszTitle : "")));
    QFileDialog* dialog = browser.dialog;
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    dialog->setOption(QFileDialog::ShowDirsOnly, true);
    dialog->setFileMode(QFileDialog::Directory);
    platform_internal::PressNoButtonOnAltEnter(*dialog);
    Browsers()[hwnd] = &browser;
    // The pending path holds the path's system bytes, and the message is queued as posted, not as
    // input.
    QObject::connect(dialog, &QFileDialog::currentChanged, [hwnd, &browser](const QString& path) {
        browser.pending = QFile::encodeName(path).toStdString();
        platform_internal::QueueFromQt(hwnd, kSelectionChanged, 0, 0, false);
    });
    QObject::connect(dialog, &QFileDialog::finished, [&browser](int result) {
        browser.done = true;
        browser.accepted = result == QDialog::Accepted;
    });
    // Above the owner, which is usually disabled while the browser runs.
    if (info->hwndOwner && IsWindow(info->hwndOwner)) {
        // Both sides need native windows before the dialog can be made transient for the owner's
        // top-level window.
        dialog->winId();
        QWidget* owner = platform_internal::WidgetOf(info->hwndOwner);
        owner->window()->winId();
        if (QWindow* window = dialog->windowHandle())
            window->setTransientParent(owner->window()->windowHandle());
    }
    dialog->show();
    if (info->lpfn)
        info->lpfn(hwnd, BFFM_INITIALIZED, 0, info->lParam);
    if (g_browserHook) {
        FolderBrowserScript script;
        // The script's selection is reported as the user's would be (the
        // dialog's own view fills in the background), and its message runs
        // now, as the next dispatch would run it.
        script.select = [dialog, hwnd, &browser](const std::string& path) {
            dialog->setDirectory(QFile::decodeName(QByteArray::fromStdString(path)));
            browser.pending = path;
            browser.scripted = true;
            platform_internal::QueueFromQt(hwnd, kSelectionChanged, 0, 0, false);
            platform_internal::DispatchQueuedMessages();
        };
        script.okEnabled = [dialog] {
            QPushButton* ok = OkButton(dialog);
            return ok && ok->isEnabled();
        };
        script.accept = [dialog] { static_cast<QDialog*>(dialog)->done(QDialog::Accepted); };
        script.reject = [dialog] { static_cast<QDialog*>(dialog)->done(QDialog::Rejected); };
        g_browserHook(script);
    }
    // Runs until the dialog's finished signal sets done, whether that came from the user or from
    // the script.
    RunModalLoop([&browser] { return browser.done; });
    LPITEMIDLIST result = nullptr;
    if (browser.accepted) {
        const std::string chosen =
            browser.scripted ? browser.pending : QFile::encodeName(dialog->selectedFiles().value(0)).toStdString();
        // The folder comes back byte for byte (see Cp932.h); the browser's
        // own view gives names that are not UTF-8 as Qt shows them.
        const std::string cp932 = SystemNameToCp932(chosen);
        result = MakeList(cp932);
        if (info->pszDisplayName) {
            // The display name is the part after the last separator, or the whole path when there
            // is none.
            const size_t slash = GamePathLastSeparator(cp932);
            std::string name = slash == std::string::npos ? cp932 : cp932.substr(slash + 1);
            // Any name the system takes fits; anything else is cut on a
            // character's boundary.
            while (name.size() > kEngineNameBufferSize - 1) {
                name.pop_back();
                if (GamePathEndsInLoneLeadByte(name))
                    name.pop_back();
            }
            std::memcpy(info->pszDisplayName, name.c_str(), name.size() + 1);
        }
    }
    // The map entry and the window go first, so no queued message can reach a deleted dialog.
    Browsers().erase(hwnd);
    DestroyWindow(hwnd);
    delete dialog;
    return result;
}

BOOL SHGetPathFromIDListA(LPITEMIDLIST list, char* path)
{
    if (!list || !path)
        return FALSE;
    const char* text = reinterpret_cast<const char*>(list);
    const size_t n = std::strlen(text);
    // A path of kEnginePathBufferSize bytes or more is not copied: the caller gets an empty string
    // and FALSE.
    if (n >= kEnginePathBufferSize) {
        path[0] = '\0';
        return FALSE;
    }
    std::memcpy(path, text, n + 1);
    return TRUE;
}

void CoTaskMemFree(void* memory)
{
    // Frees the lists made by MakeList, which come from malloc.
    std::free(memory);
}
