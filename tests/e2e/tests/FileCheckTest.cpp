// The checker's "%file" lines: a written file against a committed UTF-8
// text in the game's encoding, byte for byte; a file that must exist; lines
// the checker refuses. The CP932 bytes are written out by hand (JIS X 0208
// row 1 and the katakana row: "§" 81 98, "ス" 83 58, "ク" 83 4E). Sources
// are compiled to CP932, so the UTF-8 texts are u8 literals.
#include "tests/e2e/FileCheck.h"

#include <gtest/gtest.h>

#include <fstream>

namespace fs = std::filesystem;

namespace {

std::string U8(const char8_t* text)
{
    return reinterpret_cast<const char*>(text);
}

class FileCheckTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = fs::temp_directory_path() /
                ("vesk-filecheck-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(m_dir);
        fs::create_directories(m_dir / "case");
        fs::create_directories(m_dir / "out" / "title");
    }
    void TearDown() override { fs::remove_all(m_dir); }

    void Write(const fs::path& file, const std::string& bytes)
    {
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << bytes;
    }
    FileCheckResult Check(const std::string& words, std::string* why = nullptr)
    {
        std::string ignored;
        return CheckFileLine(words, m_dir / "case", m_dir / "out", why != nullptr ? why : &ignored);
    }

    fs::path m_dir;
};

TEST_F(FileCheckTest, WrittenFileAgainstItsUtf8Text)
{
    const struct {
        const char* label;
        std::string written; // CP932 bytes
        std::string expected; // UTF-8
        FileCheckResult result;
    } kCases[] = {
        {"same text, mixed line ends", "\x81\x98\x83\x58\r\nA\n", U8(u8"§ス\r\nA\n"), FileCheckResult::Pass},
        {"ASCII only", "[a]\nb=1\n", "[a]\nb=1\n", FileCheckResult::Pass},
        {"empty file", "", "", FileCheckResult::Pass},
        {"LF where CR LF was expected", "\x81\x98\x83\x58\nA\n", U8(u8"§ス\r\nA\n"), FileCheckResult::Fail},
        {"another character", "\x81\x98\x83\x4E\r\n", U8(u8"§ス\r\n"), FileCheckResult::Fail},
        {"a line more", "A\nB\n", "A\n", FileCheckResult::Fail},
        {"a line less", "A\n", "A\nB\n", FileCheckResult::Fail},
        {"UTF-8 written instead of CP932", U8(u8"§ス\r\n"), U8(u8"§ス\r\n"), FileCheckResult::Fail},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.label);
        Write(m_dir / "out" / "title" / "debug.txt", c.written);
        Write(m_dir / "case" / "debug.txt", c.expected);
        EXPECT_EQ(Check("title/debug.txt equals debug.txt"), c.result);
    }
}

TEST_F(FileCheckTest, DifferenceNamesItsLineAndBothTexts)
{
    Write(m_dir / "out" / "title" / "debug.txt", "A\r\n\x81\x98\x83\x4E\n");
    Write(m_dir / "case" / "want.txt", U8(u8"A\r\n§ス\n"));
    std::string why;
    ASSERT_EQ(Check("title/debug.txt equals want.txt", &why), FileCheckResult::Fail);
    EXPECT_EQ(why, U8(u8"title/debug.txt differs from want.txt at byte 6 (line 2): written \"§ク\\n\", expected \"§ス\\n\""));
}

TEST_F(FileCheckTest, DifferingFileIsDumpedInUtf8)
{
    Write(m_dir / "out" / "title" / "debug.txt", "\x81\x98\r\n");
    Write(m_dir / "case" / "debug.txt", "old\n");
    std::string why;
    ASSERT_EQ(CheckFileLine("title/debug.txt equals debug.txt", m_dir / "case", m_dir / "out", &why, m_dir / "dump",
                            "mycase-"),
              FileCheckResult::Fail);
    std::ifstream in(m_dir / "dump" / "mycase-debug.txt", std::ios::binary);
    const std::string dumped((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(dumped, U8(u8"§\r\n"));
}

TEST_F(FileCheckTest, MissingFiles)
{
    Write(m_dir / "case" / "debug.txt", "A\n");
    std::string why;
    EXPECT_EQ(Check("title/debug.txt equals debug.txt", &why), FileCheckResult::Fail);
    EXPECT_EQ(why, "title/debug.txt was not written");
    EXPECT_EQ(Check("title/debug.txt exists", &why), FileCheckResult::Fail);
    // A name with spaces and Japanese, as the game's per-user folders have.
    Write(m_dir / "out" / "data" / "Ondrel Soft" / U8(u8"体験版") / "gsave.dat", "x");
    EXPECT_EQ(Check(U8(u8"data/Ondrel Soft/体験版/gsave.dat exists")), FileCheckResult::Pass);
    // A folder is not a written file.
    EXPECT_EQ(Check("data/Ondrel Soft exists"), FileCheckResult::Fail);
}

TEST_F(FileCheckTest, RefusedLines)
{
    Write(m_dir / "out" / "title" / "debug.txt", "A\n");
    Write(m_dir / "case" / "debug.txt", "A\n");
    const char* const kLines[] = {
        "title/debug.txt",                        // no verb
        "title/debug.txt matches debug.txt",      // unknown verb
        "/etc/passwd exists",                     // outside the output folder
        "../out/title/debug.txt exists",          // the same
        "title/../../x equals debug.txt",         // the same
        "title/debug.txt equals ../case/debug.txt", // expected outside the case folder
        "title/debug.txt equals missing.txt",     // no such expected file
        " exists",                                // no name
    };
    for (const char* line : kLines) {
        SCOPED_TRACE(line);
        EXPECT_EQ(Check(line), FileCheckResult::BadLine);
    }
}

} // namespace
