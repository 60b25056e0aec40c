// Stream manager: resolution against a temporary folder tree through
// aliases, archives (nested too), any case, paths that try to leave the
// game's folders, and full paths into the program's own folders.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "kernel/IGApp.h"
#include "kernel/VeskApp.h"
#include "kernel/VeskClassGuids.h"
#include "platform/Files.h"
#include "kernel/VeskIfSingleton.h"
#include "kernel/ref_ptr.h"
#include "storage/ArchiveFormat.h"
#include "storage/VeskArchive2.h"
#include "storage/VeskMemStream.h"
#include "storage/VeskStreamMng.h"
#include "storage/VeskUserFolder.h"
#include "storage/tests/StorageTestEnv.h"

namespace {

// Builds an archive image in memory from pairs of entry name and bytes, through a VeskArchive2
// writer into a memory stream. The bytes are read back whole, so a test can write them to disk or
// nest them in another archive. Each writer call is checked against 0, so a failed entry shows up
// here and not later as a missing file.
std::vector<uint8_t> Archive(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& entries) {
  ref_ptr<IGArchive> writer(new VeskArchive2());
  ref_ptr<VeskMemStream> out(new VeskMemStream());
  // The calls keep one order: begin, add each entry, then finish. The stream is read only after
  // FinishCreate.
  EXPECT_EQ(writer->BeginCreate(out.Get()), 0);
  for (const auto& e : entries)
    EXPECT_EQ(writer->AddData(e.first.c_str(), e.second.data(), static_cast<uint32_t>(e.second.size())), 0);
  EXPECT_EQ(writer->FinishCreate(), 0);
  return ReadAll(out.Get());
}

// Each test gets a fresh temporary folder reached through the "game" alias. It holds a plain file,
// a folder, a full-width file name and an archive that has another archive inside it.
class VeskStreamMngTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The inner archive is built first because its bytes become the entry inner.qvd of the outer
    // one. The nested-archive case opens it through two levels.
    inner = Archive({{"x.txt", Bytes("inner x")}});
    // The full-width entry is stored as "ＡＢ", while the cases look it up as "ａｂ".
    data = Archive({{"bg/w.png", Bytes("png bytes")},
                    {"parts/a.txt", Bytes("part a")},
                    {"ＡＢ.txt", Bytes("full width")},
                    {"inner.qvd", inner}});
    dir.Write("data.qvd", data);
    dir.MakeFolder("sub");
    dir.Write("sub/file.txt", "plain");
    dir.Write("ａｂｃ.txt", "full width name");
    // SetSearchPath binds the first path segment "game" to the temporary folder, and every aliased
    // case below depends on it.
    mng->SetSearchPath("game", dir.Path().c_str());
  }

  std::string Read(const char* path, StreamResult* result = nullptr) {
    ref_ptr<IGStream> s;
    StreamResult r = mng->OpenPath(path, s.ReleaseAndGetAddressOf(), true);
    if (result) *result = r;
    if (!s.IsValid()) return "<none>";
    std::vector<uint8_t> bytes = ReadAll(s.Get());
    return std::string(bytes.begin(), bytes.end());
  }

  TempFolder dir;
  std::vector<uint8_t> inner, data;
  // A new manager per test, so search paths and opened archives do not carry from one test to the
  // next.
  ref_ptr<IGStreamMng> mng{new VeskStreamMng()};
};

// Each case goes through OpenPath (via Read) and through Find, which must agree. Open then returns
// an HRESULT: 0 for a stream, and a non-zero failure code for a node inside an archive.
TEST_F(VeskStreamMngTest, ResolvesPathsToResults) {
  // The archive's version key, taken as a path, must fail like any other item that is not a
  // stream.
  std::string versionPath = "game/data.qvd/" + archive2::VersionKey();
  struct Case {
    const char* name;
    std::string path;
    StreamResult result;
    std::string content;
  } cases[] = {
      {"plain file", "game/sub/file.txt", STREAM_FILE, "plain"},
      {"any case", "game/SUB/FILE.TXT", STREAM_FILE, "plain"},
      {"after the last bar", "junk|more|game/sub/file.txt", STREAM_FILE, "plain"},
      {"mixed separators", "game\\sub//file.txt", STREAM_FILE, "plain"},
      {"archive entry", "game/data.qvd/bg/w.png", STREAM_ENTRY, "png bytes"},
      {"archive entry, any case", "game/DATA.QVD/BG/w.PNG", STREAM_ENTRY, "png bytes"},
      {"full-width letters upper-cased in the walk", "game/data.qvd/ａｂ.txt", STREAM_ENTRY, "full width"},
      {"nested archive", "game/data.qvd/inner.qvd/x.txt", STREAM_ENTRY, "inner x"},
      // Through an alias only a stream counts: anything else is a failure.
      {"node inside an archive, by alias", "game/data.qvd/bg", STREAM_FAILED, "<none>"},
      {"missing inside an archive", "game/data.qvd/no/such", STREAM_FAILED, "<none>"},
      {"version item", versionPath, STREAM_FAILED, "<none>"},
      {"a file taken as an archive", "game/sub/file.txt/", STREAM_FAILED, "<none>"},
      {"a real folder", "game/sub", STREAM_FAILED, "<none>"},
      {"nothing there, by alias", "game/sub/none.txt", STREAM_FAILED, "<none>"},
      {"no alias and no folder", "no-such-folder-here/x", STREAM_NOT_FOUND, "<none>"},
      {"full-width file name, any case", "game/ＡＢＣ.TXT", STREAM_FILE, "full width name"},
  };
  // SCOPED_TRACE tags any failure with the case name, since all cases share the same checks.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StreamResult r;
    std::string got = Read(c.path.c_str(), &r);
    EXPECT_EQ(r, c.result);
    EXPECT_EQ(got, c.content);
    EXPECT_EQ(mng->Find(c.path.c_str()), c.result);
  }
  ref_ptr<IGStream> s;
  EXPECT_EQ(mng->Open("game/sub/file.txt", s.ReleaseAndGetAddressOf()), 0);
  EXPECT_EQ(mng->Open("game/data.qvd/bg", s.ReleaseAndGetAddressOf()), static_cast<HRESULT>(0x80004005u));
}

// With aliases off (OpenPath's last argument false), the manager reports more kinds of result.
// Nodes and archive roots come back as STREAM_IN_ARCHIVE, and a missing file comes back as
// STREAM_NOT_FOUND rather than STREAM_FAILED.
TEST_F(VeskStreamMngTest, ReportsNodesAndMissingFilesWithoutAliases) {
  // A tree below the current folder, walked by relative paths.
  TempFolder local(".");
  // The tree sits under the current folder so a relative path reaches it. For a folder ending in
  // "/tmp123", base is "tmp123".
  std::string base = local.Path().substr(local.Path().rfind('/') + 1);
  local.Write("data.qvd", data);
  local.MakeFolder("sub");
  struct Case {
    const char* name;
    std::string path;
    StreamResult result;
  } cases[] = {
      {"node inside an archive", base + "/data.qvd/bg", STREAM_IN_ARCHIVE},
      {"archive as a folder", base + "/data.qvd/", STREAM_IN_ARCHIVE},
      {"nothing after the archive", base + "\\data.qvd\\", STREAM_IN_ARCHIVE},
      {"entry", base + "/data.qvd/bg/w.png", STREAM_ENTRY},
      {"nothing there", base + "/sub/none.txt", STREAM_NOT_FOUND},
      {"a real folder", base + "/sub", STREAM_FAILED},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(mng->Find(c.path.c_str()), c.result);
    // With a null stream pointer, OpenPath only classifies the path, and its result must match
    // Find's.
    EXPECT_EQ(mng->OpenPath(c.path.c_str(), nullptr, false), c.result);
  }
}

// Each path tries to reach outside the search folders: a ".." step, an absolute, drive or server
// path, an absolute path after a bar, or ".." after an archive. Each must fail in both calls and
// leave no stream.
TEST_F(VeskStreamMngTest, RefusesPathsThatLeaveTheGameFolders) {
  dir.Write("secret.txt", "secret");
  // The file really exists, so the refusal comes from the form of the path and not from a missing
  // file.
  std::string absolute = dir / "secret.txt";
  for (const std::string& path :
       {std::string("game/sub/../secret.txt"), std::string("game/../x"), std::string("../etc/passwd"),
        absolute, std::string("\\") + absolute, std::string("C:/secret.txt"), std::string("c:secret.txt"),
        std::string("//server/share/x"), std::string("x|/etc/passwd"), std::string("game/data.qvd/../sub/file.txt")}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(mng->Find(path.c_str()), STREAM_FAILED);
    ref_ptr<IGStream> s;
    EXPECT_EQ(mng->OpenPath(path.c_str(), s.ReleaseAndGetAddressOf(), false), STREAM_FAILED);
    EXPECT_FALSE(s.IsValid());
  }
}

// An alias can hold several folders, tried in turn. The first is an archive, so "pic/bg/w.png" is
// read as an entry through it; the second is a real folder.
TEST_F(VeskStreamMngTest, TriesAliasPrefixesInTurn) {
  TempFolder other;
  other.Write("only-here.txt", "second prefix");
  mng->SetSearchPath("pic", (dir / "data.qvd").c_str());
  EXPECT_EQ(Read("pic/bg/w.png"), "png bytes");
  mng->AddSearchPath("pic", other.Path().c_str());
  EXPECT_EQ(Read("pic/only-here.txt"), "second prefix");
  StreamResult r;
  // A name found under neither prefix ends as STREAM_FAILED, as every aliased miss does.
  Read("pic/none", &r);
  EXPECT_EQ(r, STREAM_FAILED);
  // SetSearchPath replaces the list; an empty folder adds nothing.
  mng->SetSearchPath("pic", other.Path().c_str());
  mng->AddSearchPath("pic", "");
  // Only the second folder remains, so the entry found earlier through the archive is gone.
  Read("pic/bg/w.png", &r);
  EXPECT_EQ(r, STREAM_FAILED);
  // Aliases apply to the first segment only, and only when asked for.
  EXPECT_EQ(mng->OpenPath("pic/only-here.txt", nullptr, false), STREAM_NOT_FOUND);
}

// Once an archive has been opened, an entry not read before is still served after the file on disk
// is overwritten with plain text. Yet OpenArchive on the same path now returns a failure code.
TEST_F(VeskStreamMngTest, KeepsOpenedArchivesInItsCache) {
  EXPECT_EQ(Read("game/data.qvd/bg/w.png"), "png bytes");
  // The file is replaced on disk; the cached archive still reads the old one.
  dir.Write("data.qvd", "not an archive any more");
  EXPECT_EQ(Read("game/data.qvd/parts/a.txt"), "part a");
  ref_ptr<IGArchive> archive;
  EXPECT_EQ(mng->OpenArchive("game/data.qvd", archive.ReleaseAndGetAddressOf()),
            static_cast<HRESULT>(0x80004005u));
}

// OpenArchive hands back the archive itself, whose OpenEntry takes names inside it. A path to a
// plain file gives a failure code.
TEST_F(VeskStreamMngTest, OpensAnArchiveByPath) {
  ref_ptr<IGArchive> archive;
  ASSERT_EQ(mng->OpenArchive("game/data.qvd", archive.ReleaseAndGetAddressOf()), 0);
  ref_ptr<IGStream> s;
  ASSERT_EQ(archive->OpenEntry("bg/w.png", s.ReleaseAndGetAddressOf()), 0);
  EXPECT_EQ(ReadAll(s.Get()), Bytes("png bytes"));
  // The archive itself upper-cases single-byte letters only.
  EXPECT_EQ(archive->OpenEntry("ａｂ.txt", s.ReleaseAndGetAddressOf()), static_cast<HRESULT>(0x80004005u));
  // The entry is found only when its full-width letters are written as stored. The manager's own
  // walk in the first test also found it in lower case.
  EXPECT_EQ(archive->OpenEntry("ＡＢ.txt", s.ReleaseAndGetAddressOf()), 0);
  EXPECT_EQ(mng->OpenArchive("game/sub/file.txt", archive.ReleaseAndGetAddressOf()),
            static_cast<HRESULT>(0x80004005u));
}

// Both calls must return the same object, and that object must be a VeskStreamMng.
TEST(VeskStreamMngSingleton, IsMadeOnceThroughTheInterfaceManager) {
  IGStreamMng* a = VeskIfSingleton<IGStreamMng>::GetOrCreate(CLSID_VeskStreamMng, CLSID_VeskStreamMng);
  ASSERT_NE(a, nullptr);
  EXPECT_NE(dynamic_cast<VeskStreamMng*>(a), nullptr);
  EXPECT_EQ(VeskIfSingleton<IGStreamMng>::GetOrCreate(CLSID_VeskStreamMng, CLSID_VeskStreamMng), a);
}

// Given to SetSpecialFolderMaker, this creates the per-user folder object and gives it the
// manufacturer and product it is asked for.
VeskObject* MakeFolder(const char* manufacturer, const char* product) {
  auto* folder = new VeskSpecialFolder;
  folder->SetIdentity(manufacturer, product);
  return folder;
}

// Full paths: taken inside the game's folder (the current folder) and the
// running application's per-user folders, after "..", "." and symbolic
// links are settled; refused anywhere else.
TEST_F(VeskStreamMngTest, TakesFullPathsOnlyInsideTheProgramsOwnFolders) {
  namespace fs = std::filesystem;
  TempFolder game(".");  // inside the current folder: the game's folder
  game.Write("save.dat", "in the game folder");
  game.MakeFolder("sub");
  TempFolder home;  // the per-user folders
  // XDG_CONFIG_HOME is pointed at the temporary home, so the per-user folder becomes
  // home/Maker/Product. The old value, or the fact that it was unset, is kept so it can be put
  // back at the end.
  const char* oldConfig = std::getenv("XDG_CONFIG_HOME");
  std::string savedConfig = oldConfig ? oldConfig : "";
  setenv("XDG_CONFIG_HOME", home.Path().c_str(), 1);
  home.MakeFolder("Maker");
  home.MakeFolder("Maker/Product");
  home.Write("Maker/Product/user.dat", "per-user");
  home.Write("Maker/elsewhere.dat", "beside the folder");
  dir.Write("secret.txt", "secret");
  // A symbolic link inside the game folder points at dir. A path through it must be refused once
  // the link is followed.
  fs::create_symlink(FileCanonicalPath(dir.Path().c_str()), FileCanonicalPath((game / "link").c_str()));

  // The folder maker and the current app supply the identity "Maker"/"Product" from which the
  // per-user folder is found. Both are cleared at the end.
  SetSpecialFolderMaker(&MakeFolder);
  ref_ptr<VeskApp> app(new VeskApp);
  AppIdentity identity;
  identity.manufacturer = "Maker";
  identity.product = "Product";
  app->SetAppIdentity(&identity, nullptr);
  SetCurrentApp(app.Get());

  // Canonical forms, so the expected full paths match after any links in the temporary folders'
  // own paths are settled.
  const std::string g = FileCanonicalPath(game.Path().c_str());
  const std::string h = FileCanonicalPath(home.Path().c_str());
  struct Case {
    const char* name;
    std::string path;
    std::string text;  // "<none>" when refused
  };
  const std::vector<Case> cases = {
      {"a file in the game folder", g + "/save.dat", "in the game folder"},
      {"written with backslashes", "\\" + g.substr(1) + "\\save.dat", "in the game folder"},
      {"\"..\" that stays inside", g + "/sub/../save.dat", "in the game folder"},
      {"a per-user folder", h + "/Maker/Product/user.dat", "per-user"},
      {"beside the per-user folder", h + "/Maker/elsewhere.dat", "<none>"},
      {"\"..\" that leaves", h + "/Maker/Product/../elsewhere.dat", "<none>"},
      {"outside every folder", dir / "secret.txt", "<none>"},
      {"a link out of the game folder", g + "/link/secret.txt", "<none>"},
      {"a server path", "/" + g + "/save.dat", "<none>"},
  };
  // Each accepted path reads as STREAM_FILE with its text, and each refused path gives
  // STREAM_FAILED with no stream.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StreamResult r;
    EXPECT_EQ(Read(c.path.c_str(), &r), c.text);
    EXPECT_EQ(r, c.text == "<none>" ? STREAM_FAILED : STREAM_FILE);
  }
  // Relative paths keep their rules, also where they would land inside.
  EXPECT_EQ(mng->Find((game.Path() + "/sub/../save.dat").c_str()), STREAM_FAILED);

  // Global state is undone before the end so later tests see no current app and the user's own
  // config folder.
  SetCurrentApp(nullptr);
  SetSpecialFolderMaker(nullptr);
  if (oldConfig) {
    setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1);
  } else {
    unsetenv("XDG_CONFIG_HOME");
  }
}

}  // namespace
