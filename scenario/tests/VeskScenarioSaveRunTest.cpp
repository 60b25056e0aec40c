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

namespace {

// Two nested calls: "sub" is called from "start" and returns to its sub
// label "back"; inside "sub" the sub label "inner" calls "deep", which ends
// at the next big label and so returns to "sub.tail".
const std::vector<std::string> kCalls = {
    "%line%,%seq%,%text%",
    "1,@start,",
    "2,,before the call",
    "3,\"$gosub sub,back\",",
    "4,,skipped by the call",
    "5,*back,",
    "6,,after the return",
    "7,&sub,",
    "8,,sub one",
    "9,*inner,",
    "10,\"$gosub deep,tail\",",
    "11,,skipped by the inner call",
    "12,*tail,",
    "13,,sub two",
    "14,$return,",
    "15,&deep,",
    "16,,deep page",
    "17,@end,",
    "18,,end page",
};

// "page<TAB>label<TAB>line" of every page event, the rest cut off.
std::vector<std::string> PagePositions(const VeskRecordingDirector& director)
{
    std::vector<std::string> positions;
    for (const std::string& event : director.events) {
        if (event.compare(0, 5, "page\t") != 0)
            continue;
        const size_t label = event.find('\t', 5);
        const size_t line = event.find('\t', label + 1);
        positions.push_back(event.substr(5, line - 5));
    }
    return positions;
}

}  // namespace

TEST_F(ScenarioSaveRun, ALoadInsideNestedCallsResumesThereAndReturnsThroughTheSavedStack) {
  ASSERT_EQ(Append("main", Csv(kCalls)), S_OK);
  std::vector<uint8_t> file;
  director->onPage = [&](IGScPlayer* p) -> VESK_SC_SEQ_RESULT {
    const std::string text = TreeString(p->GetPageNode(), "text/text");
    if (text == "sub one")
      p->GetGameNode()->GetOrCreateLong("flags/seen")->Set(3);
    if (text != "deep page")
      return VESK_SC_SEQ_CONTINUE;
    ref_ptr<VeskMemStream> out(new VeskMemStream());
    EXPECT_EQ(p->WriteSaveData(out.Get(), nullptr), S_OK);
    file.resize(out->GetSize());
    out->Seek(0);
    out->Read(file.data(), static_cast<uint32_t>(file.size()));
    return VESK_SC_SEQ_EXIT;
  };
  ASSERT_EQ(player->Start("start"), S_OK);
  ASSERT_EQ(player->Run(director.Get()), S_OK);
  ASSERT_EQ(PagePositions(*director),
            (std::vector<std::string>{"start\t2", "sub\t8", "deep\t16"}));
  ASSERT_FALSE(file.empty());

  // Bottom first: each caller waits at its return label's row.
  ref_ptr<IGCDBNode> body;
  ref_ptr<VeskMemStream> in(new VeskMemStream(file.data(), static_cast<uint32_t>(file.size())));
  ASSERT_EQ(player->ReadSaveData(in.Get(), nullptr, body.ReleaseAndGetAddressOf()), S_OK);
  const std::vector<std::pair<std::string, int32_t>> saved = {{"start.back", 5}, {"sub.tail", 12}, {"deep", 16}};
  for (size_t i = 0; i < saved.size(); ++i) {
    SCOPED_TRACE(i);
    const std::string entry = "sequence/" + std::to_string(i);
    EXPECT_EQ(TreeString(body.Get(), (entry + "/label").c_str()), saved[i].first);
    EXPECT_EQ(body->GetOrCreateLong((entry + "/lineno").c_str())->Get(), saved[i].second);
  }
  EXPECT_EQ(body->GetNode(("sequence/" + std::to_string(saved.size())).c_str()), nullptr);

  // A fresh player with the same script, loaded and run.
  ref_ptr<VeskScenario> fresh(new VeskScenario());
  ref_ptr<IGCDBNode> freshRoot = CreateCDBNode();
  freshRoot->GetOrCreateLong("global_savedata/init")->Set(1);
  ASSERT_EQ(fresh->Init(freshRoot.Get(), false), S_OK);
  std::string script = Csv(kCalls);
  ref_ptr<IGStream> source(new VeskMemStream(script.data(), uint32_t(script.size())));
  ASSERT_EQ(fresh->AppendFile(source.Get(), "main"), S_OK);
  ref_ptr<VeskMemStream> load(new VeskMemStream(file.data(), static_cast<uint32_t>(file.size())));
  ASSERT_EQ(fresh->LoadGame(load.Get()), S_OK);
  ASSERT_EQ(fresh->GetCallStack().size(), saved.size());
  size_t i = 0;
  for (const ExecFrame& frame : fresh->GetCallStack()) {
    SCOPED_TRACE(i);
    EXPECT_EQ(frame.label.fullName, saved[i].first);
    EXPECT_EQ(frame.line, saved[i].second);
    ++i;
  }
  EXPECT_EQ(fresh->GetGameNode()->GetOrCreateLong("flags/seen")->Get(), 3);

  ref_ptr<VeskRecordingDirector> second(new VeskRecordingDirector());
  ASSERT_EQ(fresh->Run(second.Get()), S_OK);
  // The saved page again, then each return lands on its caller's return label.
  EXPECT_EQ(PagePositions(*second),
            (std::vector<std::string>{"deep\t16", "sub.tail\t13", "start.back\t6"}));
  EXPECT_TRUE(fresh->IsCallStackEmpty());
  EXPECT_EQ(TakeMessages(), std::vector<std::string>{});
  fresh->Term();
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
