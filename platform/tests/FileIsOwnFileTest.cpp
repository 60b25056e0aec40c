// Whether a name is this account's own file: asked of the name, so a file
// its owner cannot read answers too, and another account's file, or a link
// that leads to one or is another account's, is not. The expected answers
// follow from who owns each entry as the test made it (lchown).
#include "platform/Files.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "OtherAccount.h"
#include "TempFolder.h"

namespace {

TEST(FileIsOwnFile, OnlyARegularFileOfThisAccountReachedThroughNoOtherAccountsLink)
{
    TempFolderForAccounts dir;
    const bool superuser = geteuid() == 0;
    // Who asks: this account, or (as the superuser) account B, to whom
    // account A's entries are another account's.
    const uid_t asker = superuser ? kAccountB : geteuid();
    const uid_t other = kAccountA;
    enum class Owner { Asker, Other };
    enum class Kind { Nothing, File, Folder, Pipe, Dangling, LinkToFile };
    const struct {
        const char* name;
        Kind kind;
        Owner owner;       // of the entry at the name
        Owner fileOwner;   // of the file a link leads to
        mode_t mode;       // of the file
        bool own;
    } cases[] = {
        {"nothing at the name", Kind::Nothing, Owner::Asker, Owner::Asker, 0600, false},
        {"the asker's file", Kind::File, Owner::Asker, Owner::Asker, 0644, true},
        {"the asker's file of mode 000", Kind::File, Owner::Asker, Owner::Asker, 0, true},
        {"the asker's file of mode 200", Kind::File, Owner::Asker, Owner::Asker, 0200, true},
        {"a folder", Kind::Folder, Owner::Asker, Owner::Asker, 0755, false},
        {"a pipe", Kind::Pipe, Owner::Asker, Owner::Asker, 0600, false},
        {"a link that leads nowhere", Kind::Dangling, Owner::Asker, Owner::Asker, 0600, false},
        {"the asker's link to the asker's file", Kind::LinkToFile, Owner::Asker, Owner::Asker, 0600, true},
        {"another account's empty private file", Kind::File, Owner::Other, Owner::Other, 0600, false},
        {"another account's file for all to read", Kind::File, Owner::Other, Owner::Other, 0644, false},
        {"the asker's link to another account's file", Kind::LinkToFile, Owner::Asker, Owner::Other, 0644, false},
        {"another account's link to the asker's file", Kind::LinkToFile, Owner::Other, Owner::Asker, 0644, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if ((c.owner == Owner::Other || c.fileOwner == Owner::Other) && !superuser)
            continue;
        const std::string folder = dir.File("f" + std::to_string(n++));
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
        const std::string path = folder + "/abort202612122230000.sav";
        const std::string behind = folder + "/elsewhere.sav";
        switch (c.kind) {
        case Kind::Nothing:
            break;
        case Kind::File:
            std::ofstream(path) << "";
            break;
        case Kind::Folder:
            ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
            break;
        case Kind::Pipe:
            ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
            break;
        case Kind::Dangling:
            ASSERT_EQ(symlink("nowhere.sav", path.c_str()), 0);
            break;
        case Kind::LinkToFile:
            std::ofstream(behind) << "a save";
            ASSERT_EQ(symlink("elsewhere.sav", path.c_str()), 0);
            break;
        }
        const auto owner = [&](Owner who) { return who == Owner::Asker ? asker : other; };
        if (superuser) {
            if (c.kind != Kind::Nothing) {
                ASSERT_EQ(lchown(path.c_str(), owner(c.owner), owner(c.owner)), 0);
            }
            if (c.kind == Kind::LinkToFile) {
                ASSERT_EQ(chown(behind.c_str(), owner(c.fileOwner), owner(c.fileOwner)), 0);
            }
        }
        if (c.kind == Kind::File) {
            ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
        }
        if (c.kind == Kind::LinkToFile) {
            ASSERT_EQ(chmod(behind.c_str(), c.mode), 0);
        }
        // In any letters, as the game names its files.
        const std::string asked = folder + "/ABORT202612122230000.SAV";
        const int answer = InChildAs(asker, [&] { return FileIsOwnFile(asked.c_str()) ? 1 : 0; });
        EXPECT_EQ(answer, c.own ? 1 : 0);
    }
    if (!superuser)
        GTEST_SKIP() << "the rows of another account's files and links need the superuser";
}

} // namespace
