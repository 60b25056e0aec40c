// Shared pieces of the scenario state tests: access to the player's trees
// and run state (which Init, Start and the run loop would otherwise set),
// a director that records what it is asked, request handlers from lambdas,
// and a fixture with a player whose trees are made, on the manual clock.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kernel/VeskGlobals.h"
#include "kernel/ref_ptr.h"
#include "platform/null/ManualClock.h"
#include "scenario/VeskScenario.h"
#include "storage/IGCDBNode.h"
#include "storage/VeskCDBNode.h"
#include "storage/VeskMemStream.h"

struct VeskScenarioTestAccess {
  static ref_ptr<IGCDBNode>& Root(VeskScenario& p) { return p.m_root; }
  static ref_ptr<IGCDBNode>& Tables(VeskScenario& p) { return p.m_tables; }
  static ref_ptr<IGCDBNode>& Game(VeskScenario& p) { return p.m_game; }
  static ref_ptr<IGCDBNode>& Global(VeskScenario& p) { return p.m_global; }
  static ref_ptr<IGCDBNode>& LocalDefaults(VeskScenario& p) { return p.m_localDefaults; }
  static ref_ptr<IGCDBNode>& Page(VeskScenario& p) { return p.m_page; }
  static ref_ptr<IGCDBNode>& PrevPage(VeskScenario& p) { return p.m_prevPage; }
  static std::list<ExecFrame>& CallStack(VeskScenario& p) { return p.m_callStack; }
  static int32_t& RunDepth(VeskScenario& p) { return p.m_runDepth; }
  static ref_ptr<IGScDirector>& Director(VeskScenario& p) { return p.m_director; }
  static uint8_t& FirstPage(VeskScenario& p) { return p.m_firstPage; }
  static uint8_t& CaptureEnabled(VeskScenario& p) { return p.m_captureEnabled; }
  static std::string& SaveFolder(VeskScenario& p) { return p.m_saveFolder; }
  static uint32_t& PlayTimeOrigin(VeskScenario& p) { return p.m_playTimeOrigin; }
  static int64_t& PlayTimeBase(VeskScenario& p) { return p.m_playTimeBase; }
  static SaveSnapshot& Snapshot(VeskScenario& p) { return p.m_snapshot; }
  static std::map<std::string, LabelInfo>& Labels(VeskScenario& p) { return p.m_labels; }
  static std::map<int32_t, std::shared_ptr<ScriptFile>>& Files(VeskScenario& p) { return p.m_files; }
};

// A director that records the pages it is shown and the history it is
// given; what ShowTextPage and FillSaveData do can be replaced.
class RecordingDirector : public VeskCounterMember<RecordingDirector, IGScDirector> {
public:
  explicit RecordingDirector(IGScPlayer* player) : player_(player) {}

  HRESULT Attach(IGScPlayer*) override { return S_OK; }
  HRESULT Detach() override { return S_OK; }
  HRESULT FillSaveData(IGCDBNode* info) override {
    if (fill) fill(info);
    return S_OK;
  }
  VESK_SC_SEQ_RESULT ShowTextPage() override {
    ref_ptr<IGCDBNode> copy(new VeskCDBNode());
    copy->CopyFrom(player_->GetPageNode());
    shown.push_back(copy);
    if (show) return show();
    return VESK_SC_SEQ_CONTINUE;
  }
  HRESULT OnEnterLabel(const char*) override { return S_OK; }
  int32_t RunMenu(IGCDBNode*) override { return 1; }
  HRESULT CheckPage(IGScPlayer*, IGCDBNode*, IGStream*) override { return S_OK; }
  int32_t OnSequenceCommand(IGCDBNode*, bool) override { return 1; }
  HRESULT OpenHistory(IGCDBNode* history, int32_t) override {
    histories.push_back(ref_ptr<IGCDBNode>(history));
    return S_OK;
  }
  HRESULT OnConfigChanged() override { return S_OK; }

  std::vector<ref_ptr<IGCDBNode>> shown;
  std::vector<ref_ptr<IGCDBNode>> histories;
  std::function<VESK_SC_SEQ_RESULT()> show;
  std::function<void(IGCDBNode*)> fill;

private:
  IGScPlayer* player_;
};

// A request handler made of a lambda.
class LambdaRequest final : public VeskCounterMember<LambdaRequest, IGScRequestProc> {
public:
  using Fn = std::function<VESK_SC_SEQ_RESULT(const char*, const char*, IGScPlayer*)>;
  explicit LambdaRequest(Fn fn) : fn_(std::move(fn)) {}
  VESK_SC_SEQ_RESULT Invoke(const char* name, const char* parameter, IGScPlayer* player) override {
    return fn_(name, parameter, player);
  }

private:
  Fn fn_;
};

inline ref_ptr<IGScRequestProc> MakeRequest(LambdaRequest::Fn fn) {
  return ref_ptr<IGScRequestProc>(new LambdaRequest(std::move(fn)));
}

// A player with a root tree ("app/name" set, the global file not loaded at
// start), an empty table tree, fresh variables and page trees; script
// errors go to a memory stream instead of a box.
class ScenarioStateTest : public ::testing::Test {
protected:
  using A = VeskScenarioTestAccess;

  void SetUp() override {
    player = ref_ptr<VeskScenario>(new VeskScenario());
    root = ref_ptr<IGCDBNode>(new VeskCDBNode());
    root->GetOrCreateString("app/name")->Set("vesk-test");
    root->GetOrCreateLong("global_savedata/init")->Set(1);
    A::Root(*player) = root;
    A::Tables(*player) = ref_ptr<IGCDBNode>(new VeskCDBNode());
    player->InitLocalVariables();
    player->InitGlobalVariables();
    player->ResetPageState();
    errors = ref_ptr<VeskMemStream>(new VeskMemStream());
    player->SetErrorOutput(errors.Get(), false);
  }

  void TearDown() override {
    player->SetErrorOutput(nullptr, true);
    A::Director(*player).Release();
  }

  // The error output so far, then emptied.
  std::string TakeErrors() {
    std::string text(errors->GetSize(), '\0');
    errors->Seek(0);
    if (!text.empty()) errors->Read(text.data(), static_cast<uint32_t>(text.size()));
    errors->Clear();
    return text;
  }

  ref_ptr<RecordingDirector> AttachDirector() {
    ref_ptr<RecordingDirector> director(new RecordingDirector(player.Get()));
    A::Director(*player) = ref_ptr<IGScDirector>(director.Get());
    return director;
  }

  static std::string StringAt(IGCDBNode* node, const char* path) {
    IGCDBData* data = node ? node->GetData(path) : nullptr;
    if (!data || data->GetType() != CDB_TYPE_STRING) return "<none>";
    return static_cast<IGCDBDataString*>(data)->Get();
  }
  static int32_t IntAt(IGCDBNode* node, const char* path) {
    IGCDBData* data = node ? node->GetData(path) : nullptr;
    if (!data || data->GetType() != CDB_TYPE_LONG) return -12345;
    return static_cast<IGCDBDataLong*>(data)->Get();
  }

  ScopedManualClock clock{int64_t{1'000'000'000'000}};
  ref_ptr<VeskScenario> player;
  ref_ptr<IGCDBNode> root;
  ref_ptr<VeskMemStream> errors;
};
