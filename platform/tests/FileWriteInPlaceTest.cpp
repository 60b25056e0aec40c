// A file opened for writing in a folder the player may not make files in
// (the script check's debug.txt in a game's folder another account
// installed): no temporary can be made beside it, so the player's own
// regular file of one name there is emptied and written where it stands;
// anything else at the name (a file with a second name, a link, another
// account's file, nothing) is not written. Run as another account when
// this is the superuser, whom the folder's permissions would not stop.
#include "platform/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "OtherAccount.h"
#include "TempFolder.h"

namespace {

// What the child that writes tells, as its exit code.
constexpr int kWritten = 0;
constexpr int kRefused = 1;     // refused, and the fault says no file can be made there
constexpr int kOtherFault = 2;  // refused for another reason

struct stat StatOf(const std::string& path)
{
    struct stat st {};
    lstat(path.c_str(), &st);
    return st;
}

TEST(FileOpen, WritesThePlayersOwnFileInPlaceWhereNoTemporaryCanBeMade)
{
    TempFolderForAccounts dir;
    const bool superuser = geteuid() == 0;
    // The player: this account, or (as the superuser) account A, to whom
    // the folder is another account's and account B's files are another
    // account's too.
    const uid_t player = superuser ? kAccountA : geteuid();
    enum class At { Nothing, OwnFile, SecondName, Link, OtherAccountsFile };
    const struct {
        const char* name;
        At at;
        mode_t mode;
        int expected;
        mode_t after; // the mode of what is at the name afterwards
    } cases[] = {
        {"the player's own file", At::OwnFile, 0644, kWritten, 0644},
        {"the player's own private file", At::OwnFile, 0600, kWritten, 0600},
        {"the player's own file with the set-ID bit", At::OwnFile, 04644, kWritten, 0644},
        {"nothing at the name", At::Nothing, 0, kRefused, 0},
        {"the player's own file with a second name", At::SecondName, 0644, kRefused, 0644},
        {"a link to the player's own file", At::Link, 0644, kRefused, 0777},
        {"another account's file the player may write", At::OtherAccountsFile, 0666, kRefused, 0666},
    };
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    int n = 0;
    std::string skipped;  // a row this account cannot set up
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.at == At::OtherAccountsFile && !superuser) {
            skipped = c.name;
            continue;
        }
        // The player's own folder, for what a link or a second name leads
        // to, and the folder the player may not write.
        const std::string own = dir.File("own" + std::to_string(n));
        const std::string game = dir.File("game" + std::to_string(n++));
        ASSERT_EQ(mkdir(own.c_str(), 0755), 0);
        ASSERT_EQ(mkdir(game.c_str(), 0755), 0);
        const std::string at = game + "/debug.txt";
        const std::string behind = (c.at == At::SecondName ? game : own) + "/notes.txt";
        const std::string planted = c.at == At::OwnFile || c.at == At::OtherAccountsFile ? at : behind;
        if (c.at != At::Nothing) {
            std::FILE* f = std::fopen(planted.c_str(), "wb");
            ASSERT_NE(f, nullptr);
            std::fputs("old findings", f);
            std::fclose(f);
            const uid_t owner = c.at == At::OtherAccountsFile ? kAccountB : player;
            ASSERT_EQ(chown(planted.c_str(), owner, owner), 0);
            ASSERT_EQ(chmod(planted.c_str(), c.mode), 0);
        }
        if (c.at == At::SecondName) {
            ASSERT_EQ(link(behind.c_str(), at.c_str()), 0);
        }
        if (c.at == At::Link) {
            ASSERT_EQ(symlink(behind.c_str(), at.c_str()), 0);
            ASSERT_EQ(lchown(at.c_str(), player, player), 0);
        }
        ASSERT_EQ(chown(own.c_str(), player, player), 0);
        if (!superuser) {
            ASSERT_EQ(chmod(game.c_str(), 0555), 0);
        }
        const ino_t before = StatOf(at).st_ino;

        const int result = InChildAs(player, [&] {
            std::FILE* f = FileOpen(at.c_str(), "wb");
            if (f == nullptr)
                return FileLastFault() == "Permission denied" ? kRefused : kOtherFault;
            const bool written = std::fputs("findings", f) >= 0;
            return std::fclose(f) == 0 && written ? kWritten : kOtherFault;
        });
        chmod(game.c_str(), 0755);
        ASSERT_NE(result, kNoAccount);
        EXPECT_EQ(result, c.expected);

        std::FILE* f = std::fopen(planted.c_str(), "rb");
        char bytes[64] = {};
        if (f != nullptr) {
            std::fread(bytes, 1, sizeof bytes - 1, f);
            std::fclose(f);
        }
        if (c.at == At::Nothing) {
            EXPECT_EQ(access(at.c_str(), F_OK), -1) << "a file was made";
            continue;
        }
        EXPECT_STREQ(bytes, c.expected == kWritten ? "findings" : "old findings");
        const struct stat after = StatOf(at);
        EXPECT_EQ(after.st_ino, before) << "another file took the name";
        EXPECT_EQ(after.st_mode & 07777, c.after);
        EXPECT_EQ(StatOf(planted).st_uid, c.at == At::OtherAccountsFile ? kAccountB : player);
    }
    if (!skipped.empty())
        GTEST_SKIP() << "the row \"" << skipped << "\" needs the superuser to give a file to another account";
}

} // namespace
