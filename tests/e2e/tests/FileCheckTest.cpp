// The end-to-end checks' "%file" lines: files found by name or pattern,
// their sizes and lines, and arguments that are refused.
#include "tests/e2e/FileCheck.h"

#include <gtest/gtest.h>

#include <fstream>

namespace fs = std::filesystem;

namespace {

class FileCheckTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = fs::temp_directory_path() /
                ("vesk-filecheck-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(m_dir);
        // A settings file in a folder with a space and a non-ASCII name,
        // CR LF lines; two time-stamped saves and an empty file.
        Write("config/Maker Name/製品/config.cfg", "[setting]\r\nscreen=window\r\npos=0,0\r\n");
        Write("data/abort202612130500000.sav", std::string(40, 'x'));
        Write("data/abort202612130500010.sav", std::string(12, 'x'));
        Write("data/empty.dat", "");
    }
    void TearDown() override { fs::remove_all(m_dir); }

    void Write(const std::string& name, const std::string& bytes)
    {
        fs::create_directories((m_dir / name).parent_path());
        std::ofstream(m_dir / name, std::ios::binary) << bytes;
    }

    fs::path m_dir;
};

TEST(FileNamePattern, StarStandsForAnyRun)
{
    struct Case {
        const char* pattern;
        const char* name;
        bool matches;
    };
    const Case cases[] = {
        {"abort*.sav", "abort202612130500000.sav", true},
        {"abort*.sav", "abort.sav", true},
        {"abort*.sav", "auto202612130500000.sav", false},
        {"abort*.sav", "abort1.sav.bak", false},
        {"*", "", true},
        {"a*b*c", "aXbYbZc", true},
        {"a*b*c", "aXbYc!", false},
        {"config.cfg", "config.cfg", true},
        {"config.cfg", "config.cf", false},
        {"*.sav", "x.sav.sav", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " / " + c.name);
        EXPECT_EQ(MatchesNamePattern(c.pattern, c.name), c.matches);
    }
}

TEST_F(FileCheckTest, JudgesExistenceSizeAndLines)
{
    struct Case {
        const char* argument;
        FileCheckResult result;
        const char* why; // a part of the reason, for the failures
    };
    const Case cases[] = {
        {"config/Maker Name/製品/config.cfg\texists", FileCheckResult::Holds, ""},
        {"config/Maker Name/製品/config.cfg\tline pos=0,0", FileCheckResult::Holds, ""},
        {"config/Maker Name/製品/config.cfg\tline pos=0", FileCheckResult::Fails, "has no line \"pos=0\""},
        {"config/Maker Name/製品/config.cfg\tsize>10", FileCheckResult::Holds, ""},
        {"config/Maker Name/other.cfg\texists", FileCheckResult::Fails, "no file"},
        {"data/abort*.sav\texists", FileCheckResult::Holds, ""},
        // Every match must be long enough: the second save has 12 bytes.
        {"data/abort*.sav\tsize>11", FileCheckResult::Holds, ""},
        {"data/abort*.sav\tsize>12", FileCheckResult::Fails, "abort202612130500010.sav has 12 bytes"},
        {"data/auto*.sav\texists", FileCheckResult::Fails, "no file"},
        {"data/empty.dat\tsize>0", FileCheckResult::Fails, "has 0 bytes"},
        {"data/empty.dat\tline ", FileCheckResult::Fails, "has no line"},
        {"missing/abort*.sav\texists", FileCheckResult::Fails, "no file"},
        // A folder is not a file.
        {"data\texists", FileCheckResult::Fails, "no file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        std::string why;
        EXPECT_EQ(CheckFile(m_dir, c.argument, &why), c.result);
        if (c.result == FileCheckResult::Fails) {
            EXPECT_NE(why.find(c.why), std::string::npos) << why;
        }
    }
}

TEST_F(FileCheckTest, RefusesArgumentsItCannotFollow)
{
    const char* const arguments[] = {
        "config/Maker Name/製品/config.cfg exists", // no tab
        "\texists",
        "data/empty.dat\tsize>",
        "data/empty.dat\tsize>-1",
        "data/empty.dat\tsize>99999999999999999999",
        "data/empty.dat\tbig",
        "/etc/passwd\texists",
        "../outside\texists",
        "data/../data/empty.dat\texists",
        "da*ta/empty.dat\texists",
    };
    for (const char* argument : arguments) {
        SCOPED_TRACE(argument);
        std::string why;
        EXPECT_EQ(CheckFile(m_dir, argument, &why), FileCheckResult::Bad);
        EXPECT_FALSE(why.empty());
    }
}

} // namespace
