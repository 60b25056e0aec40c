// The settings file's accessor: values read and written by key, and the
// whole settings kept when their file goes away or cannot be made yet. The
// expected files are the settings' bytes with the written lines changed as
// the profile functions change them (their own tests pin that down).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <string>

#include "kernel/VeskApp.h"
#include "kernel/VeskDiagnostics.h"
#include "kernel/VeskGlobals.h"
#include "platform/Cp932.h"
#include "platform/Files.h"
#include "platform/Profile.h"
#include "platform/tests/BytesRead.h"
#include "platform/tests/ProfileSizeLimit.h"
#include "platform/tests/ReadOnlyFolder.h"

namespace {

const std::string kSettings = "; The title's settings.\r\n[setting]\r\nscreen=window\r\npos=10,20\r\n"
                              "[archive]\r\nadd=add01.qvd\r\n[config]\r\nsavedest=\r\n";

class ConfigInfoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "vesk-configinfo-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_folder = pattern;
    }
    void TearDown() override
    {
        std::error_code ec;
        std::filesystem::remove_all(m_folder, ec);
    }
    std::string Path(const std::string& name) const { return (m_folder / name).string(); }
    void Write(const std::string& name, const std::string& bytes) const
    {
        std::filesystem::create_directories((m_folder / name).parent_path());
        std::ofstream(m_folder / name, std::ios::binary) << bytes;
    }
    std::string Read(const std::string& name) const
    {
        std::ifstream in(m_folder / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    std::filesystem::path m_folder;
    static inline std::filesystem::path s_logs;
};

// The folder of the settings removed while the program runs: the values
// are still read, and the next write makes the folder and the whole file
// again, not a file of that one key.
TEST_F(ConfigInfoTest, AFileRemovedWithItsFolderIsWrittenAgainWhole)
{
    Write("user/title/config.cfg", kSettings);
    const ConfigInfo settings(Path("user/title/config.cfg"));
    std::filesystem::remove_all(m_folder / "user");
    EXPECT_EQ(settings.ReadValue("archive/add"), "add01.qvd");
    settings.WriteValue("setting/pos", "30,40");
    settings.WriteValue("setting/screen", "full32");
    EXPECT_EQ(Read("user/title/config.cfg"),
              "; The title's settings.\r\n[setting]\r\nscreen=full32\r\npos=30,40\r\n"
              "[archive]\r\nadd=add01.qvd\r\n[config]\r\nsavedest=\r\n");
}

// While the file is there, a write changes its key only: what was written
// into it by hand since it was first read stays, and is what the file is
// made of again should it go afterwards.
TEST_F(ConfigInfoTest, AFileThereKeepsWhatWasWrittenIntoItMeanwhile)
{
    Write("config.cfg", kSettings);
    const ConfigInfo settings(Path("config.cfg"));
    Write("config.cfg", kSettings + "[mark]\r\nkept=1\r\n");
    EXPECT_EQ(settings.ReadValue("mark/kept"), "1");
    settings.WriteValue("config/savedest", "<mygame>");
    const std::string edited = "; The title's settings.\r\n[setting]\r\nscreen=window\r\npos=10,20\r\n"
                               "[archive]\r\nadd=add01.qvd\r\n[config]\r\nsavedest=<mygame>\r\n[mark]\r\nkept=1\r\n";
    EXPECT_EQ(Read("config.cfg"), edited);
    std::filesystem::remove(m_folder / "config.cfg");
    settings.WriteValue("setting/pos", "1,2");
    EXPECT_EQ(Read("config.cfg"),
              "; The title's settings.\r\n[setting]\r\nscreen=window\r\npos=1,2\r\n"
              "[archive]\r\nadd=add01.qvd\r\n[config]\r\nsavedest=<mygame>\r\n[mark]\r\nkept=1\r\n");
}

// A file emptied while the program runs (another program wrote it empty,
// an editor died before it wrote, or left only comments or the byte-order
// mark of a UTF-8 file) holds no section and no key, and counts as a
// missing one: the values are still read from the copy, and the next write
// makes the file whole again (the folder chosen, the seed's archives, the
// player's own keys), not a file of the keys written since. A file with a
// key in it, even one outside any section, is someone's and is taken as it
// stands.
TEST_F(ConfigInfoTest, AnEmptiedFileIsWrittenAgainWhole)
{
    const std::string whole = "; The title's settings.\r\n[setting]\r\nscreen=window\r\npos=30,40\r\n"
                              "[archive]\r\nadd=add01.qvd\r\n[config]\r\nsavedest=/home/p/saves\r\n"
                              "[mine]\r\nkept=1\r\n";
    const struct {
        const char* name;
        std::string bytes;
        std::string after; // the file after the write
    } cases[] = {
        {"no bytes", "", whole},
        {"blanks and line ends", " \r\n\t\n\n", whole},
        {"a lone comment", "; mine\n", whole},
        {"comments and blanks", "; mine\r\n\r\n;[setting]\r\n", whole},
        {"a byte-order mark alone", "\xEF\xBB\xBF", whole},
        {"a key outside any section", "mine=1\n", "mine=1\n\n[setting]\npos=30,40\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Write("config.cfg", "; The title's settings.\r\n[setting]\r\nscreen=window\r\npos=10,20\r\n"
                            "[archive]\r\nadd=add01.qvd\r\n[config]\r\nsavedest=/home/p/saves\r\n"
                            "[mine]\r\nkept=1\r\n");
        const ConfigInfo settings(Path("config.cfg"));
        Write("config.cfg", c.bytes);
        const bool empty = c.after == whole;
        EXPECT_EQ(settings.ReadValue("config/savedest"), empty ? "/home/p/saves" : "");
        EXPECT_EQ(settings.ReadValue("archive/add"), empty ? "add01.qvd" : "");
        EXPECT_TRUE(settings.WriteValue("setting/pos", "30,40"));
        EXPECT_EQ(Read("config.cfg"), c.after);
    }
}

// A write reports whether the file holds the value: not when the file's
// folder takes no file (read-only while the program runs), nor without a
// file at all; the file then stays as it was.
TEST_F(ConfigInfoTest, AWriteSaysWhetherTheFileHoldsTheValue)
{
    Write("ro/config.cfg", kSettings);
    const ConfigInfo settings(Path("ro/config.cfg"));
    EXPECT_TRUE(settings.WriteValue("config/savedest", "<mygame>"));
    EXPECT_TRUE(settings.WriteValue("config/savedest", "<mygame>")) << "unchanged, and held";
    {
        const ReadOnlyFolder readOnly(m_folder / "ro");
        if (!readOnly.holds())
            GTEST_SKIP() << "no folder can be made read-only here";
        const std::string before = Read("ro/config.cfg");
        EXPECT_FALSE(settings.WriteValue("config/savedest", "/home/p/saves"));
        EXPECT_EQ(Read("ro/config.cfg"), before);
    }
    EXPECT_FALSE(ConfigInfo().WriteValue("config/savedest", "<mygame>"));
}

// Settings read from a seed and bound for a place that cannot be made yet
// (a regular file where its folder should be): every value of the seed is
// read, writes change nothing on disk but are read back, and once the
// place can be made the first write makes the file as the whole seed with
// every value written in the run.
TEST_F(ConfigInfoTest, SettingsMovedToAPlaceNotYetUsableAreWrittenWholeOnceItIs)
{
    Write("config.org", kSettings);
    Write("blocked", "a file");
    ConfigInfo settings(Path("config.org"));
    settings.MoveTo(Path("blocked/title/config.cfg"));
    EXPECT_EQ(settings.ReadValue("archive/add"), "add01.qvd");
    settings.WriteValue("config/savedest", "<savedgame>");
    EXPECT_EQ(Read("blocked"), "a file");
    EXPECT_EQ(settings.ReadValue("config/savedest"), "<savedgame>");
    EXPECT_EQ(Read("config.org"), kSettings) << "the seed is never written";

    std::filesystem::remove(m_folder / "blocked");
    settings.WriteValue("setting/pos", "5,6");
    EXPECT_EQ(Read("blocked/title/config.cfg"),
              "; The title's settings.\r\n[setting]\r\nscreen=window\r\npos=5,6\r\n"
              "[archive]\r\nadd=add01.qvd\r\n[config]\r\nsavedest=<savedgame>\r\n");
    EXPECT_EQ(Read("config.org"), kSettings);
}

// With no place at all (no home folder known) the seed's values are read
// and writes go nowhere.
TEST_F(ConfigInfoTest, SettingsWithNoPlaceAreReadButNeverWritten)
{
    Write("config.org", kSettings);
    ConfigInfo settings(Path("config.org"));
    settings.MoveTo("");
    settings.WriteValue("setting/pos", "5,6");
    EXPECT_EQ(settings.ReadValue("setting/pos"), "10,20");
    EXPECT_EQ(settings.ReadValue("archive/add"), "add01.qvd");
    EXPECT_EQ(Read("config.org"), kSettings);
    EXPECT_EQ(ConfigInfo().ReadValue("archive/add"), "");
}

// Settings that stand in for a file that could not be read (too large,
// or not the player's to read) hold for the run alone: the seed's values
// are read, a write answers false with the reason given and changes
// nothing, and the file is neither read nor written, also once it could
// be read again or is gone.
TEST_F(ConfigInfoTest, SettingsHeldForTheRunNeverTouchTheirFile)
{
    const std::string theirs = "[config]\r\nsavedest=/home/p/saves\r\n";
    Write("config.org", kSettings);
    Write("config.cfg", theirs);
    ConfigInfo settings(Path("config.org"));
    settings.HoldForThisRun(Path("config.cfg"), "too large");
    EXPECT_EQ(settings.GetFileName(), Path("config.cfg"));
    EXPECT_EQ(settings.ReadValue("config/savedest"), "") << "the seed's, not the file's";
    EXPECT_EQ(settings.ReadValue("archive/add"), "add01.qvd");
    FileSetLastFault("");
    EXPECT_FALSE(settings.WriteValue("config/savedest", "<mygame>"));
    EXPECT_EQ(FileLastFault(), "too large");
    EXPECT_FALSE(settings.WriteValue("setting/pos", "5,6"));
    EXPECT_EQ(settings.ReadValue("setting/pos"), "10,20");
    EXPECT_EQ(Read("config.cfg"), theirs);
    std::filesystem::remove(m_folder / "config.cfg");
    EXPECT_FALSE(settings.WriteValue("setting/pos", "5,6"));
    EXPECT_FALSE(std::filesystem::exists(m_folder / "config.cfg")) << "made again";
    EXPECT_EQ(Read("config.org"), kSettings);

    ConfigInfo defaults;
    defaults.HoldForThisRun(Path("config.cfg"), "Permission denied");
    EXPECT_EQ(defaults.ReadValue("archive/add"), "");
    EXPECT_FALSE(defaults.WriteValue("archive/add", "add01.qvd"));
    EXPECT_FALSE(std::filesystem::exists(m_folder / "config.cfg"));
}

// A settings file of about a megabyte (a long list of comments) costs one
// read for a start and its quit: the values read at start, the game's own
// keys and the quit's writes all come from the copy while the file stays
// as it is; settings handed over by the start's look at the file are not
// read again at all. A change made on disk meanwhile is read. The bytes
// read are the system's count for this process.
TEST_F(ConfigInfoTest, AFileThatStaysAsItIsIsReadOnceInARun)
{
    if (BytesReadSoFar() == 0)
        GTEST_SKIP() << "the system does not count the bytes this process reads";
    std::string bytes = kSettings;
    while (bytes.size() < 1'000'000)
        bytes += "; a comment of the player's\r\n";
    Write("config.cfg", bytes);
    const auto readsDuring = [&](const std::function<void()>& call) {
        const uint64_t before = BytesReadSoFar();
        call();
        return double(BytesReadSoFar() - before) / double(bytes.size());
    };
    const auto run = [](const ConfigInfo& settings) {
        for (const char* key : {"system/module", "setting/screen", "config/enable_d3d",
                                "config/enable_no_resolution_change", "setting/pos", "archive/data", "archive/add",
                                "config/savedest"})
            settings.ReadValue(key);
        EXPECT_TRUE(settings.WriteValue("setting/pos", "30,40"));
        EXPECT_TRUE(settings.WriteValue("setting/screen", "full32"));
    };
    const struct {
        const char* name;
        std::function<ConfigInfo()> take;
        double reads;
    } cases[] = {
        {"read by name", [&] { return ConfigInfo(Path("config.cfg")); }, 1.0},
        {"handed over by the start's look",
         [&] {
             std::string text;
             FileStamp stamp;
             EXPECT_EQ(CheckPrivateProfileFile(Path("config.cfg").c_str(), nullptr, &text, &stamp),
                       ProfileFileState::HoldsSettings);
             return ConfigInfo(Path("config.cfg"), std::move(text), stamp);
         },
         1.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Write("config.cfg", bytes);
        EXPECT_NEAR(readsDuring([&] { run(c.take()); }), c.reads, 0.1);
        EXPECT_NE(Read("config.cfg").find("screen=full32\r\npos=30,40\r\n"), std::string::npos);
    }
    const ConfigInfo settings(Path("config.cfg"));
    std::ofstream(m_folder / "config.cfg", std::ios::app) << "[mark]\r\nkept=1\r\n";
    EXPECT_EQ(settings.ReadValue("mark/kept"), "1") << "a change on disk not read";
}

// A write that would take the file past the size bound (a file near it,
// a key added) changes nothing on disk and answers false with the reason
// for a file too large, and the value read is still the file's. Nor is a
// file past the bound made again from the copy once the file is gone: the
// next start would refuse it and lose every setting it holds. The bound of
// 256 bytes stands in for the game's 64 MiB.
TEST_F(ConfigInfoTest, AWriteThatWouldPassTheBoundLeavesTheFileAsItWas)
{
    const ProfileSizeLimit limit(256);
    std::string bytes = kSettings;
    while (bytes.size() < 254)
        bytes += ";";
    bytes += "\r\n";
    ASSERT_EQ(bytes.size(), 256u);
    Write("config.cfg", bytes);
    const ConfigInfo settings(Path("config.cfg"));
    EXPECT_EQ(settings.ReadValue("archive/add"), "add01.qvd");
    FileSetLastFault("");
    EXPECT_FALSE(settings.WriteValue("config/enable_d3d", "false"));
    EXPECT_EQ(FileLastFault(), SystemErrorText(EFBIG));
    EXPECT_EQ(Read("config.cfg"), bytes);
    EXPECT_EQ(settings.ReadValue("config/enable_d3d"), "") << "the file's value";
    EXPECT_TRUE(settings.WriteValue("setting/pos", "1,2")) << "a change that fits";
    EXPECT_EQ(Read("config.cfg").size(), 256u - 2u) << "pos=10,20 became pos=1,2";

    std::filesystem::remove(m_folder / "config.cfg");
    EXPECT_FALSE(settings.WriteValue("config/enable_d3d", "false"));
    EXPECT_FALSE(std::filesystem::exists(m_folder / "config.cfg")) << "made past the bound";
}

// The quit's writes (VeskApp::SaveSettings) tell no player: one the file
// refuses, here a key that would take the file past the bound, leaves one
// line in the system log naming the key, the file and the system's reason
// (EFBIG's text, as the settings reader gives it). A key written
// unchanged is no refusal, and settings held for this run, whose file the
// start told of, add no line at every quit. The bound of 256 bytes stands
// in for the game's 64 MiB.
TEST_F(ConfigInfoTest, AWriteOfTheQuitThatTheBoundRefusesIsLogged)
{
    const ProfileSizeLimit limit(256);
    // pos=10,20 as the application holds it, no setting/screen yet.
    std::string bytes = "[setting]\r\npos=10,20\r\n";
    while (bytes.size() < 254)
        bytes += ";";
    bytes += "\r\n";
    const struct {
        const char* name;
        bool held;
        std::string log;
    } cases[] = {
        {"the file's own settings", false,
         "settings: setting/screen could not be written into the settings file " + Path("config.cfg") + " (" +
             SystemErrorText(EFBIG) + ")\r\n"},
        {"settings held for this run", true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Write("config.cfg", bytes);
        std::filesystem::remove_all(m_folder / "logs");
        std::filesystem::create_directories(m_folder / "logs");
        s_logs = m_folder / "logs";
        SetLogPathResolver([](const char* name) { return (s_logs / name).string(); });
        ResetLogFileForTesting(SystemLog);
        {
            ref_ptr<VeskApp> app(new VeskApp);
            app->LoadSettings(Path("config.cfg"));
            if (c.held)
                app->GetSettingsFile().HoldForThisRun(Path("config.cfg"), SystemErrorText(EACCES));
            app->SaveSettings(Path("config.cfg"));
        }
        ResetLogFileForTesting(SystemLog);
        SetLogPathResolver(nullptr);
        EXPECT_EQ(Read("config.cfg"), bytes);
        EXPECT_EQ(Read("logs/system.log"), c.log);
    }
}

} // namespace
