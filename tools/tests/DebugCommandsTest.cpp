// vesk-data debug send: the command line, the refusals, and the bytes
// arriving unchanged at a window's endpoint (standard input and a file).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/CopyData.h"
#include "platform/Files.h"
#include "platform/Platform.h"
#include "platform/Timer.h"
#include "platform/Window.h"
#include "tests/support/WaitFor.h"
#include "tools/vesk-data/DataTool.h"

namespace fs = std::filesystem;

namespace {

// Holds the exit status and whatever the tool wrote to standard error; standard output is dropped.
struct ToolResult {
    int status;
    std::string err;
};

// Runs the tool in this process rather than as a child, with `input` as its standard input; the
// empty default means a "-" source reads no bytes.
ToolResult Tool(const std::vector<std::string>& args, const std::string& input = "")
{
    std::istringstream in(input);
    std::ostringstream out, err;
    const int status = RunDataTool(args, in, out, err);
    return {status, err.str()};
}

// Each payload received by the window, in the order the messages were dispatched; SetUp clears it
// so no test sees another's data.
std::vector<std::string> g_received;

// Copies each WM_COPYDATA payload by its byte count cbData rather than as a C string, so zero
// bytes and CR LF come through intact; all other messages go to the default procedure.
LRESULT Receiver(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_COPYDATA) {
        const auto* record = static_cast<const COPYDATASTRUCT*>(PointerFromLParam(lParam));
        if (record != nullptr)
            g_received.emplace_back(static_cast<const char*>(record->lpData), record->cbData);
        return 0;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

class DebugCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The temporary folder becomes XDG_RUNTIME_DIR, so the endpoint lives there and nothing
        // else on the machine can answer; the previous value is kept for TearDown.
        folder = fs::path(FileMakeTempFolder());
        ASSERT_FALSE(folder.empty());
        const char* old = std::getenv("XDG_RUNTIME_DIR");
        hadRuntime = old != nullptr;
        oldRuntime = old ? old : "";
        // A private folder of this test's own for the endpoint.
        setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
        g_received.clear();
    }
    void TearDown() override
    {
        // The endpoint is closed before its window is destroyed; hwnd stays null in tests that
        // never open a window.
        if (hwnd != nullptr) {
            CloseCopyDataEndpoint(hwnd);
            DestroyWindow(hwnd);
        }
        // Puts back the runtime folder the process had, or removes the variable if there was none.
        if (hadRuntime)
            setenv("XDG_RUNTIME_DIR", oldRuntime.c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
        fs::remove_all(folder);
    }

    std::string WriteFile(const std::string& name, const std::string& bytes)
    {
        const fs::path path = folder / name;
        // Binary mode, so the file holds exactly the given bytes with no line-ending changes.
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }

    fs::path folder;
    bool hadRuntime = false;
    std::string oldRuntime;
    HWND hwnd = nullptr;
};

TEST_F(DebugCommandsTest, RefusesBadCommandLinesAndMissingEndpoints)
{
    // Command-line mistakes (no subcommand, no source, an empty name, an unknown verb) give 2;
    // failures at run time give 1.
    EXPECT_EQ(Tool({"debug"}).status, 2);
    EXPECT_EQ(Tool({"debug", "send", "X"}).status, 2);
    EXPECT_EQ(Tool({"debug", "send", "", "-"}).status, 2);
    EXPECT_EQ(Tool({"debug", "post", "X", "-"}).status, 2);
    const ToolResult none = Tool({"debug", "send", "VeskNobodyListens", "-"}, "data");
    EXPECT_EQ(none.status, 1);
    EXPECT_NE(none.err.find("no endpoint answers"), std::string::npos);
    EXPECT_EQ(Tool({"debug", "send", "X", (folder / "missing").string()}).status, 1);
    // One byte over kCopyDataMaxBytes; the error text shows the size refusal is reported even
    // though no endpoint named X exists.
    const std::string big = WriteFile("big", std::string(kCopyDataMaxBytes + 1, 'b'));
    const ToolResult over = Tool({"debug", "send", "X", big});
    EXPECT_EQ(over.status, 1);
    EXPECT_NE(over.err.find("over 1 MiB"), std::string::npos);
}

TEST_F(DebugCommandsTest, SendsTheBytesUnchanged)
{
    if (!PlatformHasDisplay())
        GTEST_SKIP() << "no display and no offscreen Qt platform";
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = Receiver;
    wc.lpszClassName = "DebugCommandsTestClass";
    RegisterClassExA(&wc);
    hwnd = CreateWindowExA(0, "DebugCommandsTestClass", "t", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(hwnd, nullptr);
    // The name the send commands below must use to reach this window.
    ASSERT_TRUE(OpenCopyDataEndpoint(hwnd, "VeskToolTest"));

    // The length 13 is explicit so the zero byte and "tail" after it stay in the string: 4 + 2 + 2
    // + 1 + 4.
    const std::string bytes("line\r\n\x83\x65\x00tail", 13);
    EXPECT_EQ(Tool({"debug", "send", "VeskToolTest", "-"}, bytes).status, 0);
    EXPECT_EQ(Tool({"debug", "send", "VeskToolTest", WriteFile("small", "abc")}).status, 0);
    // Waits up to 10 ms for input, then dispatches everything queued, so Receiver runs on this
    // thread.
    const auto takeMessages = [] {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&m);
    };
    EXPECT_TRUE(WaitFor("both sends at the window", std::chrono::seconds(10),
                        [] { return g_received.size() >= 2; }, takeMessages));
    // Exactly two payloads, in the order they were sent.
    ASSERT_EQ(g_received.size(), 2u);
    EXPECT_EQ(g_received[0], bytes);
    EXPECT_EQ(g_received[1], "abc");
}

}  // namespace
