// The shell calls: what ShellExecuteA opens and refuses, the folder browser
// with its callback (run by a script in place of the user), and the
// version the layer reports.
#include "platform/Shell.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "platform/Cp932.h"
#include "platform/Platform.h"
#include "platform/Version.h"
#include "platform/Window.h"
#include "platform/tests/TempFolder.h"

namespace {

// ShellExecuteA reports success with a value above 32; values of 32 or below are error codes, so
// this turns the result into opened or refused.
bool Opened(HINSTANCE result)
{
    return reinterpret_cast<uintptr_t>(result) > 32;
}

TEST(Shell, OpensOnlyExistingFoldersInTheFileManagerAndWebAddresses)
{
    TempFolder folder;
    folder.Write("file.txt", "x");
    std::vector<std::string> opened;
    // The hook records each target the layer would open and returns true, so nothing is launched.
    // The count of recorded targets shows whether a call got past the layer's checks.
    SetShellOpenHookForTesting([&](const std::string& target) {
        opened.push_back(target);
        return true;
    });
    const std::string dir = folder.path().string();
    const std::string file = folder.File("file.txt");
    struct Case
    {
        const char* name;
        const char* file;
        const char* parameters;
        bool opens;
    };
    const Case cases[] = {
        {"folder", "explorer.exe", dir.c_str(), true},
        {"folder, any case", "EXPLORER.EXE", dir.c_str(), true},
        {"missing folder", "explorer.exe", "/no/such/folder", false},
        {"a file", "explorer.exe", file.c_str(), false},
        {"no parameters", "explorer.exe", nullptr, false},
        {"https", "https://example.com/product/", nullptr, true},
        {"http", "http://example.com/", nullptr, true},
        {"space in address", "http://example.com/a b", nullptr, false},
        {"local file address", "file:///etc/passwd", nullptr, false},
        {"another program", "cmd.exe", "/c del", false},
        {"a file to run", file.c_str(), nullptr, false},
        {"nothing", nullptr, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        opened.clear();
        EXPECT_EQ(Opened(ShellExecuteA(nullptr, nullptr, c.file, c.parameters, "", SW_SHOWNORMAL)), c.opens);
        // A refused call must never reach the hook, and an accepted one must reach it exactly
        // once.
        EXPECT_EQ(opened.size(), c.opens ? 1u : 0u);
    }
    opened.clear();
    // The folder path given as the parameter must reach the hook unchanged.
    ShellExecuteA(nullptr, nullptr, "explorer.exe", dir.c_str(), "", SW_SHOWNORMAL);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], dir);
    // Clearing the hook matters because the lambda captures this test's locals by reference.
    SetShellOpenHookForTesting({});
}

// State shared with BrowseCallback through the lParam field of BROWSEINFOA. It counts
// BFFM_INITIALIZED messages and keeps every path reported by BFFM_SELCHANGED, in order.
struct Callback
{
    std::vector<std::string> selections;
    int initialised = 0;
};

// Recovers the Callback from the data token and answers 0 to every message. When the selected path
// contains "bad", it sends BFFM_ENABLEOK with 0, which disables OK for that selection.
int BrowseCallback(HWND browser, UINT message, LPARAM lParam, LPARAM data)
{
    auto* seen = static_cast<Callback*>(PointerFromLParam(data));
    if (message == BFFM_INITIALIZED)
        ++seen->initialised;
    if (message == BFFM_SELCHANGED) {
        // Zeroed so a failed conversion pushes an empty string.
        char path[MAX_PATH] = {};
        SHGetPathFromIDListA(static_cast<LPITEMIDLIST>(PointerFromLParam(lParam)), path);
        seen->selections.push_back(path);
        if (std::string(path).find("bad") != std::string::npos)
            SendMessageA(browser, BFFM_ENABLEOK, 0, 0);
    }
    return 0;
}

TEST(Shell, FolderBrowserReportsSelectionsAndTheCallbackCanRefuseOk)
{
    if (!PlatformHasDisplay())
        GTEST_SKIP() << "no display and no offscreen Qt platform";
    TempFolder folder;
    const std::string good = folder.File("good");
    const std::string bad = folder.File("bad");
    std::filesystem::create_directory(good);
    std::filesystem::create_directory(bad);
    Callback seen;
    // The token is released with ReleasePointerLParam at the end of the test, after the last
    // browser call that could pass it back.
    const LPARAM token = PointerToLParam(&seen);
    char name[MAX_PATH] = {};
    // The A functions take code-page text, so the UTF-8 title is converted to CP932 first.
    const std::string title = Utf8ToCp932("セーブデータを保存するフォルダを指定してください。");
    // name receives the display name of the chosen folder, which is expected to be "good".
    BROWSEINFOA info{nullptr, nullptr, name, title.c_str(),
                     BIF_RETURNONLYFSDIRS | BIF_DONTGOBELOWDOMAIN | BIF_EDITBOX | BIF_NEWDIALOGSTYLE,
                     BrowseCallback, token, 0};
    bool okForBad = true;
    bool okForGood = false;
    // The script acts as the user: it selects bad, then good, and reads the OK state after each
    // before accepting. The callback never re-enables OK, so OK being enabled for good means each
    // new selection starts with OK enabled.
    SetFolderBrowserHookForTesting([&](FolderBrowserScript& script) {
        script.select(bad);
        okForBad = script.okEnabled();
        script.select(good);
        okForGood = script.okEnabled();
        script.accept();
    });
    LPITEMIDLIST chosen = SHBrowseForFolderA(&info);
    EXPECT_EQ(seen.initialised, 1);
    EXPECT_FALSE(okForBad);
    EXPECT_TRUE(okForGood);
    // At least two, because the browser may report selection changes besides the two scripted
    // ones. The last one must be good.
    ASSERT_GE(seen.selections.size(), 2u);
    EXPECT_EQ(seen.selections.back(), good);
    ASSERT_NE(chosen, nullptr);
    char path[MAX_PATH] = {};
    EXPECT_TRUE(SHGetPathFromIDListA(chosen, path));
    EXPECT_EQ(std::string(path), good);
    EXPECT_EQ(std::string(name), "good");
    // The returned item list belongs to the caller and is freed here.
    CoTaskMemFree(chosen);

    // A rejected dialog makes SHBrowseForFolderA return null.
    SetFolderBrowserHookForTesting([](FolderBrowserScript& script) { script.reject(); });
    EXPECT_EQ(SHBrowseForFolderA(&info), nullptr) << "cancelled";
    SetFolderBrowserHookForTesting({});
    ReleasePointerLParam(token);
}

TEST(Version, AnswersAsWindowsNt10)
{
    OSVERSIONINFOA info{};
    // With dwOSVersionInfoSize left at zero, the call must fail.
    EXPECT_FALSE(GetVersionExA(&info)) << "the size must be given";
    info.dwOSVersionInfoSize = sizeof info;
    ASSERT_TRUE(GetVersionExA(&info));
    EXPECT_EQ(info.dwPlatformId, VER_PLATFORM_WIN32_NT);
    EXPECT_EQ(info.dwMajorVersion, 10u);
    EXPECT_EQ(info.dwMinorVersion, 0u);
}

} // namespace
