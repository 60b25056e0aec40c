// The temporary files that replacing a file writes beside it, and their
// removal from a folder when a program ended before renaming one: which
// names are the replacement's own, and that nothing else in the folder is
// touched. Folders made in code under a temporary folder.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Cp932.h"
#include "platform/Files.h"
#include "TempFolder.h"

namespace fs = std::filesystem;

namespace {

// A file by its CP932 name, exactly so named on disk (the layer would take
// a name differing only in case for the same file).
void MakeFile(const TempFolder& folder, const std::string& cp932Name)
{
    folder.Write(Cp932ToUtf8(cp932Name), "x");
}

std::vector<std::string> NamesIn(const TempFolder& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder.path()))
        names.push_back(Utf8ToCp932(entry.path().filename().string()));
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST(FileTemporaries, OnlyTheReplacementsOwnNamesAreTemporaries)
{
    // The replacement writes NAME + ".tmp" + six of mkostemp's letters and
    // digits (its template's X's).
    const struct {
        const char* name;
        const char* text;
        bool temporary;
    } cases[] = {
        {"global save", "gsave.dat.tmpA1b2C3", true},
        {"settings", "config.cfg.tmpzzzzzz", true},
        {"digits only", "qsave01.sav.tmp000000", true},
        {"double-byte name", "セーブ.sav.tmpAbC123", true},
        {"the file itself", "gsave.dat", false},
        {"five random characters", "gsave.dat.tmpA1b2C", false},
        {"seven random characters", "gsave.dat.tmpA1b2C3d", false},
        {"a character mkostemp never puts", "gsave.dat.tmpA1-2C3", false},
        {"mark in capitals", "gsave.dat.TMPA1b2C3", false},
        {"no file name before the mark", ".tmpA1b2C3", false},
        {"a save named like one", "x.tmpA1b2C3.sav", false},
        {"a plain .tmp file", "notes.tmp", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FileIsReplaceTemporaryName(c.text), c.temporary) << c.text;
    }
}

// The owner's names here: what a program writes into the folder (one of
// them double-byte, given to the owner in CP932).
bool IsOwnName(const std::string& cp932Name)
{
    return cp932Name == "config.cfg" || cp932Name == "gsave.dat" || cp932Name == "セーブ.sav";
}

TEST(FileTemporaries, OnlyTheOwnersLeftOversAreRemovedAndEverythingElseStays)
{
    TempFolder folder;
    const std::vector<std::string> leftOvers = {"config.cfg.tmpzzzzzz", "gsave.dat.tmpA1b2C3",
                                                "セーブ.sav.tmpAbC123"};
    // Besides names that are no temporaries at all: the temporaries of
    // other programs sharing the folder (a player's documents, the
    // system's temporary folder), which have the very same form.
    const std::vector<std::string> kept = {".tmpA1b2C3",          "gsave.dat",           "gsave.dat.TMPA1b2C3",
                                           "gsave.dat.tmpA1-2C3", "gsave.dat.tmpA1b2C",  "gsave.dat.tmpA1b2C3d",
                                           "notes.tmp",           "x.tmpA1b2C3.sav",     "notes.tmpAB12cd",
                                           "photo.jpg.tmp123456", "thesis.odt.tmpXyZ123", "セーブ2.sav.tmpAbC123"};
    for (const std::string& name : leftOvers)
        MakeFile(folder, name);
    for (const std::string& name : kept)
        MakeFile(folder, name);
    fs::permissions(folder.path() / "thesis.odt.tmpXyZ123", fs::perms::owner_read);
    // Things of a temporary's name that the replacement never makes: a
    // folder (with a file in it) and a link to a file that must stay.
    fs::create_directory(folder.path() / "gsave.dat.tmpAAAAAA");
    folder.Write("gsave.dat.tmpAAAAAA/inside", "x");
    fs::create_symlink(folder.path() / "gsave.dat", folder.path() / "config.cfg.tmpBBBBBB");

    std::vector<std::string> removed;
    ASSERT_TRUE(FileRemoveReplaceTemporaries(Utf8ToCp932(folder.path().string()).c_str(), &IsOwnName, &removed));

    std::sort(removed.begin(), removed.end());
    std::vector<std::string> expectedRemoved = leftOvers;
    std::sort(expectedRemoved.begin(), expectedRemoved.end());
    EXPECT_EQ(removed, expectedRemoved);
    std::vector<std::string> expectedLeft = kept;
    expectedLeft.push_back("gsave.dat.tmpAAAAAA");
    expectedLeft.push_back("config.cfg.tmpBBBBBB");
    std::sort(expectedLeft.begin(), expectedLeft.end());
    EXPECT_EQ(NamesIn(folder), expectedLeft);
    EXPECT_EQ(folder.Read("gsave.dat.tmpAAAAAA/inside"), "x");
}

TEST(FileTemporaries, AFolderThatIsNotThereIsReported)
{
    TempFolder folder;
    const std::string missing = folder.File("missing");
    EXPECT_FALSE(FileRemoveReplaceTemporaries(missing.c_str(), &IsOwnName));
    folder.Write("file", "x");
    EXPECT_FALSE(FileRemoveReplaceTemporaries(folder.File("file").c_str(), &IsOwnName));
}
