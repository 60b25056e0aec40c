// Save data through the player: the snapshot, writing, the thumbnail,
// reading back, loading a game, and refusing damaged files without
// touching the player.
#include "scenario/tests/ScenarioStateFixture.h"

#include <cstring>
#include <random>

#include "kernel/IGInterfaceMng.h"
#include "kernel/VeskClassGuids.h"
#include "platform/Files.h"
#include "platform/null/ChildProcess.h"
#include "scenario/SaveDataFile.h"
#include "scenario/tests/ScenarioPictureFakes.h"
#include "secure/IGSecureMng.h"
#include "storage/LittleEndian.h"
#include "tests/support/AllocationWatch.h"

namespace {

// Reads the whole stream from its start into a vector. The empty check skips Read when the size is
// 0, so a stream nothing was written to gives an empty vector. The stream's position is left after
// its data.
std::vector<uint8_t> Bytes(VeskMemStream* stream) {
  std::vector<uint8_t> bytes(stream->GetSize());
  stream->Seek(0);
  if (!bytes.empty()) stream->Read(bytes.data(), static_cast<uint32_t>(bytes.size()));
  return bytes;
}

// Builds a memory stream from the vector's data pointer and size. Every caller keeps the vector
// alive and unchanged until the call that reads the stream returns.
ref_ptr<VeskMemStream> Over(std::vector<uint8_t>& bytes) {
  return ref_ptr<VeskMemStream>(new VeskMemStream(bytes.data(), static_cast<uint32_t>(bytes.size())));
}

}  // namespace

class VeskScenarioSaveData : public ScenarioStateTest {
protected:
  // Turns thumbnails on, starts play time at the current tick, sets the page text to "page one"
  // and defines flag f as 11. Tests compare saved and loaded results against those two values.
  void SetUp() override {
    ScenarioStateTest::SetUp();
    root->GetOrCreateLong("savedata/thumbnail")->Set(1);
    A::PlayTimeOrigin(*player) = GetTickCount();
    player->GetPageNode()->GetOrCreateString("text/text")->Set("page one");
    player->DefineFlag("f", true, 11, true);
  }

  // Writes the current snapshot with the given kind (null for none) and returns the file's bytes.
  // A failed write is recorded as a test failure, but the bytes written so far are still returned.
  std::vector<uint8_t> Save(const char* kind = nullptr) {
    ref_ptr<VeskMemStream> out(new VeskMemStream());
    EXPECT_EQ(player->WriteSaveData(out.Get(), kind), S_OK);
    return Bytes(out.Get());
  }

  // Takes the file by value, so the stream from Over reads a copy this call owns. On a failed read
  // the failure is recorded and an empty ref_ptr comes back.
  ref_ptr<IGCDBNode> Body(std::vector<uint8_t> file) {
    ref_ptr<IGCDBNode> body;
    SaveDataHeader header;
    EXPECT_EQ(player->ReadSaveData(Over(file).Get(), &header, body.ReleaseAndGetAddressOf()), S_OK);
    return body;
  }

  // A save holds the position it was made at, and a load enters it: gives
  // p a script whose label "a" has lines 1 and 2, and a call stack standing
  // at line 2 of it.
  static void AtLabelLine(VeskScenario& p) {
    std::string script = "%line%,%seq%\r\n1,@a\r\n2,";
    ref_ptr<IGStream> source(new VeskMemStream(script.data(), static_cast<uint32_t>(script.size())));
    ASSERT_EQ(p.AppendFile(source.Get(), "s"), S_OK);
    A::CallStack(p).emplace_back();
    A::CallStack(p).back().line = 2;
    A::CallStack(p).back().label.fullName = "a";
  }

  // A second player over the same root, standing where a load can enter.
  ref_ptr<VeskScenario> OtherPlayer() {
    // Shares the saving player's root, so the savedata keys are the same. Tables, locals and page
    // state are fresh, so a load into this player starts from nothing the saving player left.
    ref_ptr<VeskScenario> other(new VeskScenario());
    A::Root(*other) = root;
    A::Tables(*other) = ref_ptr<IGCDBNode>(new VeskCDBNode());
    other->InitLocalVariables();
    other->ResetPageState();
    AtLabelLine(*other);
    return other;
  }

  // Each call adds one history record with the given text and true as the second argument.
  // AMergedRecordLeavesTheSnapshotAsCaptured shows that false instead opens a record which the
  // next true call joins onto.
  void AddPage(const char* text) {
    ref_ptr<IGCDBNode> page(new VeskCDBNode());
    page->GetOrCreateString("text/text")->Set(text);
    player->AddHistory(page.Get(), true);
  }

  // Image hooks the tests inspect. shrinks counts shrink calls and lastOptions holds the options
  // string of the last JPEG written.
  FakeImageHooks images;
};

TEST_F(VeskScenarioSaveData, NothingIsWrittenBeforeTheFirstCapture) {
  ref_ptr<VeskMemStream> out(new VeskMemStream());
  // No CaptureSaveState has run, so there is no snapshot: the write fails and the stream stays at
  // size 0.
  EXPECT_EQ(player->WriteSaveData(out.Get(), nullptr), VESK_E_FAIL);
  EXPECT_EQ(out->GetSize(), 0u);
}

TEST_F(VeskScenarioSaveData, ASaveHoldsItsCapturesState) {
  // The edits after the capture ("page two", flag 12) must not reach the file. The body holds the
  // captured "page one" and 11 under page/ and local/flags/.
  player->CaptureSaveState();
  player->GetPageNode()->GetOrCreateString("text/text")->Set("page two");
  player->SetFlag("f", 12);
  ref_ptr<IGCDBNode> body = Body(Save());
  EXPECT_EQ(StringAt(body.Get(), "page/text/text"), "page one");
  EXPECT_EQ(IntAt(body.Get(), "local/flags/f"), 11);
}

TEST_F(VeskScenarioSaveData, PlayTimeRoundsToTheNearestSecond) {
  struct Case {
    int64_t ms;
    int64_t base;
    int32_t seconds;
  } cases[] = {{1400, 0, 1}, {1600, 0, 2}, {499, 0, 0}, {500, 0, 1}, {1400, 100, 101}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ms);
    // Each case restarts the origin at the current tick before adding base and elapsed time, so
    // earlier cases' clock advances do not count.
    A::PlayTimeOrigin(*player) = GetTickCount();
    A::PlayTimeBase(*player) = c.base;
    clock.clock().AdvanceMilliseconds(c.ms);
    player->CaptureSaveState();
    // The extra 5000 ms after the capture shows that play time is fixed when the capture is taken,
    // not when the file is written.
    clock.clock().AdvanceMilliseconds(5000);
    EXPECT_EQ(IntAt(Body(Save()).Get(), "local/game/playtime"), c.seconds);
  }
}

TEST_F(VeskScenarioSaveData, HistoryIsStoredOldestAsZeroAndComesBackInOrder) {
  for (const char* t : {"a", "b", "c"}) AddPage(t);
  player->CaptureSaveState();
  ref_ptr<IGCDBNode> body = Body(Save());
  // In the save, index 0 is the oldest record ("a"). After a load, GetHistoryAt counts the other
  // way, with index 0 the newest (see LoadingRestoresTheGame).
  EXPECT_EQ(StringAt(body.Get(), "history/2/text/text"), "c");
  EXPECT_EQ(StringAt(body.Get(), "history/1/text/text"), "b");
  EXPECT_EQ(StringAt(body.Get(), "history/0/text/text"), "a");
}

TEST_F(VeskScenarioSaveData, OnlyTheSavedHistoryLimitIsKept) {
  // The second argument bounds what a save keeps. Of the 200 records, only the newest 10 ("190" to
  // "199") are saved as indices 0 to 9, and index 10 is absent.
  player->SetHistoryLimit(200, 10);
  for (int i = 0; i < 200; ++i) AddPage(std::to_string(i).c_str());
  player->CaptureSaveState();
  ref_ptr<IGCDBNode> body = Body(Save());
  EXPECT_EQ(StringAt(body.Get(), "history/9/text/text"), "199");
  EXPECT_EQ(StringAt(body.Get(), "history/0/text/text"), "190");
  EXPECT_EQ(body->GetNode("history/10"), nullptr);
}

TEST_F(VeskScenarioSaveData, AMergedRecordLeavesTheSnapshotAsCaptured) {
  ref_ptr<IGCDBNode> page(new VeskCDBNode());
  page->GetOrCreateString("text/text")->Set("first half ");
  // False opens a record. The true call after the capture joins the second text onto it, so the
  // live record reads both halves while the saved one keeps only the first.
  player->AddHistory(page.Get(), false);
  player->CaptureSaveState();
  page->GetOrCreateString("text/text")->Set("second half");
  player->AddHistory(page.Get(), true);
  EXPECT_EQ(StringAt(player->GetHistoryAt(0), "text/text"), "first half second half");
  EXPECT_EQ(StringAt(Body(Save()).Get(), "history/0/text/text"), "first half ");
}

TEST_F(VeskScenarioSaveData, ThumbnailSizes) {
  // Every case captures the same 800 x 600 frame of one colour, so the expected width, height and
  // pixel follow from the size keys alone.
  PublishedFrame frame(800, 600, 0xFF336699);
  struct Case {
    const char* name;
    int32_t cx, cy;
    uint32_t w, h;
    int shrinks;
  } cases[] = {
      {"capture size", 0, 0, 800, 600, 0},
      {"width only", 400, 0, 400, 300, 1},
      {"both given", 160, 100, 160, 100, 1},
      {"both equal to the capture", 800, 600, 800, 600, 0},
      {"a negative size key gives none", -1, 0, 0, 0, 0},
      {"a zero height gives none", 1, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    root->GetOrCreateLong("savedata/thumbnail_size_cx")->Set(c.cx);
    root->GetOrCreateLong("savedata/thumbnail_size_cy")->Set(c.cy);
    // images lives across cases, so the shrink count is reset before each capture.
    images.shrinks = 0;
    player->CaptureSaveState();
    player->CaptureThumbnail();
    std::vector<uint8_t> file = Save();
    // The thumbnail's width and height are the header words at bytes 612 and 616.
    EXPECT_EQ(GetU32(file.data() + 612), c.w);
    EXPECT_EQ(GetU32(file.data() + 616), c.h);
    EXPECT_EQ(images.shrinks, c.shrinks);
    ref_ptr<IGBg> thumbnail;
    // ReadSaveInfo returns S_OK even when the file has no picture. The thumbnail out-pointer is
    // then left empty.
    EXPECT_EQ(player->ReadSaveInfo(Over(file).Get(), nullptr, thumbnail.ReleaseAndGetAddressOf(), nullptr), S_OK);
    if (c.w == 0) {
      EXPECT_FALSE(thumbnail.IsValid());
      continue;
    }
    ASSERT_TRUE(thumbnail.IsValid());
    int32_t w = 0, h = 0;
    thumbnail->GetSize(&w, &h);
    EXPECT_EQ(uint32_t(w), c.w);
    EXPECT_EQ(uint32_t(h), c.h);
    // The alpha byte is masked off, so only the first pixel's colour is compared with the frame's.
    EXPECT_EQ(thumbnail->GetBits()[0] & 0xFFFFFF, 0x336699u);
  }
  // Holds the options of the last case that wrote a JPEG: quality 50, baseline, fast method.
  EXPECT_EQ(images.lastOptions, "<jpeg quality=50 baseline=enable method=fast>");
}

TEST_F(VeskScenarioSaveData, WithoutAPictureTheThumbnailLengthIsZero) {
  player->CaptureSaveState();
  std::vector<uint8_t> file = Save();
  // Byte 608 holds the info block's size. The info block starts at 620, so the thumbnail length
  // word sits right after it, at 620 + info.
  const uint32_t info = GetU32(file.data() + 608);
  EXPECT_EQ(GetU32(file.data() + 620 + info), 0u);
  EXPECT_EQ(GetU32(file.data() + 612), 0u);
  EXPECT_EQ(GetU32(file.data() + 616), 0u);
  ref_ptr<IGBg> untouched;
  // A non-null marker that is never dereferenced. Its surviving unchanged shows that ReadSaveInfo
  // writes nothing when there is no picture.
  IGBg* out = reinterpret_cast<IGBg*>(0x1);
  EXPECT_EQ(player->ReadSaveInfo(Over(file).Get(), nullptr, &out, nullptr), S_OK);
  EXPECT_EQ(out, reinterpret_cast<IGBg*>(0x1)) << "a missing part leaves its out-pointer as it was";
  // Without a JPEG saver the size is recorded and the length is 0.
  {
    PublishedFrame frame(800, 600, 0xFF000000);
    player->CaptureThumbnail();
    // The saver is put back right after Save, so the rest of the test and the fixture keep it.
    // Without it the header still records 800 x 600 but the length is 0.
    const auto saver = GetScenarioImageHooks().saveJpeg;
    GetScenarioImageHooks().saveJpeg = nullptr;
    std::vector<uint8_t> noJpeg = Save();
    GetScenarioImageHooks().saveJpeg = saver;
    EXPECT_EQ(GetU32(noJpeg.data() + 612), 800u);
    EXPECT_EQ(GetU32(noJpeg.data() + 616), 600u);
    EXPECT_EQ(GetU32(noJpeg.data() + 620 + GetU32(noJpeg.data() + 608)), 0u);
    EXPECT_EQ(player->ReadSaveInfo(Over(noJpeg).Get(), nullptr, &out, nullptr), S_OK);
    EXPECT_EQ(out, reinterpret_cast<IGBg*>(0x1));
    // Dropping the captured screen leaves the snapshot without a picture for the last part of the
    // test.
    A::Snapshot(*player).screen.Release();
  }
  // With "savedata/thumbnail" 0 the screen is never taken.
  PublishedFrame frame(800, 600, 0xFF000000);
  // With the key at 0, CaptureThumbnail takes nothing, even though a frame is published, so the
  // saved width is 0.
  root->GetOrCreateLong("savedata/thumbnail")->Set(0);
  player->CaptureThumbnail();
  EXPECT_EQ(GetU32(Save().data() + 612), 0u);
}

TEST_F(VeskScenarioSaveData, AnEmptyInfoBlockHidesTheThumbnail) {
  PublishedFrame frame(800, 600, 0xFF112233);
  player->CaptureSaveState();
  player->CaptureThumbnail();
  std::vector<uint8_t> file = Save();
  const uint32_t info = GetU32(file.data() + 608);
  ASSERT_NE(GetU32(file.data() + 612), 0u);
  // Removes the info block and sets its size word to 0. Everything after the block shifts down
  // with it, so the thumbnail and body stay where the new size says they are.
  file.erase(file.begin() + 620, file.begin() + 620 + info);
  PutU32(file.data() + 608, 0);
  ref_ptr<IGBg> thumbnail;
  ref_ptr<IGCDBNode> infoTree;
  EXPECT_EQ(player->ReadSaveInfo(Over(file).Get(), nullptr, thumbnail.ReleaseAndGetAddressOf(),
                                 infoTree.ReleaseAndGetAddressOf()),
            S_OK);
  // The header still records a width (checked above), yet with an empty info block neither the
  // thumbnail nor an info tree is handed out.
  EXPECT_FALSE(thumbnail.IsValid());
  EXPECT_FALSE(infoTree.IsValid());
  EXPECT_TRUE(Body(file).IsValid()) << "the body still reads";
}

TEST_F(VeskScenarioSaveData, TheDirectorFillsTheInfoBlock) {
  auto director = AttachDirector();
  // The director's fill callback runs while the file is written and adds game/title to the info
  // tree. Reading the info block later gives that title back.
  director->fill = [](IGCDBNode* info) { info->GetOrCreateString("game/title")->Set("chapter"); };
  player->CaptureSaveState();
  std::vector<uint8_t> file = Save("SaveData");
  ref_ptr<IGCDBNode> info;
  SaveDataHeader header;
  ASSERT_EQ(player->ReadSaveInfo(Over(file).Get(), &header, nullptr, info.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_EQ(StringAt(info.Get(), "game/title"), "chapter");
  EXPECT_EQ(SaveHeaderKind(header), "SaveData");
  // The header also carries the kind passed to Save and the app name "vesk-test".
  EXPECT_EQ(SaveHeaderAppName(header), "vesk-test");
}

TEST_F(VeskScenarioSaveData, LoadingRestoresTheGame) {
  for (const char* t : {"a", "b", "c"}) AddPage(t);
  // The page's exec_ptr/lineno of 77 comes back after the load as the game node's
  // autosave/lastload_lineno.
  player->GetPageNode()->GetOrCreateLong("exec_ptr/lineno")->Set(77);
  AtLabelLine(*player);
  // 42,000 ms of play before the capture are restored as a play-time base of 42 seconds.
  clock.clock().AdvanceMilliseconds(42'000);
  player->CaptureSaveState();
  std::vector<uint8_t> file = Save();

  ref_ptr<VeskScenario> other = OtherPlayer();
  ASSERT_EQ(other->LoadGame(Over(file).Get()), S_OK);
  EXPECT_EQ(StringAt(other->GetPageNode(), "text/text"), "page one");
  EXPECT_EQ(other->GetFlag("f"), 11);
  EXPECT_EQ(IntAt(other->GetGameNode(), "autosave/lastload_lineno"), 77);
  ASSERT_EQ(other->GetHistoryCount(), 3);
  // After the load, index 0 is the newest record ("c"). The file stores these the other way round.
  EXPECT_EQ(StringAt(other->GetHistoryAt(0), "text/text"), "c");
  EXPECT_EQ(StringAt(other->GetHistoryAt(2), "text/text"), "a");
  EXPECT_EQ(A::PlayTimeBase(*other), 42);
  ASSERT_EQ(A::CallStack(*other).size(), 1u);
  EXPECT_EQ(A::CallStack(*other).back().line, 2);
  EXPECT_EQ(A::CallStack(*other).back().label.fullName, "a");
  // The history tree of the loaded game counts what the file held.
  auto director = ref_ptr<RecordingDirector>(new RecordingDirector(other.Get()));
  A::Director(*other) = ref_ptr<IGScDirector>(director.Get());
  other->BuildHistoryNode();
  EXPECT_EQ(IntAt(director->histories.at(0).Get(), "info/num"), 3);
  A::Director(*other).Release();
}

TEST_F(VeskScenarioSaveData, AGameLoadedAtAChoiceShowsItsWindowAsSaved) {
  // Saved at a choice: the page between two text pages (no text, the
  // window shown), her line the newest history record.
  ref_ptr<IGCDBNode> line(new VeskCDBNode());
  line->GetOrCreateString("text/text")->Set("line");
  line->GetOrCreateString("text/name")->Set("ともえ");
  line->GetOrCreateString("text/true_name")->Set("tomoe");
  player->AddHistory(line.Get(), true);
  // AdvancePage moves to a page with no text. The named line stays the newest history record, and
  // the page gets background 7.
  player->AdvancePage();
  player->GetPageNode()->GetOrCreateLong("plane/bg/no")->Set(7);
  AtLabelLine(*player);
  player->CaptureSaveState();
  std::vector<uint8_t> file = Save();

  struct Case {
    const char* name;
    bool load;
    int32_t hide;
    const char* speaker;  // null: no name item
  };
  const Case cases[] = {
      {"loaded: the window and her plate as saved", true, 0, "ともえ"},
      {"a run that opens with a choice: its pictures alone", false, 1, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ref_ptr<VeskScenario> other = OtherPlayer();
    // The unloaded case only sets the same background on a fresh player, so the two cases differ
    // in whether the page came from a load.
    if (c.load)
      ASSERT_EQ(other->LoadGame(Over(file).Get()), S_OK);
    else
      other->GetPageNode()->GetOrCreateLong("plane/bg/no")->Set(7);
    auto director = ref_ptr<RecordingDirector>(new RecordingDirector(other.Get()));
    A::Director(*other) = ref_ptr<IGScDirector>(director.Get());
    // Both cases set FirstPage to 1 before ShowPageWithoutText, so only the load separates the
    // window and name results.
    A::FirstPage(*other) = 1;
    other->ShowPageWithoutText();
    ASSERT_EQ(director->shown.size(), 1u);
    IGCDBNode* scene = director->shown[0].Get();
    EXPECT_EQ(IntAt(scene, "plane/bg/no"), 7);
    EXPECT_EQ(IntAt(scene, "page_setting/window/hide"), c.hide);
    // Only the loaded save's screen asks the director to set the window up.
    if (c.load)
      EXPECT_EQ(IntAt(scene, kPageOfLoadedSave), 1);
    else
      EXPECT_EQ(scene->GetData(kPageOfLoadedSave), nullptr);
    if (c.speaker != nullptr)
      EXPECT_EQ(StringAt(scene, "text/name"), c.speaker);
    else
      EXPECT_EQ(scene->GetData("text/name"), nullptr);
    // Neither case shows text: a page between text pages has none.
    EXPECT_EQ(scene->GetData("text/text"), nullptr);
    A::Director(*other).Release();
  }
}

class VeskScenarioDamagedSave : public VeskScenarioSaveData {
protected:
  // The player's state that a refused load must leave alone.
  void ExpectUnchanged() {
    EXPECT_EQ(StringAt(player->GetPageNode(), "text/text"), "live page");
    EXPECT_EQ(player->GetFlag("f"), 99);
    EXPECT_EQ(player->GetHistoryCount(), 1);
  }
  // The live state differs from any saved one ("live page", flag 99, a single record "live").
  // ExpectUnchanged can then tell whether a refused load touched the player.
  void MakeLive() {
    player->GetPageNode()->GetOrCreateString("text/text")->Set("live page");
    player->SetFlag("f", 99);
    player->ClearHistory();
    AddPage("live");
  }
};

TEST_F(VeskScenarioDamagedSave, EveryTruncationAndEverySizeAtItsLimitIsRefused) {
  AddPage("h");
  player->CaptureSaveState();
  const std::vector<uint8_t> good = Save();
  MakeLive();
  // Every prefix of the good file, from 0 bytes up to one byte short, must be refused.
  for (size_t n = 0; n < good.size(); ++n) {
    std::vector<uint8_t> file(good.begin(), good.begin() + n);
    EXPECT_EQ(player->LoadGame(Over(file).Get()), VESK_E_FAIL) << n;
  }
  ExpectUnchanged();
  const uint32_t info = GetU32(good.data() + 608);
  // Besides 536 and 540, the words set to all ones are the info size at 608 and the thumbnail
  // length at 620 + info. Each sets a size past the file's end, and both LoadGame and ReadSaveData
  // refuse it.
  for (uint32_t offset : {536u, 540u, 608u, 620u + info}) {
    SCOPED_TRACE(offset);
    std::vector<uint8_t> file = good;
    PutU32(file.data() + offset, 0xFFFFFFFF);
    EXPECT_EQ(player->LoadGame(Over(file).Get()), VESK_E_FAIL);
    SaveDataHeader header;
    EXPECT_EQ(player->ReadSaveData(Over(file).Get(), &header, nullptr), VESK_E_FAIL);
  }
  ExpectUnchanged();
}

TEST_F(VeskScenarioDamagedSave, OneChangedByteOfMagicNameOrKindFailsEveryRead) {
  PublishedFrame frame(800, 600, 0xFF0000FF);
  player->CaptureSaveState();
  player->CaptureThumbnail();
  const std::vector<uint8_t> good = Save("autosave");
  MakeLive();
  for (uint32_t offset : {5u, 25u, 280u, 550u}) {
    SCOPED_TRACE(offset);
    std::vector<uint8_t> file = good;
    // Flips the low bit of one byte at each offset.
    file[offset] ^= 1;
    // Offsets from 544 on are treated as the GUID region. A flip there still lets ReadSaveInfo
    // succeed with the thumbnail, but the body reads and LoadGame fail. Earlier bytes make every
    // read fail.
    const bool guid = offset >= 544;
    ref_ptr<IGBg> thumbnail;
    EXPECT_EQ(player->ReadSaveInfo(Over(file).Get(), nullptr, thumbnail.ReleaseAndGetAddressOf(), nullptr) == S_OK,
              guid);
    EXPECT_EQ(thumbnail.IsValid(), guid) << "a changed GUID leaves the thumbnail readable";
    EXPECT_EQ(player->ReadSaveData(Over(file).Get(), nullptr, nullptr), VESK_E_FAIL);
    EXPECT_EQ(player->LoadGame(Over(file).Get()), VESK_E_FAIL);
  }
  ExpectUnchanged();
}

TEST_F(VeskScenarioDamagedSave, APositionThatCannotBeEnteredChangesNothing) {
  ExecFrame frame;
  frame.line = 12;
  frame.label.fullName = "gone";
  // No script defines label "gone", so the saved position cannot be entered and the load is
  // refused.
  A::CallStack(*player).push_back(frame);
  player->CaptureSaveState();
  std::vector<uint8_t> file = Save();
  A::CallStack(*player).clear();
  MakeLive();
  EXPECT_EQ(player->LoadGame(Over(file).Get()), VESK_E_FAIL);
  ExpectUnchanged();
}

// Every capture is taken inside a run, so a save holds at least one
// position; one whose call stack is empty would end the loaded game at
// once. It is refused as a position that cannot be entered is, and the
// player is left as it was.
TEST_F(VeskScenarioDamagedSave, ASaveWithAnEmptyCallStackIsRefused) {
  ASSERT_TRUE(player->IsCallStackEmpty());
  player->CaptureSaveState();
  std::vector<uint8_t> file = Save();
  // No sequence/0 node means the body's call stack holds no entries.
  ASSERT_EQ(Body(file)->GetNode("sequence/0"), nullptr);
  MakeLive();
  EXPECT_EQ(player->LoadGame(Over(file).Get()), VESK_E_FAIL);
  ExpectUnchanged();
}

// A call stack can hold at most 10,000 entries (a deeper call is refused):
// a save with more is refused as a whole, before its positions are
// checked, and one with exactly that many loads.
TEST_F(VeskScenarioDamagedSave, ACallStackDeeperThanTheCallLimitIsRefused) {
  // Rows 1 to 97 carry their line numbers; the saved positions spread over
  // them, so that every one of them could be entered.
  std::string script = "%line%,%seq%\r\n1,@a";
  // Rows 2 to 97 follow row 1, which carries label @a, so every line from 1 to 97 exists under
  // label a.
  for (int line = 2; line <= 97; ++line) script += "\r\n" + std::to_string(line) + ",";
  ref_ptr<IGStream> source(new VeskMemStream(script.data(), static_cast<uint32_t>(script.size())));
  ASSERT_EQ(player->AppendFile(source.Get(), "deep"), S_OK);
  std::list<ExecFrame>& stack = A::CallStack(*player);
  // Runs from 0 through kMaxCallDepth inclusive, one entry past the limit.
  for (size_t i = 0; i <= VeskScenario::kMaxCallDepth; ++i) {
    stack.emplace_back();
    // The modulo binds before the addition, so lines run 1 to 97. Since 31 and 97 share no factor,
    // the lines step by 31: i = 0, 1, 2, 3 and 4 give 1, 32, 63, 94 and 28.
    stack.back().line = static_cast<int32_t>(1 + i * 31 % 97);
    stack.back().label.fullName = "a";
  }
  player->CaptureSaveState();
  std::vector<uint8_t> file = Save();
  stack.clear();
  MakeLive();
  {
    // Refused on the body's bytes: no tree is made of its 10,001 entries
    // (a node and two items each, so tens of thousands of allocations).
    AllocationWatch watch;
    EXPECT_EQ(player->LoadGame(Over(file).Get()), VESK_E_FAIL);
    // Fewer than 1000 allocations shows the depth is refused before any tree is built from the
    // body.
    EXPECT_LT(watch.Count(), 1000u);
  }
  ExpectUnchanged();
  EXPECT_TRUE(player->IsCallStackEmpty());
}

// A tree deeper than the loader takes, in the body (a quick load) or in
// the info block (the save/load screen), is damage: the body is refused as
// a whole and the player left as it was; the info tree is not handed out,
// and a body that is sound still loads.
TEST_F(VeskScenarioDamagedSave, ATreeTooDeepInEitherPartIsRefused) {
  auto director = AttachDirector();
  director->fill = [](IGCDBNode* info) { info->GetOrCreateString("game/title")->Set("chapter"); };
  AtLabelLine(*player);
  player->CaptureSaveState();
  std::vector<uint8_t> good = Save();
  ref_ptr<IGCDBNode> goodInfo;
  ASSERT_EQ(player->ReadSaveInfo(Over(good).Get(), nullptr, nullptr, goodInfo.ReleaseAndGetAddressOf()), S_OK);
  const ref_ptr<IGCDBNode> goodBody = Body(good);
  ref_ptr<IGSecureMng> registry;
  ASSERT_EQ(CreateInstance(CLSID_VeskSecureMng, &registry), S_OK);

  // The tree with a chain of nodes that deep below "local".
  auto deepened = [](IGCDBNode* tree, uint32_t levels) {
    ref_ptr<IGCDBNode> copy(new VeskCDBNode());
    EXPECT_EQ(copy->CopyFrom(tree), S_OK);
    IGCDBNode* at = copy->GetOrCreateNode("local");
    for (uint32_t i = 1; i < levels; ++i) at = at->CreateChild("a");
    return copy;
  };
  // The save file of these two trees.
  auto file = [&](IGCDBNode* info, IGCDBNode* body) {
    SaveDataHeader header;
    InitSaveHeader(&header, "vesk-test", nullptr);
    std::vector<uint8_t> stored, infoBytes = SaveTreeBytes(info);
    EXPECT_EQ(EncodeSaveBody(SaveTreeBytes(body), registry.Get(), &header, &stored), S_OK);
    SetSaveHeaderWord(&header, SaveDataLayout::kInfoSizeOffset, static_cast<uint32_t>(infoBytes.size()));
    ref_ptr<VeskMemStream> out(new VeskMemStream());
    EXPECT_EQ(WriteSaveParts(out.Get(), header, infoBytes, {}, stored), S_OK);
    return Bytes(out.Get());
  };
  // One level past the bound, so each part is tested at the bound and just beyond it.
  const uint32_t past = kCDBMaxDepth + 1;
  struct Case {
    const char* name;
    ref_ptr<IGCDBNode> info, body;
    bool infoRead, bodyLoads;
  } cases[] = {
      {"both at the depth bound", deepened(goodInfo.Get(), kCDBMaxDepth), deepened(goodBody.Get(), kCDBMaxDepth),
       true, true},
      {"a body past the depth bound", goodInfo, deepened(goodBody.Get(), past), true, false},
      {"a body 80,000 levels deep", goodInfo, deepened(goodBody.Get(), 80000), true, false},
      {"an info block past the depth bound", deepened(goodInfo.Get(), past), goodBody, false, true},
      {"an info block 80,000 levels deep", deepened(goodInfo.Get(), 80000), goodBody, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes = file(c.info.Get(), c.body.Get());
    ref_ptr<IGCDBNode> info;
    // ReadSaveInfo returns S_OK even when the info tree is refused; the tree is then not handed
    // out.
    EXPECT_EQ(player->ReadSaveInfo(Over(bytes).Get(), nullptr, nullptr, info.ReleaseAndGetAddressOf()), S_OK);
    EXPECT_EQ(info.IsValid(), c.infoRead);
    if (c.infoRead) {
      EXPECT_EQ(StringAt(info.Get(), "game/title"), "chapter");
    }
    ref_ptr<IGCDBNode> body;
    EXPECT_EQ(player->ReadSaveData(Over(bytes).Get(), nullptr, body.ReleaseAndGetAddressOf()),
              c.bodyLoads ? S_OK : VESK_E_FAIL);
    EXPECT_EQ(body.IsValid(), c.bodyLoads);
    // Resets the live state before each load, so a refusal in any case is checked against known
    // values. A success replaces the page text with "page one".
    MakeLive();
    if (c.bodyLoads) {
      EXPECT_EQ(player->LoadGame(Over(bytes).Get()), S_OK);
      EXPECT_EQ(StringAt(player->GetPageNode(), "text/text"), "page one");
    } else {
      EXPECT_EQ(player->LoadGame(Over(bytes).Get()), VESK_E_FAIL);
      ExpectUnchanged();
    }
  }
}

// A save holding more history records than the history limit keeps: only
// the newest ones are read, the others cost no more than their bytes.
TEST_F(VeskScenarioSaveData, OnlyTheHistoryALoadKeepsIsRead) {
  // Only the loading player's limit matters here: the first argument bounds what a load keeps.
  // 3000 records are saved and 200 are read back.
  player->SetHistoryLimit(0, 0);
  for (int i = 0; i < 3000; ++i) AddPage(("p" + std::to_string(i)).c_str());
  AtLabelLine(*player);
  player->CaptureSaveState();
  std::vector<uint8_t> file = Save();

  ref_ptr<VeskScenario> other = OtherPlayer();
  other->SetHistoryLimit(200, 10);
  uint64_t allocations = 0;
  {
    AllocationWatch watch;
    ASSERT_EQ(other->LoadGame(Over(file).Get()), S_OK);
    allocations = watch.Count();
  }
  ASSERT_EQ(other->GetHistoryCount(), 200);
  EXPECT_EQ(StringAt(other->GetHistoryAt(0), "text/text"), "p2999");
  // The 200 kept records are the newest: index 0 is p2999 and index 199 is p2800.
  EXPECT_EQ(StringAt(other->GetHistoryAt(199), "text/text"), "p2800");
  // The tree of 3,000 records alone would take more than 15,000.
  EXPECT_LT(allocations, 10000u);
}

TEST_F(VeskScenarioSaveData, WritesThatFallShortFail) {
  player->CaptureSaveState();
  // A stream over a fixed 700-byte buffer cannot take the whole file, so the write falls short and
  // fails.
  std::vector<uint8_t> room(700);
  EXPECT_EQ(player->WriteSaveData(Over(room).Get(), nullptr), VESK_E_FAIL);
  const std::string folder = FileMakeTempFolder();
  // A missing folder is made; one below a regular file cannot be.
  ASSERT_TRUE(FileReplace((folder + "/afile").c_str(), "x", 1));
  // The parent "afile" is a regular file, so the folder cannot be made and the write fails. The
  // next write makes its file in the temp folder.
  EXPECT_EQ(player->WriteSaveFile((folder + "/afile/save01.sav").c_str(), nullptr), VESK_E_FAIL);
  EXPECT_EQ(player->WriteSaveFile((folder + "/save01.sav").c_str(), nullptr), S_OK);
  ref_ptr<IGCDBNode> body;
  // The upper-case path reads the file written under the lower-case name.
  EXPECT_EQ(player->ReadSaveDataFile((folder + "/SAVE01.SAV").c_str(), nullptr, body.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_EQ(player->ReadSaveDataFile((folder + "/none.sav").c_str(), nullptr, nullptr), VESK_E_FAIL);
  SaveDataHeader header;
  EXPECT_EQ(player->ReadSaveInfoFile((folder + "/save01.sav").c_str(), &header, nullptr, nullptr), S_OK);
  // WriteSaveFile with a null kind gives a header kind of "SaveData".
  EXPECT_EQ(SaveHeaderKind(header), "SaveData");
  EXPECT_EQ(player->ReadSaveInfoFile((folder + "/none.sav").c_str(), &header, nullptr, nullptr), VESK_E_FAIL);
  FileRemoveTree(folder.c_str());
}

TEST_F(VeskScenarioSaveData, AKilledWriterAlwaysLeavesALoadableSlot) {
  const std::string folder = FileMakeTempFolder();
  const std::string slot = folder + "/save01.sav";
  AddPage("old");
  player->CaptureSaveState();
  ASSERT_EQ(player->WriteSaveFile(slot.c_str(), nullptr), S_OK);
  // A fixed seed gives the same kill delays on every run. The delays range from 200 to 20199.
  std::mt19937 random(17);
  for (int round = 0; round < 25; ++round) {
    SCOPED_TRACE(round);
    // Each round writes the same state as the first save. Whether the killed write left the old
    // file or a finished new one, the slot must read and hold "old".
    ASSERT_TRUE(RunChildAndKill([&] { player->WriteSaveFile(slot.c_str(), nullptr); }, 200 + random() % 20000));
    ref_ptr<IGCDBNode> body;
    EXPECT_EQ(player->ReadSaveDataFile(slot.c_str(), nullptr, body.ReleaseAndGetAddressOf()), S_OK);
    EXPECT_EQ(StringAt(body.Get(), "history/0/text/text"), "old");
  }
  FileRemoveTree(folder.c_str());
}

TEST_F(VeskScenarioSaveData, TheNextRequestCallTakesThePendingScreen) {
  PublishedFrame frame(800, 600, 0xFF445566);
  player->CaptureSaveState();
  // The capture only marks the screen as pending; no picture is taken yet.
  EXPECT_EQ(A::Snapshot(*player).screenPending, 1);
  EXPECT_FALSE(A::Snapshot(*player).screen.IsValid());
  // Also outside a run, before any request is looked at.
  EXPECT_EQ(player->CallRequest(), VESK_SC_SEQ_CONTINUE);
  EXPECT_EQ(A::Snapshot(*player).screenPending, 0);
  ASSERT_TRUE(A::Snapshot(*player).screen.IsValid());
  EXPECT_EQ(A::Snapshot(*player).screen->GetBits()[0] & 0xFFFFFF, 0x445566u);
  // A later capture draws into the same picture.
  IGBg* picture = A::Snapshot(*player).screen.Get();
  frame.Fill(0xFF778899);
  player->CaptureThumbnail();
  // A later CaptureThumbnail draws the new frame into the same picture object instead of making
  // another.
  EXPECT_EQ(A::Snapshot(*player).screen.Get(), picture);
  EXPECT_EQ(picture->GetBits()[0] & 0xFFFFFF, 0x778899u);
  // A capture while captures are off (a macro or replay runs) keeps the old one.
  player->GetPageNode()->GetOrCreateString("text/text")->Set("inside a macro");
  // With captures off, CaptureSaveState keeps the previous snapshot, so the "inside a macro" text
  // never reaches the save.
  A::CaptureEnabled(*player) = 0;
  player->CaptureSaveState();
  A::CaptureEnabled(*player) = 1;
  EXPECT_EQ(StringAt(Body(Save()).Get(), "page/text/text"), "page one");
}

TEST_F(VeskScenarioSaveData, TheLoadRequestHoldsOneStream) {
  EXPECT_FALSE(player->HasLoadRequest());
  IGStream* out = nullptr;
  // With no request set, GetLoadRequest fails.
  EXPECT_EQ(player->GetLoadRequest(&out), VESK_E_FAIL);
  ref_ptr<VeskMemStream> stream(new VeskMemStream());
  player->SetLoadRequest(stream.Get());
  EXPECT_TRUE(player->HasLoadRequest());
  // The stream comes back with a reference the caller releases.
  ASSERT_EQ(player->GetLoadRequest(&out), S_OK);
  EXPECT_EQ(out, stream.Get());
  out->Release();
  // Setting null clears the request, as ClearLoadRequest does below.
  player->SetLoadRequest(nullptr);
  EXPECT_FALSE(player->HasLoadRequest());
  player->SetLoadRequest(stream.Get());
  player->ClearLoadRequest();
  EXPECT_FALSE(player->HasLoadRequest());
}

// The engine's own hooks: the JPEG saver, the JPEG loader and ShrinkImage.
class VeskScenarioRealPictures : public ScenarioStateTest {};

TEST_F(VeskScenarioRealPictures, AThumbnailIsAReducedJpegOfTheFrame) {
  root->GetOrCreateLong("savedata/thumbnail")->Set(1);
  root->GetOrCreateLong("savedata/thumbnail_size_cx")->Set(400);
  PublishedFrame frame(800, 600, 0xFF2060A0);
  player->CaptureSaveState();
  player->CaptureThumbnail();
  ref_ptr<VeskMemStream> out(new VeskMemStream());
  ASSERT_EQ(player->WriteSaveData(out.Get(), nullptr), S_OK);
  std::vector<uint8_t> file = Bytes(out.Get());
  const uint32_t info = GetU32(file.data() + 608);
  // The thumbnail's length word follows the info block. The JPEG bytes start 4 bytes later, at 624
  // + info, and begin with the FF D8 start marker.
  const uint32_t length = GetU32(file.data() + 620 + info);
  ASSERT_GT(length, 2u);
  EXPECT_EQ(file[624 + info], 0xFF);
  EXPECT_EQ(file[625 + info], 0xD8) << "a JPEG file";
  ref_ptr<IGBg> thumbnail;
  ASSERT_EQ(player->ReadSaveInfo(Over(file).Get(), nullptr, thumbnail.ReleaseAndGetAddressOf(), nullptr), S_OK);
  ASSERT_TRUE(thumbnail.IsValid());
  int32_t w = 0, h = 0;
  thumbnail->GetSize(&w, &h);
  EXPECT_EQ(w, 400);
  EXPECT_EQ(h, 300);
  // A flat colour survives JPEG at quality 50 within a few steps.
  const uint32_t p = thumbnail->GetRowTable()[150][200];
  EXPECT_NEAR(int((p >> 16) & 0xFF), 0x20, 6);
  EXPECT_NEAR(int((p >> 8) & 0xFF), 0x60, 6);
  EXPECT_NEAR(int(p & 0xFF), 0xA0, 6);
}

// A save's header gives its thumbnail's size; the JPEG must be that size,
// found from its header before the picture is decoded. Ten saves whose
// JPEG claims 16384 x 4096 would otherwise take gigabytes on the load
// screen. A JPEG and header that agree on a size the file's bytes cannot
// hold are refused by the loader itself.
TEST_F(VeskScenarioRealPictures, AThumbnailClaimingAnotherSizeIsRefusedBeforeItIsDecoded) {
  root->GetOrCreateLong("savedata/thumbnail")->Set(1);
  root->GetOrCreateLong("savedata/thumbnail_size_cx")->Set(400);
  PublishedFrame frame(800, 600, 0xFF2060A0);
  player->CaptureSaveState();
  player->CaptureThumbnail();
  ref_ptr<VeskMemStream> out(new VeskMemStream());
  ASSERT_EQ(player->WriteSaveData(out.Get(), nullptr), S_OK);
  const std::vector<uint8_t> good = Bytes(out.Get());
  const uint32_t info = GetU32(good.data() + 608);
  const size_t jpegStart = 624 + info;
  auto withSizes = [&](uint32_t headerW, uint32_t headerH, uint16_t jpegW, uint16_t jpegH) {
    std::vector<uint8_t> file = good;
    PutU32(file.data() + 612, headerW);
    PutU32(file.data() + 616, headerH);
    // Patches the first FF C0 frame header in the JPEG. Bytes +5/+6 hold the height and +7/+8 the
    // width, high byte first. If no marker is found, only the header words change.
    for (size_t i = jpegStart; i + 8 < file.size(); ++i)
      if (file[i] == 0xFF && file[i + 1] == 0xC0) {
        file[i + 5] = uint8_t(jpegH >> 8), file[i + 6] = uint8_t(jpegH);
        file[i + 7] = uint8_t(jpegW >> 8), file[i + 8] = uint8_t(jpegW);
        break;
      }
    return file;
  };
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    bool picture;
  } cases[] = {
      {"as saved", withSizes(400, 300, 400, 300), true},
      {"JPEG claiming 16384 x 4096", withSizes(400, 300, 16384, 4096), false},
      {"header claiming 16384 x 4096", withSizes(16384, 4096, 400, 300), false},
      {"both claiming 16384 x 4096", withSizes(16384, 4096, 16384, 4096), false},
      {"JPEG one row taller", withSizes(400, 300, 400, 301), false},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    ref_ptr<IGBg> thumbnail;
    AllocationWatch watch;
    // Only a JPEG and header that agree on the saved 400 x 300 give a picture. Every other case
    // returns S_OK with no thumbnail.
    EXPECT_EQ(player->ReadSaveInfo(Over(c.file).Get(), nullptr, thumbnail.ReleaseAndGetAddressOf(), nullptr), S_OK);
    EXPECT_EQ(thumbnail.IsValid(), c.picture);
    // A 400 x 300 picture at 4 bytes a pixel is 480,000 bytes, under the 1 MiB bound. 16384 x 4096
    // would be 256 MiB, so no case may allocate for the claimed size.
    EXPECT_LE(watch.Largest(), size_t(1) << 20);
  }
}

