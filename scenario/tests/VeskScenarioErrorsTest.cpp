// Script error reports with their position prefix, and the state dump.
#include "scenario/tests/ScenarioStateFixture.h"

#include "platform/Files.h"
#include "platform/null/ScriptedMessageBoxes.h"

// Fixture that pushes call frames straight onto the player's call stack and reads a state dump
// back as text.
class VeskScenarioErrors : public ScenarioStateTest {
protected:
  // A null file leaves the frame without a script file; the first test shows this gives the
  // "mem[(-1):0]" prefix, while a named file gives "file[main(37):120]". The frame pushed last is
  // the current one.
  void PushFrame(const char* file, int32_t row, int32_t line, const char* label) {
    ExecFrame frame;
    if (file) {
      frame.file = std::make_shared<ScriptFile>();
      frame.file->name = file;
    }
    frame.row = row;
    frame.line = line;
    frame.label.fullName = label;
    A::CallStack(*player).push_back(frame);
  }
  // The sections argument is a bit mask of the dump sections to write. The text buffer is sized
  // from the stream before reading.
  std::string Dump(int32_t sections) {
    ref_ptr<VeskMemStream> out(new VeskMemStream());
    EXPECT_EQ(player->DumpState(out.Get(), sections), S_OK);
    std::string text(out->GetSize(), '\0');
    // Writing leaves the position at the end, so the read would get nothing without this seek.
    out->Seek(0);
    out->Read(text.data(), static_cast<uint32_t>(text.size()));
    return text;
  }
};

TEST_F(VeskScenarioErrors, PrefixNamesFileRowAndLine) {
  // With an empty call stack the message carries no position prefix.
  player->ScriptErrorf("plain");
  PushFrame(nullptr, -1, 0, "");
  player->ScriptErrorf("blank");
  PushFrame("main", 37, 120, "main");
  player->GetFlag("nope");
  EXPECT_EQ(TakeErrors(),
            "plain\r\n"
            "mem[(-1):0] blank\r\n"
            "file[main(37):120] 定義されていない変数が参照されました(nope)\r\n");
}

TEST_F(VeskScenarioErrors, PercentSignsAreShownUnchanged) {
  // The second argument and the enabled reporter send each error to both the error stream and a
  // message box. The reporter is turned off again at the end so later tests show no boxes.
  player->SetErrorOutput(errors.Get(), true);
  GlobalErrorReporter.enabled = true;
  ScriptedMessageBoxes boxes;
  // The text is shown as given and not used as a format, so "%d" and "%%" come out unchanged.
  player->ReportScriptError("100%d %s%%");
  player->GetFlag("a%sb");
  GlobalErrorReporter.enabled = false;
  ASSERT_EQ(boxes.shown().size(), 2u);
  EXPECT_EQ(boxes.shown()[0].text, "100%d %s%%");
  EXPECT_EQ(boxes.shown()[0].caption, "エラー");
  EXPECT_EQ(boxes.shown()[1].text, "定義されていない変数が参照されました(a%sb)");
  EXPECT_EQ(TakeErrors(), "100%d %s%%\r\n定義されていない変数が参照されました(a%sb)\r\n");
}

TEST_F(VeskScenarioErrors, DumpWritesItsSectionsInOrder) {
  EXPECT_EQ(Dump(0x1), "\n[シーケンス情報]\n");
  PushFrame("a", 1, 10, "start");
  PushFrame("b", 2, 20, "start.sub");
  A::Game(*player)->GetOrCreateString("game/chaptor/title")->Set("第一章");
  // In each row the number is the frame's position on the stack and ★ marks the last pushed frame.
  // The line shown is the frame's line, not its row. The chapter title is read from
  // game/chaptor/title.
  EXPECT_EQ(Dump(0x1),
            "\n[シーケンス情報]\n"
            "[  00] ラベル:start 行番号:10 （章タイトル:\"第一章\"） \n"
            "[★01] ラベル:start.sub 行番号:20 （章タイトル:\"第一章\"） \n");
  // 0x1FF selects every section. The loop checks that each heading is found after the start of the
  // one before it, which proves the order.
  const std::string all = Dump(0x1FF);
  size_t at = 0;
  for (const char* heading : {"\n[シーケンス情報]\n", "\n[現在のページ情報]\n", "\n[一つ前のページ情報]\n",
                              "\n[ヒストリー要約]\n", "\n[ローカルCDB]\n", "\n[グローバルCDB]\n",
                              "\n[テーブルCDB]\n", "\n[システムCDB]\n"}) {
    SCOPED_TRACE(heading);
    const size_t found = all.find(heading, at);
    ASSERT_NE(found, std::string::npos);
    at = found + 1;
  }
}

TEST_F(VeskScenarioErrors, HistorySummaryStopsAfterTenRecords) {
  for (int i = 0; i < 12; ++i) {
    ref_ptr<IGCDBNode> page(new VeskCDBNode());
    page->GetOrCreateString("text/name")->Set("N");
    page->GetOrCreateString("text/text")->Set(("t" + std::to_string(i)).c_str());
    player->AddHistory(page.Get(), true);
  }
  // 0x100 selects only the history summary, newest record first. With 12 records, [00] is t11 and
  // [09] is t2, and no [10] is written. rfind with position 0 tests that the dump starts with the
  // given text.
  const std::string dump = Dump(0x100);
  EXPECT_EQ(dump.rfind("\n[ヒストリー要約]\n[00]N　t11\n[01]N　t10\n", 0), 0u) << dump;
  EXPECT_NE(dump.find("[09]N　t2\n"), std::string::npos);
  EXPECT_EQ(dump.find("[10]"), std::string::npos);
}

TEST_F(VeskScenarioErrors, DumpToFileFailsWhenItCannotWrite) {
  const std::string folder = FileMakeTempFolder();
  ASSERT_FALSE(folder.empty());
  // The subfolder "missing" is not created for the file, so the write fails.
  EXPECT_EQ(player->DumpStateToFile((folder + "/missing/dump.txt").c_str(), 0x1), VESK_E_FAIL);
  EXPECT_EQ(player->DumpStateToFile((folder + "/dump.txt").c_str(), 0x1), S_OK);
  EXPECT_EQ(FileGetKind((folder + "/dump.txt").c_str()), FilePathKind::File);
  FileRemoveTree(folder.c_str());
}
