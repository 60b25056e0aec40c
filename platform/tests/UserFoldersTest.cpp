// The user's folders under HOME and the XDG variables: the home from the
// account when HOME says nothing usable, and an XDG variable ignored for
// its default unless it is an absolute path to a folder (or to nothing
// yet). Expected values follow the XDG base-directory rules; the account's
// home is the system's own answer (getpwuid).
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "platform/Cp932.h"
#include "platform/Files.h"
#include "platform/GamePath.h"
#include "platform/UserFolders.h"
#include "platform/tests/TempFolder.h"
#include "tests/support/DesktopNames.h"

namespace {

const char* const kVariables[] = {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_DOCUMENTS_DIR"};

class UserFoldersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : kVariables) {
            const char* value = std::getenv(name);
            saved_[name] = value != nullptr ? std::optional<std::string>(value) : std::nullopt;
        }
        std::filesystem::create_directories(dir.path() / "home");
        std::filesystem::create_directories(dir.path() / "xdg");
        dir.Write("afile", "not a folder");
    }
    void TearDown() override
    {
        for (const auto& [name, value] : saved_) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }

    TempFolder dir;
    std::map<std::string, std::optional<std::string>> saved_;
};

std::string AccountHome()
{
    const passwd* account = getpwuid(getuid());
    return account != nullptr && account->pw_dir != nullptr ? account->pw_dir : "";
}

} // namespace

TEST_F(UserFoldersTest, TheHomeComesFromTheAccountWhenHomeSaysNothingUsable)
{
    const std::string account = AccountHome();
    if (account.empty() || account[0] != '/')
        GTEST_SKIP() << "this account has no home folder";
    const std::string home = dir.File("home");
    const struct {
        const char* name;
        std::optional<std::string> value;
        std::string expected;
    } cases[] = {
        {"set", home, home},
        {"unset", std::nullopt, account},
        {"empty", "", account},
        {"relative", "home", account},
        // A regular file is kept: nothing can be made under it, and the
        // start-up says so.
        {"a regular file", dir.File("afile"), dir.File("afile")},
    };
    for (const char* name : kVariables)
        unsetenv(name);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.value)
            setenv("HOME", c.value->c_str(), 1);
        else
            unsetenv("HOME");
        EXPECT_EQ(UserFolderSavedGames(), c.expected + "/.local/share");
        EXPECT_EQ(UserFolderAppData(), c.expected + "/.config");
        EXPECT_EQ(UserFolderState(), c.expected + "/.local/state");
    }
}

TEST_F(UserFoldersTest, AnXdgVariableCountsOnlyAsAnAbsolutePathToAFolder)
{
    for (const char* name : kVariables)
        unsetenv(name);
    setenv("HOME", dir.File("home").c_str(), 1);
    const std::string home = dir.File("home");
    const std::string folder = dir.File("xdg");
    const std::string missing = dir.File("xdg/not-yet");
    const struct {
        const char* name;
        std::string value;
        bool taken;
    } cases[] = {
        {"a folder", folder, true},
        {"a folder not made yet", missing, true},
        {"a regular file", dir.File("afile"), false},
        {"below a regular file", dir.File("afile/below"), false},
        {"relative", "xdg", false},
        {"empty", "", false},
    };
    const struct {
        const char* variable;
        std::string (*get)();
        const char* underHome;
    } variables[] = {
        {"XDG_DATA_HOME", &UserFolderSavedGames, "/.local/share"},
        {"XDG_CONFIG_HOME", &UserFolderAppData, "/.config"},
        {"XDG_STATE_HOME", &UserFolderState, "/.local/state"},
        {"XDG_DOCUMENTS_DIR", &UserFolderDocuments, "/Documents"},
    };
    for (const auto& v : variables) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(v.variable) + ": " + c.name);
            setenv(v.variable, c.value.c_str(), 1);
            EXPECT_EQ(v.get(), c.taken ? c.value : home + v.underHome);
        }
        unsetenv(v.variable);
    }
}

// The folders are looked up once for the environment: a folder that stops
// answering for a moment (here: replaced by a file) does not send the next
// save path to the default folder, where the load screen would then lose
// it. A changed variable is looked up anew.
TEST_F(UserFoldersTest, TheFoldersAreLookedUpOnceForTheEnvironment)
{
    for (const char* name : kVariables)
        unsetenv(name);
    setenv("HOME", dir.File("home").c_str(), 1);
    const std::string data = dir.File("xdg/data");
    std::filesystem::create_directories(data);
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    EXPECT_EQ(UserFolderSavedGames(), data);
    std::filesystem::remove(data);
    dir.Write("xdg/data", "not a folder for a moment");
    EXPECT_EQ(UserFolderSavedGames(), data);
    setenv("XDG_DATA_HOME", (data + "/").c_str(), 1);
    EXPECT_EQ(UserFolderSavedGames(), dir.File("home") + "/.local/share");
}

// XDG_DOCUMENTS_DIR in user-dirs.dirs, read as the shell that sources the
// file reads it (the expected folders are that reading, worked by hand):
// "$HOME" in front is the home, "\$HOME" the five letters (here a relative
// path, which counts for nothing, so the default is taken), and a
// backslash before '"' stands for the quote.
TEST_F(UserFoldersTest, UserDirsIsReadAsTheShellReadsIt)
{
    for (const char* name : kVariables)
        unsetenv(name);
    const std::string home = dir.File("home");
    setenv("HOME", home.c_str(), 1);
    const std::string xdg = dir.File("xdg");
    const struct {
        const char* name;
        std::string line;
        std::string documents;
    } cases[] = {
        {"the home", "XDG_DOCUMENTS_DIR=\"$HOME/docs\"", home + "/docs"},
        {"the dollar escaped", "XDG_DOCUMENTS_DIR=\"\\$HOME/docs\"", home + "/Documents"},
        {"an escaped dollar in a folder's name", "XDG_DOCUMENTS_DIR=\"" + xdg + "/\\$HOME\"", xdg + "/$HOME"},
        {"a quote escaped under the home", "XDG_DOCUMENTS_DIR=\"$HOME/a\\\"b\"", home + "/a\"b"},
        {"the home without quotes", "XDG_DOCUMENTS_DIR=$HOME/plain", home + "/plain"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A settings folder of its own each: the folders are looked up anew.
        const std::string config = dir.File("config" + std::to_string(++n));
        std::filesystem::create_directories(config);
        std::ofstream(config + "/user-dirs.dirs") << c.line << "\n";
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        EXPECT_EQ(Cp932ToSystemName(UserFolderDocuments()), c.documents);
    }
    // A pipe at the file's name is no file: it is not waited on (nobody
    // writes it), and the default folder is used.
    SCOPED_TRACE("a pipe at user-dirs.dirs");
    const std::string config = dir.File("config-pipe");
    std::filesystem::create_directories(config);
    ASSERT_EQ(mkfifo((config + "/user-dirs.dirs").c_str(), 0600), 0);
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    EXPECT_EQ(Cp932ToSystemName(UserFolderDocuments()), home + "/Documents");
}

// A value as the desktop's tool writes it into user-dirs.dirs: '"', '\',
// '$' and '`' with a backslash before them.
std::string UserDirsQuoted(const std::string& value)
{
    std::string quoted;
    for (char c : value) {
        if (c == '"' || c == '\\' || c == '$' || c == '`')
            quoted += '\\';
        quoted += c;
    }
    return quoted;
}

// Homes and XDG folders whose names the engine's code page cannot hold, or
// holds only as other characters, that end in a character whose second
// byte is 0x5C, or hold backslashes: each folder comes back byte for byte,
// and the game's own folders are made inside it, not beside it.
TEST_F(UserFoldersTest, FoldersWithAnyNameReachTheDiskByteForByte)
{
    std::vector<DesktopName> paths = DesktopPaths();
    for (const DesktopName& n : paths) {
        SCOPED_TRACE(n.name);
        for (const char* name : kVariables)
            unsetenv(name);
        const std::string home = dir.File(n.bytes);
        ASSERT_TRUE(std::filesystem::create_directories(home + "/.config"));
        // The documents folder a localized desktop names in user-dirs.dirs
        // (read with the rest when the home is first looked up).
        std::filesystem::create_directories(home + "/" + n.bytes);
        std::ofstream(home + "/.config/user-dirs.dirs")
            << "XDG_DOCUMENTS_DIR=\"$HOME/" << UserDirsQuoted(n.bytes) << "\"\n";
        setenv("HOME", home.c_str(), 1);
        EXPECT_EQ(Cp932ToSystemName(UserFolderSavedGames()), home + "/.local/share");
        EXPECT_EQ(Cp932ToSystemName(UserFolderAppData()), home + "/.config");
        EXPECT_EQ(Cp932ToSystemName(UserFolderState()), home + "/.local/state");
        EXPECT_EQ(Cp932ToSystemName(UserFolderDocuments()), home + "/" + n.bytes);

        // Each variable ends in the name.
        const std::string data = home + "/data/" + n.bytes;
        const std::string config = home + "/config/" + n.bytes;
        const std::string state = home + "/state/" + n.bytes;
        setenv("XDG_DATA_HOME", data.c_str(), 1);
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        setenv("XDG_STATE_HOME", state.c_str(), 1);
        EXPECT_EQ(Cp932ToSystemName(UserFolderSavedGames()), data);
        EXPECT_EQ(Cp932ToSystemName(UserFolderAppData()), config);
        EXPECT_EQ(Cp932ToSystemName(UserFolderState()), state);

        // The game's folder under each, joined as the engine joins names.
        for (std::string base : {UserFolderSavedGames(), UserFolderAppData(), UserFolderState()}) {
            ASSERT_TRUE(GamePathAddSeparator(base));
            EXPECT_TRUE(FileMakeFolders((base + "Ondrel Soft\\Zelvaran体験版\\").c_str())) << FileLastFault();
        }
        for (const std::string& base : {data, config, state})
            EXPECT_TRUE(std::filesystem::is_directory(base + "/Ondrel Soft/" + DesktopUtf8(u8"Zelvaran体験版"))) << base;
        // Nothing beside the variables' folders in the home.
        std::set<std::string> inHome;
        for (const auto& entry : std::filesystem::directory_iterator(home))
            inHome.insert(entry.path().filename().string());
        EXPECT_EQ(inHome, (std::set<std::string>{".config", "data", "config", "state", n.bytes.substr(0, n.bytes.find('/'))}));
        for (const std::string& base : {data, config, state}) {
            const std::string parent = std::filesystem::path(base).parent_path().string();
            EXPECT_EQ(std::distance(std::filesystem::directory_iterator(parent), std::filesystem::directory_iterator()), 1)
                << "beside " << base;
        }
    }
    // Nothing beside the homes: one folder a name, as made above.
    size_t made = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        made += entry.is_directory();
    EXPECT_EQ(made, paths.size() + 2) << "the fixture's home and xdg, and one home a name";
}
