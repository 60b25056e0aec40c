// Copy-data endpoints: a window opens one, the sender's bytes arrive as one
// WM_COPYDATA whose record lives while it is dispatched; the limit, a
// second holder of the name, the socket's mode and its removal.
#include "platform/CopyData.h"

#include <gtest/gtest.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

#include "TempFolder.h"
#include "platform/Platform.h"
#include "platform/Window.h"
#include "tests/support/WaitFor.h"

namespace {

std::vector<std::string> g_received;

LRESULT CopyDataProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_COPYDATA) {
        const auto* record = static_cast<const COPYDATASTRUCT*>(PointerFromLParam(lParam));
        g_received.push_back(record ? std::string(static_cast<const char*>(record->lpData), record->cbData)
                                    : std::string("<no record>"));
        return 0;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

class CopyDataTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!PlatformHasDisplay())
            GTEST_SKIP() << "no display and no offscreen Qt platform";
        static bool registered = false;
        if (!registered) {
            WNDCLASSEXA wc{};
            wc.cbSize = sizeof wc;
            wc.lpfnWndProc = CopyDataProc;
            wc.lpszClassName = "CopyDataTestClass";
            ASSERT_NE(RegisterClassExA(&wc), 0);
            registered = true;
        }
        hwnd = CreateWindowExA(0, "CopyDataTestClass", "copy", 0, 0, 0, 100, 100, nullptr, nullptr, nullptr,
                               nullptr);
        ASSERT_NE(hwnd, nullptr);
        g_received.clear();
        // The endpoints live in the lock's private folder: one of this
        // test's own (the machine may have none).
        const char* old = std::getenv("XDG_RUNTIME_DIR");
        hadRuntime = old != nullptr;
        oldRuntime = old ? old : "";
        setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
        name = "VeskCopyDataTest" + std::to_string(getpid());
    }

    void TearDown() override
    {
        if (hwnd != nullptr) {
            CloseCopyDataEndpoint(hwnd);
            DestroyWindow(hwnd);
        }
        if (hadRuntime)
            setenv("XDG_RUNTIME_DIR", oldRuntime.c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
    }

    // Takes messages for a while, dispatching them.
    void Pump(int passes = 50)
    {
        MSG m;
        for (int i = 0; i < passes; ++i) {
            while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageA(&m);
            usleep(1000);
        }
    }

    // Takes messages until the window has received count messages.
    ::testing::AssertionResult Received(size_t count)
    {
        return WaitFor(std::to_string(count) + " messages received", std::chrono::seconds(10),
                       [count] { return g_received.size() >= count; }, [this] { Pump(1); });
    }

    HWND hwnd = nullptr;
    std::string name;
    TempFolder runtime;
    bool hadRuntime = false;
    std::string oldRuntime;
};

TEST_F(CopyDataTest, BytesArriveAsOneMessagePerConnection)
{
    ASSERT_TRUE(OpenCopyDataEndpoint(hwnd, name.c_str()));
    const std::string path = CopyDataEndpointPath(name.c_str());
    struct stat st;
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    const std::string first("first\0with a zero", 17);
    std::string big(kCopyDataMaxBytes, 'x');
    EXPECT_EQ(SendCopyData(name.c_str(), first.data(), first.size()), 0);
    EXPECT_TRUE(Received(1));
    EXPECT_EQ(SendCopyData(name.c_str(), "second", 6), 0);
    EXPECT_TRUE(Received(2));
    ASSERT_EQ(g_received.size(), 2u);
    EXPECT_EQ(g_received[0], first);
    EXPECT_EQ(g_received[1], "second");

    // Over the limit the sender refuses; an empty message brings nothing.
    big.push_back('y');
    EXPECT_EQ(SendCopyData(name.c_str(), big.data(), big.size()), 1);
    EXPECT_EQ(SendCopyData(name.c_str(), "", 0), 0);
    Pump();
    EXPECT_EQ(g_received.size(), 2u);
}

TEST_F(CopyDataTest, ReceiverDropsMoreThanTheLimit)
{
    ASSERT_TRUE(OpenCopyDataEndpoint(hwnd, name.c_str()));
    // A sender that ignores the limit: written by hand.
    const std::string path = CopyDataEndpointPath(name.c_str());
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const std::string chunk(64 * 1024, 'z');
    size_t sent = 0;
    // Nonblocking so that the receiver's close does not leave the writer
    // waiting; the receiver reads while the test pumps.
    while (sent <= kCopyDataMaxBytes) {
        const ssize_t n = send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0)
            sent += size_t(n);
        else if (errno == EAGAIN)
            Pump(1);
        else
            break;
    }
    close(fd);
    Pump();
    EXPECT_TRUE(g_received.empty());
    EXPECT_EQ(SendCopyData(name.c_str(), "after", 5), 0);
    EXPECT_TRUE(Received(1));
    EXPECT_EQ(g_received, std::vector<std::string>{"after"});
}

TEST_F(CopyDataTest, OneHolderPerNameAndNothingLeftAfterClose)
{
    EXPECT_EQ(SendCopyData(name.c_str(), "x", 1), 1);  // nobody listens
    ASSERT_TRUE(OpenCopyDataEndpoint(hwnd, name.c_str()));
    EXPECT_FALSE(OpenCopyDataEndpoint(hwnd, name.c_str()));
    EXPECT_FALSE(OpenCopyDataEndpoint(nullptr, (name + "b").c_str()));
    CloseCopyDataEndpoint(hwnd);
    struct stat st;
    EXPECT_NE(lstat(CopyDataEndpointPath(name.c_str()).c_str(), &st), 0);
    EXPECT_EQ(SendCopyData(name.c_str(), "x", 1), 1);

    // A socket left behind by a program that ended is taken over.
    const std::string path = CopyDataEndpointPath(name.c_str());
    const int stale = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    ASSERT_EQ(bind(stale, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    close(stale);
    EXPECT_TRUE(OpenCopyDataEndpoint(hwnd, name.c_str()));
}

}  // namespace
