// A script file of arbitrary bytes: appended to a fresh player and run from
// its own label "__label_0__" with the recording director, under a budget
// of pages and frames (a run that pumps frames by itself is left). Pages of
// nested runs have a budget of their own, large enough that a macro that
// runs itself goes as deep as the player lets it.
//
// The director plays the parts of the real one that hand script names back
// to the player: for each page, every effect with an "id" (and the effects
// the director keeps without one) is stored, kept and, for "stop", deleted
// as a continual effect under that id, and a "macro" effect runs its label
// as a macro, nested in the page that names it. The names are checked
// against the trees they key: the global save keeps its other items (read
// marks are items of "labels", never nodes), a continual effect never
// changes the page outside "effect", and "effect/continual" holds nodes
// only.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "fuzz/FuzzEmptyData.h"
#include "fuzz/FuzzScenarioSetup.h"
#include "kernel/IGApp.h"
#include "kernel/ref_ptr.h"
#include "scenario/ScenarioTree.h"
#include "scenario/VeskCountingApp.h"
#include "scenario/VeskRecordingDirector.h"
#include "storage/VeskCDBNode.h"
#include "storage/VeskMemStream.h"

namespace {

// String items of the global save that no script name may reach (integer
// items may be changed by "$fcdb_set_global" by design).
struct KeptItem {
    const char* path;
    const char* value;
};
constexpr KeptItem kKept[] = {{"app/name", "vesk-fuzz"}, {"config/v2.0/fuzz/kept", "kept"}};

void CheckGlobal(IGCDBNode* global)
{
    if (global == nullptr)
        __builtin_trap();
    for (const KeptItem& item : kKept)
        if (TreeString(global, item.path) != item.value)
            __builtin_trap();
    if (IGCDBNode* labels = global->GetNode("labels")) {
        CDBHandle it = labels->BeginNodes();
        const bool nested = labels->NextNode(it) != nullptr;
        labels->EndNodes(it);
        if (nested)
            __builtin_trap();
    }
}

// The names of a node's children and items, outside "effect".
std::set<std::string> PageOutsideEffects(IGCDBNode* page)
{
    std::set<std::string> names;
    if (page == nullptr)
        return names;
    CDBHandle nodes = page->BeginNodes();
    for (IGCDBNode* child = page->NextNode(nodes); child != nullptr; child = page->NextNode(nodes))
        if (std::string(child->GetName()) != "effect")
            names.insert(std::string("node ") + child->GetName());
    page->EndNodes(nodes);
    CDBHandle items = page->BeginData();
    for (IGCDBData* item = page->NextData(items); item != nullptr; item = page->NextData(items))
        names.insert(std::string("item ") + item->GetName());
    page->EndData(items);
    return names;
}

void CheckContinual(IGCDBNode* page)
{
    IGCDBNode* continual = page != nullptr ? page->GetNode("effect/continual") : nullptr;
    if (continual == nullptr)
        return;
    CDBHandle it = continual->BeginData();
    const bool items = continual->NextData(it) != nullptr;
    continual->EndData(it);
    if (items)
        __builtin_trap();
}

std::vector<std::string> SplitAtCommas(const std::string& text)
{
    std::vector<std::string> out(1);
    for (char c : text) {
        if (c == ',' && out.size() < 9)
            out.emplace_back();
        else
            out.back() += c;
    }
    out.resize(9);
    return out;
}

// The page's effect lines as the director reads them.
void HandEffectsBack(VeskScenario* player)
{
    IGCDBNode* page = player->GetPageNode();
    IGCDBNode* lines = page != nullptr ? page->GetNode("effect/line") : nullptr;
    if (lines == nullptr)
        return;
    // The lines are copied first: a macro replaces the page.
    std::vector<ref_ptr<IGCDBNode>> commands;
    CDBHandle it = lines->BeginNodes();
    for (IGCDBNode* line = lines->NextNode(it); line != nullptr && commands.size() < 8; line = lines->NextNode(it)) {
        ref_ptr<IGCDBNode> copy(new VeskCDBNode());
        copy->CopyFrom(line);
        commands.push_back(copy);
    }
    lines->EndNodes(it);
    for (const ref_ptr<IGCDBNode>& command : commands) {
        const std::string name = TreeString(command.Get(), "command");
        if (name == "macro") {
            const std::vector<std::string> a = SplitAtCommas(TreeString(command.Get(), "param/param"));
            player->RunMacro(nullptr, TreeString(command.Get(), "param/label").c_str(), a[0].c_str(), a[1].c_str(),
                             a[2].c_str(), a[3].c_str(), a[4].c_str(), a[5].c_str(), a[6].c_str(), a[7].c_str(),
                             a[8].c_str());
            CheckGlobal(player->GetGlobalNode());
            continue;
        }
        const bool keptWithoutId = name == "se_loop" || name == "se_auto_mute" || name == "yugami";
        if (command->GetData("param/id") == nullptr && !keptWithoutId)
            continue;
        const std::string id = TreeString(command.Get(), "param/id");
        IGCDBNode* current = player->GetPageNode();
        const std::set<std::string> before = PageOutsideEffects(current);
        player->SetContinualEffect(id.c_str(), command.Get());
        player->KeepContinualEffect(id.c_str());
        if (name == "stop")
            player->DeleteContinualEffect(id.c_str());
        if (PageOutsideEffects(current) != before)
            __builtin_trap();
        CheckContinual(current);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SetUpScenarioForFuzzing();
    // The player looks for its tables under "scenario/": it finds none.
    PointAtEmptyArchive({"scenario"});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  ref_ptr<VeskScenario> player(new VeskScenario());
  ref_ptr<IGCDBNode> root(new VeskCDBNode());
  root->GetOrCreateLong("global_savedata/init")->Set(1);
  SetTreeString(root.Get(), "app/name", kKept[0].value);
  if (FAILED(player->Init(root.Get(), false))) return 0;
  SetTreeString(player->GetGlobalNode(), kKept[1].path, kKept[1].value);
  ref_ptr<VeskMemStream> source(new VeskMemStream(const_cast<uint8_t*>(data), static_cast<uint32_t>(size)));
  player->AppendFile(source.Get(), "fuzz");
  if (SUCCEEDED(player->Start("__label_0__"))) {
    ref_ptr<VeskRecordingDirector> director(new VeskRecordingDirector());
    int32_t pages = 0, nestedPages = 0;
    director->onPage = [&](IGScPlayer*) {
      if (++(player->GetRunDepth() > 1 ? nestedPages : pages) > (player->GetRunDepth() > 1 ? 256 : 64))
        return VESK_SC_SEQ_EXIT;
      HandEffectsBack(player.Get());
      return VESK_SC_SEQ_CONTINUE;
    };
    ref_ptr<VeskCountingApp> app(new VeskCountingApp());
    app->quitAtFrame = 16;
    app->onFrame = [&](int32_t) {
      if (player->GetGuardFrameCount() > 0) throw VeskAppQuitException();
    };
    SetCurrentApp(app.Get());
    try {
      player->Run(director.Get());
    } catch (const VeskAppQuitException&) {
    }
    SetCurrentApp(nullptr);
    if (player->GetRunDepth() != 0 || player->GetDirector() != nullptr) __builtin_trap();
    CheckGlobal(player->GetGlobalNode());
    CheckContinual(player->GetPageNode());
  }
  player->Term();
  return 0;
}
