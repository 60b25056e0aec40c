// The end-to-end checks' "%file" lines: files found by name or pattern,
// their sizes and lines, and arguments that are refused.
#include "tests/e2e/FileCheck.h"

#include <gtest/gtest.h>

#include <fstream>

namespace fs = std::filesystem;

namespace {

// Gives each test its own folder under the temp directory, named after the test, emptied before
// the test and removed after it.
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
        // Two saves match abort*.sav with different sizes, 40 and 12 bytes, so a size check must
        // hold for each match, not just one.
        Write("data/abort202612130500000.sav", std::string(40, 'x'));
        Write("data/abort202612130500010.sav", std::string(12, 'x'));
        // An empty file: size>0 fails and no line of it can match.
        Write("data/empty.dat", "");
    }
    void TearDown() override { fs::remove_all(m_dir); }

    void Write(const std::string& name, const std::string& bytes)
    {
        fs::create_directories((m_dir / name).parent_path());
        // Binary mode keeps the CR LF bytes exactly as given.
        std::ofstream(m_dir / name, std::ios::binary) << bytes;
    }

    fs::path m_dir;
};

// A '*' can match nothing ("abort.sav"), and the pattern must still reach the end of the name, so
// an extra suffix fails. With several stars, a name matches when some split of it among the stars
// works.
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

// Each case is judged alone against the same files. For a failure only a part of why is checked,
// so the wording around it can change.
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

// These arguments are refused as Bad rather than judged: no tab, an empty path, a malformed,
// negative or overflowing size, an unknown check, an absolute path, a ".." anywhere, and a '*'
// outside the last part. Each must still explain itself in why.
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

// "equals": a written file against a committed UTF-8 text in the game's
// encoding, byte for byte. The CP932 bytes are written out by hand (JIS X
// 0208: "§" 81 98, "ス" 83 58, "ク" 83 4E); sources are compiled to CP932,
// so the UTF-8 texts are u8 literals.
std::string U8(const char8_t* text)
{
    // A char8_t string has the same bytes as a char string; the cast only changes the type so it
    // fits std::string.
    return reinterpret_cast<const char*>(text);
}

// Uses out/ as the game's output folder and case/ as the case folder. Check passes no dump folder,
// so nothing is dumped.
class FileEqualsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = fs::temp_directory_path() /
                ("vesk-fileequals-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    void Write(const fs::path& file, const std::string& bytes)
    {
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << bytes;
    }
    FileCheckResult Check(const std::string& argument, std::string* why)
    {
        return CheckFile(m_dir / "out", argument, why, m_dir / "case");
    }

    fs::path m_dir;
};

// Each case overwrites the same two files. The expected UTF-8 is converted and compared byte for
// byte, so both the line ends and the encoding of the written file count.
TEST_F(FileEqualsTest, WrittenFileAgainstItsUtf8Text)
{
    const struct {
        const char* label;
        std::string written; // CP932 bytes
        std::string expected; // UTF-8
        FileCheckResult result;
    } kCases[] = {
        {"same text, mixed line ends", "\x81\x98\x83\x58\r\nA\n", U8(u8"§ス\r\nA\n"), FileCheckResult::Holds},
        {"ASCII only", "[a]\nb=1\n", "[a]\nb=1\n", FileCheckResult::Holds},
        {"empty file", "", "", FileCheckResult::Holds},
        {"LF where CR LF was expected", "\x81\x98\x83\x58\nA\n", U8(u8"§ス\r\nA\n"), FileCheckResult::Fails},
        {"another character", "\x81\x98\x83\x4E\r\n", U8(u8"§ス\r\n"), FileCheckResult::Fails},
        {"a line more", "A\nB\n", "A\n", FileCheckResult::Fails},
        {"a line less", "A\n", "A\nB\n", FileCheckResult::Fails},
        {"UTF-8 written instead of CP932", U8(u8"§ス\r\n"), U8(u8"§ス\r\n"), FileCheckResult::Fails},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.label);
        Write(m_dir / "out" / "title" / "debug.txt", c.written);
        Write(m_dir / "case" / "debug.txt", c.expected);
        std::string why;
        EXPECT_EQ(Check("title/debug.txt\tequals debug.txt", &why), c.result) << why;
    }
}

// The reason names the first differing byte, counted from 0 in the written file, along with its
// line and both lines as text with the newline escaped.
TEST_F(FileEqualsTest, DifferenceNamesItsLineAndBothTexts)
{
    Write(m_dir / "out" / "title" / "debug.txt", "A\r\n\x81\x98\x83\x4E\n");
    Write(m_dir / "case" / "want.txt", U8(u8"A\r\n§ス\n"));
    std::string why;
    ASSERT_EQ(Check("title/debug.txt\tequals want.txt", &why), FileCheckResult::Fails);
    // "§" and the lead byte of "ク"/"ス" agree; the trail byte (6) differs.
    EXPECT_EQ(why, U8(u8"title/debug.txt differs at byte 6 (line 2): written \"§ク\\n\", expected \"§ス\\n\""));
}

// With a dump folder, the written file is converted back to UTF-8 and stored as prefix plus FILE
// with CR LF kept, ready to replace the case's text once it is checked.
TEST_F(FileEqualsTest, DifferingFileIsDumpedInUtf8)
{
    Write(m_dir / "out" / "title" / "debug.txt", "\x81\x98\r\n");
    Write(m_dir / "case" / "debug.txt", "old\n");
    std::string why;
    ASSERT_EQ(CheckFile(m_dir / "out", "title/debug.txt\tequals debug.txt", &why, m_dir / "case", m_dir / "dump",
                        "mycase-"),
              FileCheckResult::Fails);
    std::ifstream in(m_dir / "dump" / "mycase-debug.txt", std::ios::binary);
    const std::string dumped((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(dumped, U8(u8"§\r\n"));
}

// An equals FILE that lies outside the case folder, is missing, is empty or is ".." is Bad, while
// a missing written file only Fails.
TEST_F(FileEqualsTest, RefusesExpectedFilesOutsideTheCase)
{
    Write(m_dir / "out" / "title" / "debug.txt", "A\n");
    Write(m_dir / "case" / "debug.txt", "A\n");
    std::string why;
    EXPECT_EQ(Check("title/debug.txt\tequals debug.txt", &why), FileCheckResult::Holds);
    EXPECT_EQ(Check("title/missing.txt\tequals debug.txt", &why), FileCheckResult::Fails);
    for (const char* argument : {"title/debug.txt\tequals ../case/debug.txt", "title/debug.txt\tequals missing.txt",
                                 "title/debug.txt\tequals ", "title/debug.txt\tequals .."}) {
        SCOPED_TRACE(argument);
        EXPECT_EQ(Check(argument, &why), FileCheckResult::Bad);
    }
    // Without a case folder there is nothing to compare with.
    EXPECT_EQ(CheckFile(m_dir / "out", "title/debug.txt\tequals debug.txt", &why), FileCheckResult::Bad);
}

} // namespace
