// Saves made during a run: the run loop captures each page, a save made
// from the page's wait stores that capture.
#include <gtest/gtest.h>

#include "ScenarioPlayerFixture.h"
#include "scenario/SaveDataFile.h"
#include "scenario/ScenarioTree.h"

namespace {

const std::vector<std::string> kScript = {
    "%line%,%seq%,%text%",
    "1,@start,",
    "2,,first",
    "3,*sub,",
    "4,,second",
    "5,,third",
};

}  // namespace

class ScenarioSaveRun : public ScenarioPlayerTest {};

TEST_F(ScenarioSaveRun, ASaveFromAPageStoresThePagesCapture) {
  ASSERT_EQ(Append("main", Csv(kScript)), S_OK);
  std::vector<uint8_t> file;
  director->onPage = [&](IGScPlayer* p) -> VESK_SC_SEQ_RESULT {
    p->GetGameNode()->GetOrCreateLong("flags/late")->Set(1);
    if (director->pages == 2) {
      ref_ptr<VeskMemStream> out(new VeskMemStream());
      EXPECT_EQ(p->WriteSaveData(out.Get(), nullptr), S_OK);
      file.resize(out->GetSize());
      out->Seek(0);
      out->Read(file.data(), static_cast<uint32_t>(file.size()));
    }
    return VESK_SC_SEQ_CONTINUE;
  };
  ASSERT_EQ(player->Start("start"), S_OK);
  ASSERT_EQ(player->Run(director.Get()), S_OK);
  ASSERT_FALSE(file.empty());
  ref_ptr<IGCDBNode> body;
  ref_ptr<VeskMemStream> in(new VeskMemStream(file.data(), static_cast<uint32_t>(file.size())));
  ASSERT_EQ(player->ReadSaveData(in.Get(), nullptr, body.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_EQ(TreeString(body.Get(), "sequence/0/label"), "start.sub");
  EXPECT_EQ(body->GetOrCreateLong("sequence/0/lineno")->Get(), 4);
  // Set by the first page's wait, after that page's capture: the second
  // page's capture holds it.
  EXPECT_EQ(body->GetOrCreateLong("local/flags/late")->Get(), 1);
}

// Line numbers in a script are integer cells: a save made at a page is
// found again by its line and loads (regression: the check once read the
// cells as text and refused every saved position).
TEST_F(ScenarioSaveRun, ASaveFromAPageLoadsBackAtItsLine) {
  ASSERT_EQ(Append("main", Csv(kScript)), S_OK);
  std::vector<uint8_t> file;
  director->onPage = [&](IGScPlayer* p) -> VESK_SC_SEQ_RESULT {
    if (director->pages == 2) {
      ref_ptr<VeskMemStream> out(new VeskMemStream());
      EXPECT_EQ(p->WriteSaveData(out.Get(), nullptr), S_OK);
      file.resize(out->GetSize());
      out->Seek(0);
      out->Read(file.data(), static_cast<uint32_t>(file.size()));
    }
    return VESK_SC_SEQ_CONTINUE;
  };
  ASSERT_EQ(player->Start("start"), S_OK);
  ASSERT_EQ(player->Run(director.Get()), S_OK);
  ASSERT_FALSE(file.empty());
  ref_ptr<VeskMemStream> in(new VeskMemStream(file.data(), static_cast<uint32_t>(file.size())));
  EXPECT_EQ(player->LoadGame(in.Get()), S_OK);
}
