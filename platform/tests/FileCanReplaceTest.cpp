// Whether this account can replace what lies at a name with a new file
// (the test asked of a global save before its folder comes into force):
// what the name holds, who owns it and the folder's sticky bit. The
// expected answers are the system's own rules for a rename over a name,
// and what FileReplace does there: each row is tried with both.
#include "platform/Files.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "OtherAccount.h"
#include "TempFolder.h"

namespace {

// What the test gives, as an exit code of the child that asks.
constexpr int kCanReplace = 0;
constexpr int kCannot = 1;

TEST(FileCanReplace, FollowsWhatTheSystemLetsARenameDo)
{
    TempFolderForAccounts dir;
    const bool superuser = geteuid() == 0;
    // Who asks: this account, or (as the superuser) account B, to whom
    // account A's files are another account's.
    const uid_t asker = superuser ? kAccountB : geteuid();
    enum class Owner { Asker, Other };
    enum class Kind { Nothing, File, Link, Folder, LinkToFolder };
    const struct {
        const char* name;
        mode_t folderMode;
        Owner folderOwner;
        Kind kind;
        Owner owner;
        int expected;
        const char* fault;
    } cases[] = {
        {"nothing at the name", 0755, Owner::Asker, Kind::Nothing, Owner::Asker, kCanReplace, ""},
        {"the asker's own file", 0755, Owner::Asker, Kind::File, Owner::Asker, kCanReplace, ""},
        {"a folder at the name", 0755, Owner::Asker, Kind::Folder, Owner::Asker, kCannot, "Is a directory"},
        {"a link to a folder at the name", 0755, Owner::Asker, Kind::LinkToFolder, Owner::Asker, kCannot,
         "Is a directory"},
        {"another account's file in the asker's folder", 0755, Owner::Asker, Kind::File, Owner::Other, kCanReplace,
         ""},
        {"another account's file in a shared folder", 0777, Owner::Other, Kind::File, Owner::Other, kCanReplace, ""},
        {"the asker's file in a sticky shared folder", 01777, Owner::Other, Kind::File, Owner::Asker, kCanReplace,
         ""},
        {"another account's file in a sticky shared folder", 01777, Owner::Other, Kind::File, Owner::Other, kCannot,
         "Operation not permitted"},
        {"another account's link in a sticky shared folder", 01777, Owner::Other, Kind::Link, Owner::Other, kCannot,
         "Operation not permitted"},
        {"another account's file in the asker's sticky folder", 01777, Owner::Asker, Kind::File, Owner::Other,
         kCanReplace, ""},
        {"a file in a folder the asker may not write", 0755, Owner::Other, Kind::File, Owner::Other, kCannot,
         "Permission denied"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const bool needsOther = c.folderOwner == Owner::Other || c.owner == Owner::Other;
        if (needsOther && !superuser)
            continue;
        const std::string folder = dir.File("f" + std::to_string(n++));
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
        const std::string path = folder + "/gsave.dat";
        switch (c.kind) {
        case Kind::Nothing:
            break;
        case Kind::File:
            std::ofstream(path) << "a global save";
            break;
        case Kind::Link:
            ASSERT_EQ(symlink("elsewhere", path.c_str()), 0);
            break;
        case Kind::Folder:
            ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
            break;
        case Kind::LinkToFolder:
            ASSERT_EQ(mkdir((folder + "/elsewhere").c_str(), 0755), 0);
            ASSERT_EQ(symlink("elsewhere", path.c_str()), 0);
            break;
        }
        const uid_t other = kAccountA;
        if (superuser) {
            const uid_t owner = c.owner == Owner::Asker ? asker : other;
            if (c.kind != Kind::Nothing) {
                ASSERT_EQ(lchown(path.c_str(), owner, owner), 0);
            }
            const uid_t folderOwner = c.folderOwner == Owner::Asker ? asker : other;
            ASSERT_EQ(chown(folder.c_str(), folderOwner, folderOwner), 0);
        }
        ASSERT_EQ(chmod(folder.c_str(), c.folderMode), 0);
        // In any letters, as the game names its files.
        const std::string asked = folder + "/GSAVE.DAT";
        const int answer = InChildAs(asker, [&] {
            if (!FileCanReplace(c.kind == Kind::Nothing ? path.c_str() : asked.c_str()))
                return FileLastFault() == c.fault ? kCannot : 2;
            return kCanReplace;
        });
        EXPECT_EQ(answer, c.expected);
        // The replacement agrees, for the same reason.
        const int replaced = InChildAs(asker, [&] {
            if (!FileReplace(c.kind == Kind::Nothing ? path.c_str() : asked.c_str(), "new", 3))
                return FileLastFault() == c.fault ? kCannot : 2;
            return kCanReplace;
        });
        EXPECT_EQ(replaced, c.expected);
        // So does the system: a new file beside it renamed over the name.
        // A rename replaces a link to a folder, but the replacement refuses
        // it before any rename, as it refuses a folder.
        const int renamed = InChildAs(asker, [&] {
            const std::string beside = folder + "/gsave.dat.new";
            if (!(std::ofstream(beside) << "").good())
                return kCannot;
            const bool done = std::rename(beside.c_str(), path.c_str()) == 0;
            std::remove(beside.c_str());
            return done ? kCanReplace : kCannot;
        });
        EXPECT_EQ(renamed, c.kind == Kind::LinkToFolder ? kCanReplace : c.expected);
    }
    if (!superuser)
        GTEST_SKIP() << "the rows of another account's files or folders need the superuser";
}

} // namespace
