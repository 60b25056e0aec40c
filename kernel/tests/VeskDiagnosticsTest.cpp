// Log channels (exact file bytes), debug print, error boxes and the fatal
// error's exit.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "kernel/VeskDiagnostics.h"
#include "kernel/VeskGlobals.h"
#include "kernel/tests/DebugOutputCapture.h"
#include "platform/MessageBox.h"

namespace fs = std::filesystem;

namespace {

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A temporary log folder, installed as the log path for the test.
class Logs : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = fs::temp_directory_path() /
                 ("vesk-kernel-logs-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
        s_folder = folder;
        SetLogPathResolver([](const char* name) { return (s_folder / name).string(); });
    }
    void TearDown() override
    {
        SetLogPathResolver(nullptr);
        fs::remove_all(folder);
    }

    static inline fs::path s_folder;
    fs::path folder;
};

TEST_F(Logs, WritesShiftJisLinesWithCrLfAndNothingElse)
{
    LogFile channel("device.log", false);
    EXPECT_FALSE(fs::exists(folder / "device.log")); // nothing before the first line
    WriteLog(channel, "・Direct3D9 初期化 %08X", 0x8876086Cu);
    // Flushed at once: readable while the channel is open.
    EXPECT_EQ(ReadFile(folder / "device.log"), "・Direct3D9 初期化 8876086C\r\n");
    WriteLog(channel, "%s", "");
    WriteLog(channel, "a\nb\rc");
    // Expected bytes: the text as formatted (Shift-JIS, from the literals
    // above), each line closed by CR LF.
    EXPECT_EQ(ReadFile(folder / "device.log"), "・Direct3D9 初期化 8876086C\r\n\r\na\nb\rc\r\n");
    EXPECT_EQ(std::string("・").size(), 2u); // the literal is Shift-JIS
}

TEST_F(Logs, FirstLineOfARunTruncatesTheOldFile)
{
    {
        std::ofstream old(folder / "system.log", std::ios::binary);
        old << "left from the last run\r\n";
    }
    LogFile channel("system.log", false);
    WriteLog(channel, "○成功");
    WriteLog(channel, "×失敗 %08X", 0x80004005u);
    EXPECT_EQ(ReadFile(folder / "system.log"), "○成功\r\n×失敗 80004005\r\n");
}

// A link or a second name at a log's name (in the state folder, where
// another program or account may have put it) is replaced by the log,
// never written through: the file it leads to keeps its bytes and its
// permissions, and nothing is made behind a link that leads nowhere.
TEST_F(Logs, ALinkOrASecondNameAtTheLogsNameIsReplacedNotWrittenThrough)
{
    const fs::perms privateFile = fs::perms::owner_read | fs::perms::owner_write;
    const struct {
        const char* name;
        std::function<void(const fs::path& at, const fs::path& diary)> plant;
        bool diaryThere;
    } cases[] = {
        {"a link to a private file of the player's",
         [](const fs::path& at, const fs::path& diary) { fs::create_symlink(diary, at); }, true},
        {"a second name of a private file of the player's",
         [](const fs::path& at, const fs::path& diary) { fs::create_hard_link(diary, at); }, true},
        {"a link that leads nowhere", [](const fs::path& at, const fs::path& diary) { fs::create_symlink(diary, at); },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path at = folder / "system.log";
        const fs::path diary = folder / "diary";
        fs::remove(at);
        fs::remove(diary);
        if (c.diaryThere) {
            std::ofstream(diary, std::ios::binary) << "the player's diary";
            fs::permissions(diary, privateFile);
        }
        c.plant(at, diary);
        {
            LogFile channel("system.log", false);
            WriteLog(channel, "○成功");
        }
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(at))) << "the log is no file of its own";
        EXPECT_EQ(fs::hard_link_count(at), 1u);
        EXPECT_EQ(ReadFile(at), "○成功\r\n");
        if (c.diaryThere) {
            EXPECT_EQ(ReadFile(diary), "the player's diary") << "the log went into the player's file";
            EXPECT_EQ(fs::status(diary).permissions(), privateFile);
        } else {
            EXPECT_FALSE(fs::exists(diary)) << "a file was made behind the link";
        }
    }
}

TEST_F(Logs, AChannelThatWritesNothingCreatesNoFile)
{
    {
        std::ofstream old(folder / "system.log", std::ios::binary);
        old << "kept";
    }
    {
        LogFile channel("system.log", false);
        channel.enabled = false;
        WriteLog(channel, "dropped");
    }
    EXPECT_EQ(ReadFile(folder / "system.log"), "kept");
}

// The log folder comes as a game path: Shift-JIS names with '\\' between
// them. The file lands in the folder of the same (UTF-8) name on disk, and
// no file named after the whole Windows-shaped path appears beside it.
TEST_F(Logs, AGamePathInShiftJisWithBackslashesLandsInItsFolder)
{
    fs::create_directories(folder / u8"Ondrel Soft" / u8"体験版");
    SetLogPathResolver([](const char* name) {
        return s_folder.string() + "\\Ondrel Soft\\体験版\\" + name;
    });
    {
        LogFile channel("device.log", false);
        WriteLog(channel, "line");
    }
    EXPECT_EQ(ReadFile(folder / u8"Ondrel Soft" / u8"体験版" / "device.log"), "line\r\n");
    int entries = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        (void)entry;
        ++entries;
    }
    EXPECT_EQ(entries, 1); // only "Ondrel Soft"
}

TEST_F(Logs, AFailedOpenCostsOneLineAndIsRetried)
{
    LogFile channel("late.log", false);
    fs::create_directories(folder / "late.log"); // a folder in the file's place
    WriteLog(channel, "lost");
    fs::remove(folder / "late.log");
    WriteLog(channel, "kept");
    EXPECT_EQ(ReadFile(folder / "late.log"), "kept\r\n");
}

TEST_F(Logs, WithoutALogFolderTheFileGoesToTheCurrentDirectory)
{
    SetLogPathResolver(nullptr);
    const fs::path previous = fs::current_path();
    fs::current_path(folder);
    {
        LogFile channel("bare.log", false);
        WriteLog(channel, "here");
    }
    fs::current_path(previous);
    EXPECT_EQ(ReadFile(folder / "bare.log"), "here\r\n");
}

TEST_F(Logs, EchoSendsTheTextWithoutLineEnd)
{
    LogFile channel("echo.log", true);
    const std::string out = CaptureDebugOutput([&] { WriteLog(channel, "echo %d", 7); });
    EXPECT_EQ(out, "echo 7");
}

TEST(Globals, ChannelsAndReporterStartAsTheProgramNeedsThem)
{
    EXPECT_EQ(SystemLog.fileName, "system.log");
    EXPECT_EQ(DeviceLog.fileName, "device.log");
    EXPECT_FALSE(SystemLog.echo);
    EXPECT_TRUE(SystemLog.enabled);
    EXPECT_EQ(GlobalErrorReporter.caption, "エラー");
    EXPECT_TRUE(GlobalErrorReporter.enabled);
    EXPECT_EQ(HeroGivenName, "");
    EXPECT_EQ(HeroFamilyName, "");
    EXPECT_TRUE(ConfigPageMap.empty());
}

TEST(DebugPrint, SendsTheTextAndALineBreakOnlyWhenFlagged)
{
    bool flag = false;
    EXPECT_EQ(CaptureDebugOutput([&] { DebugPrint(flag, "%s", "x"); }), "");
    flag = true;
    EXPECT_EQ(CaptureDebugOutput([&] { DebugPrint(flag, "value %d", 3); }), "value 3\n");
}

struct Box {
    HWND owner;
    std::string text;
    std::string caption;
    UINT type;
};

TEST(ReportError, ShowsTheFormattedTextUnderTheReportersCaption)
{
    std::vector<Box> boxes;
    SetMessageBoxHookForTesting([&](HWND owner, const std::string& text, const std::string& caption, UINT type) {
        boxes.push_back({owner, text, caption, type});
        return IDOK;
    });
    ReportError(GlobalErrorReporter, "VeskCDBNode::Load データエラー(%d)", 0);
    ErrorReporter disabled{false, "x"};
    ReportError(disabled, "never");
    SetMessageBoxHookForTesting(nullptr);

    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].owner, nullptr); // no engine window published
    EXPECT_EQ(boxes[0].text, "VeskCDBNode::Load データエラー(0)");
    EXPECT_EQ(boxes[0].caption, "エラー");
    EXPECT_EQ(boxes[0].type, UINT(MB_OK));
}

TEST(ReportError, LongTextsAreNotCut)
{
    std::string seen;
    SetMessageBoxHookForTesting([&](HWND, const std::string& text, const std::string&, UINT) {
        seen = text;
        return IDOK;
    });
    const std::string longText(5000, 'x');
    ReportError(GlobalErrorReporter, "%s!", longText.c_str());
    SetMessageBoxHookForTesting(nullptr);
    EXPECT_EQ(seen, longText + "!");
}

TEST(FatalErrorDeathTest, ShowsTwoBoxesAndExitsWithMinusOne)
{
    // Answered headless (VESK_HEADLESS_ANSWER=default); the layer writes each
    // box as "caption: text" in UTF-8 to standard error.
    const std::string expected = std::string(reinterpret_cast<const char*>(u8"システムエラー: 必要インターフェイスの取得に失敗しました\\(2\\)")) +
                                 "(.|\n)*" +
                                 reinterpret_cast<const char*>(u8"システムエラー: システムを終了します");
    EXPECT_EXIT(FatalError("必要インターフェイスの取得に失敗しました(%d)", 2), ::testing::ExitedWithCode(255),
                expected);
}

} // namespace
