// The settings file's accessor: values read and written by key, and the
// whole settings kept when their file goes away or cannot be made yet. The
// expected files are the settings' bytes with the written lines changed as
// the profile functions change them (their own tests pin that down).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "kernel/VeskApp.h"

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

} // namespace
