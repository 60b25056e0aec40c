// The director's effect commands: checking and carrying out one command of
// a page's effect cell, keeping the running effect jobs in line with the
// page's continual effects, the effect factory and the two parameter
// splitters.
#include <algorithm>
#include <cstring>
#include <set>

#include "director/EffectLimits.h"
#include "director/Effect_Se.h"
#include "director/Effect_ShakeLayer.h"
#include "director/Effect_Yugami.h"
#include "director/SEAutoFader.h"
#include "director/SceneText.h"
#include "director/ScreenFade.h"
#include "director/VeskScDirector.h"
#include "kernel/VeskDiagnostics.h"
#include "kernel/VeskGlobals.h"
#include "kernel/VeskIfSingleton.h"
#include "kernel/VeskInstanceGuids.h"
#include "kernel/VeskTimeCounter.h"
#include "platform/CrtNumbers.h"
#include "scenario/IGScPlayer.h"
#include "scenario/ScenarioTree.h"
#include "sound/IGSeMng.h"
#include "storage/StorageCreators.h"

namespace {

// Plain values go unchecked. Numeric values must start with a sign or a digit. List values must
// split through SplitParamList into at most three elements. A failed check is reported but does
// not stop the command.
enum ParamKind { Plain, Numeric, List };

// The key is looked up in the command's "param" child. When it is absent, the fallback text is put
// in its place before the value is checked.
struct ParamSpec {
    const char* name;
    const char* fallback;  // null: required
    ParamKind kind;
};

// ExecEffectCommand walks params in this order and stops at the first missing required one, so
// later keys are neither filled nor checked.
struct CommandSpec {
    const char* name;
    std::vector<ParamSpec> params;
};

// Built once, on the first call. A command whose name is not in the table is ignored by
// ExecEffectCommand and returns S_OK.
const std::vector<CommandSpec>& CommandTable()
{
    static const std::vector<CommandSpec> table = {
        {"stop", {{"id", nullptr, Plain}}},
        {"continue", {{"id", nullptr, Plain}}},
        {"se_stop", {{"id", nullptr, Plain}, {"fadeout", "1500", Numeric}}},
        {"se",
         {{"file", nullptr, Plain},
          {"vol", "0", Numeric},
          {"id", "", Plain},
          {"fadein", "0", Numeric},
          {"fadeout", "700", Numeric}}},
        {"se_loop",
         {{"file", nullptr, Plain},
          {"vol", "0", Numeric},
          {"fadein", "0", Numeric},
          {"fadeout", "700", Numeric},
          {"id", "env_se", Plain}}},
        {"se_auto_mute", {{"target_id", nullptr, Plain}, {"true_name", nullptr, Plain}, {"id", "se_auto_mute", Plain}}},
        {"shake",
         {{"id", "", Plain},
          {"target", "sc", Plain},
          {"time", "", List},
          {"x", "", List},
          {"y", "", List},
          {"edge", "0", Numeric}}},
        {"yugami",
         {{"id", nullptr, Plain},
          {"lx", "100", Numeric},
          {"ly", "100", Numeric},
          {"rad_rate", "100", Numeric},
          {"spd_rate", "100", Numeric},
          {"fadein_time", "0", Numeric},
          {"fadeout_time", "0", Numeric}}},
        // The move time must pass the numeric check: 700 ms as the other
        // default times of the stand moves.
        {"st_move", {{"id", "", Plain}, {"char", nullptr, Plain}, {"pos", nullptr, Plain}, {"time", "700", Numeric}}},
        {"wait_st_move", {{"skip", "true", Plain}}},
        {"s_fade",
         {{"time", "700", Numeric},
          {"type", "cross", Plain},
          {"param", "", Plain},
          {"nw", "false", Plain},
          {"wa", "false", Plain}}},
        {"st_fade", {{"type", "scene", Plain}}},
        {"text_effect", {{"type", "fade", Plain}, {"time", "150", Numeric}}},
        {"text_speed", {{"time", nullptr, Numeric}}},
        {"wait", {{"time", nullptr, Numeric}, {"skip", "true", Plain}, {"level", "pause", Plain}}},
        {"m_fade", {{"fadein", "0", Numeric}, {"fadeout", "700", Numeric}, {"voltime", "0", Numeric}}},
        {"voice_volume", {{"vol", "0", Numeric}}},
        {"hide", {}},
        {"macro", {{"label", nullptr, Plain}, {"param", "", Plain}}},
    };
    return table;
}

// The string items of node's "param" child, by name.
std::map<std::string, std::string> ReadParams(IGCDBNode* command)
{
    std::map<std::string, std::string> params;
    // A null command, or one without a "param" child, gives an empty map.
    IGCDBNode* node = command != nullptr ? command->GetNode("param") : nullptr;
    if (node == nullptr)
        return params;
    CDBHandle handle = node->BeginData();
    while (IGCDBData* item = node->NextData(handle)) {
        // Items that are not strings are skipped. A null name or value becomes "", and a later
        // item with the same name overwrites an earlier one.
        if (item->GetType() != CDB_TYPE_STRING)
            continue;
        const char* name = item->GetName();
        const char* value = static_cast<IGCDBDataString*>(item)->Get();
        params[name != nullptr ? name : ""] = value != nullptr ? value : "";
    }
    node->EndData(handle);
    return params;
}

int32_t ToInt(const std::string& text)
{
    return CrtAtoi(text.c_str());
}

// The wait threshold of "wait" and "wait_st_move".
int32_t SkipThreshold(const std::string& skip, const std::string& level)
{
    // With skip "true", level "text" gives 1 and any other level gives 2; any other skip gives 5.
    // "wait" stops once the player's skip mode reaches this value, so skip="true" with
    // level="text" yields at skip mode 1. With skip="false" it yields only at skip mode 5 or more.
    if (skip == "true")
        return level == "text" ? 1 : 2;
    return 5;
}

// The children of node, each counted (a macro may rewrite the tree while
// they are walked).
std::vector<ref_ptr<IGCDBNode>> CountedChildren(IGCDBNode* node)
{
    std::vector<ref_ptr<IGCDBNode>> children;
    if (node == nullptr)
        return children;
    CDBHandle handle = node->BeginNodes();
    while (IGCDBNode* child = node->NextNode(handle))
        children.emplace_back(child);
    node->EndNodes(handle);
    return children;
}

// How many continual effects of the page run the command, the entry of id
// left out (a new entry of that id replaces it).
int32_t CountContinual(IGCDBNode* page, const std::string& command, const std::string& id)
{
    // Continual entries are children of "effect/continual", each named by its id. A null page, or
    // a page without them, counts 0.
    IGCDBNode* continual = page != nullptr ? page->GetNode("effect/continual") : nullptr;
    if (continual == nullptr)
        return 0;
    int32_t count = 0;
    CDBHandle handle = continual->BeginNodes();
    while (IGCDBNode* entry = continual->NextNode(handle)) {
        const char* entryName = entry->GetName();
        // Example with a bound of 2: if entries "a" and "b" both run "yugami", a new id "c" counts
        // 2 and is refused. Storing "a" again counts only "b", so it passes and replaces "a".
        if (id != (entryName != nullptr ? entryName : "") && TreeString(entry, "command") == command)
            ++count;
    }
    continual->EndNodes(handle);
    return count;
}

}  // namespace

bool VeskScDirector::WithinContinualBound(const std::string& command, const std::string& id)
{
    uint8_t bit;
    int32_t bound;
    const char* message;
    // Only "yugami" and "se_loop" have a bound, each with its own bit in m_boundsReported so both
    // can be reported on one page. Every other command passes.
    if (command == "yugami") {
        bit = 1;
        bound = kMaxDistortions;
        message = "yugami:同時に使える歪みエフェクトは%d個までです(%s)";
    } else if (command == "se_loop") {
        bit = 2;
        bound = kMaxContinualLoops;
        message = "se_loop:同時に鳴らせるループ効果音は%d個までです(%s)";
    } else {
        return true;
    }
    // The count is taken on the player's current page; with no player the page is null and
    // CountContinual returns 0.
    IGCDBNode* page = m_player.IsValid() ? m_player->GetPageNode() : nullptr;
    if (CountContinual(page, command, id) < bound)
        return true;
    // One report a page: a cell of a thousand loops is one mistake, not a
    // thousand error boxes.
    if (!(m_boundsReported & bit)) {
        m_boundsReported |= bit;
        ReportScriptError(message, bound, id.c_str());
    }
    return false;
}

bool VeskScDirector::MakeRoom(std::vector<ref_ptr<VeskScEffect>>& made, int32_t bound)
{
    // Jobs that ended are forgotten; fading ones (their entry is gone or was
    // replaced) count until they have faded, so that a page storing the same
    // id again and again with a long fade-out cannot pile them up.
    auto ended = [](const ref_ptr<VeskScEffect>& job) { return !job.IsValid() || job->HasEnded(); };
    // Null pointers and jobs that report HasEnded leave the list first.
    made.erase(std::remove_if(made.begin(), made.end(), ended), made.end());
    // A job counts as running while some m_effects record holds it; any other job still in made is
    // fading out.
    auto running = [this](const VeskScEffect* job) {
        for (const auto& [id, record] : m_effects)
            if (record.effect.Get() == job)
                return true;
        return false;
    };
    // The oldest fading jobs give way to the new one at once.
    for (auto it = made.begin(); it != made.end() && made.size() >= size_t(bound);) {
        if (running(it->Get())) {
            ++it;
            continue;
        }
        (*it)->Detach();
        it = made.erase(it);
    }
    return made.size() < size_t(bound);
}

ref_ptr<VeskObject> VeskScDirector::GetLifeToken()
{
    ref_ptr<VeskObject> weak;
    // m_life is owned only by the director, so the weak copy stops resolving once the director is
    // gone.
    weak.CopyFromWeak(m_life);
    return weak;
}

VeskScEffect* VeskScDirector::GetRunningEffect(const std::string& id)
{
    auto it = m_effects.find(id);
    // A pure lookup: an id without a record gives null, and no record is made.
    return it != m_effects.end() ? it->second.effect.Get() : nullptr;
}

HRESULT VeskScDirector::ExecEffectCommand(IGCDBNode* command, IGCDBNode* page, bool checkOnly)
{
    // A command with no name is ignored with S_OK.
    const std::string name = TreeString(command, "command");
    std::map<std::string, std::string> params = ReadParams(command);
    if (name.empty())
        return S_OK;
    const CommandSpec* entry = nullptr;
    for (const CommandSpec& candidate : CommandTable())
        if (name == candidate.name)
            entry = &candidate;
    if (entry == nullptr)
        return S_OK;

    // Absent optional keys are inserted with their fallback, so later params[...] reads and
    // writeParams see every declared key. Example: "se" with only file="a" gains vol "0", id "",
    // fadein "0" and fadeout "700". A missing required key is reported and returns E_FAIL before
    // anything runs.
    for (const ParamSpec& p : entry->params) {
        auto it = params.find(p.name);
        if (it == params.end()) {
            if (p.fallback == nullptr) {
                ReportScriptError("パラメータ%sが指定されていません", p.name);
                return E_FAIL;
            }
            it = params.emplace(p.name, p.fallback).first;
        }
        const std::string& value = it->second;
        // Only the first character is tested: "12ms" passes, while "" and "x" are reported but
        // still go on to run.
        if (p.kind == Numeric) {
            const char c = value.empty() ? '\0' : value[0];
            if (!(c == '-' || c == '+' || (c >= '0' && c <= '9')))
                ReportScriptError("パラメータは、数値である必要があります(%s=%s)", name.c_str(), value.c_str());
        } else if (p.kind == List) {
            // An open quote, or more than three elements, is reported; the command still runs.
            std::vector<std::string> list;
            if (FAILED(SplitParamList(value.c_str(), &list)))
                ReportScriptError("パラメータの書式が異常です(%s=%s)", name.c_str(), value.c_str());
            else if (list.size() > 3)
                ReportScriptError("パラメータの書式が異常です。要素が多すぎます(%s=%s)", name.c_str(),
                                  value.c_str());
        }
    }
    // With checkOnly nothing past the checks happens: the filled fallbacks stay in the local map,
    // and the tree, the player and the effect jobs are untouched.
    if (checkOnly)
        return S_OK;

    IGScPlayer* player = m_player.Get();
    auto writeParams = [&]() {
        // All keys are written back into the command's "param" child, filled fallbacks included,
        // so a stored entry carries every value its job will read.
        IGCDBNode* node = command->GetOrCreateNode("param");
        for (const auto& [key, value] : params)
            SetTreeString(node, key.c_str(), value.c_str());
    };
    // A stored command becomes the player's continual effect under id. RunPageEffects later makes
    // or updates its job from "effect/continual".
    auto store = [&](const std::string& id) {
        writeParams();
        if (player != nullptr)
            player->SetContinualEffect(id.c_str(), command);
    };
    // Read after the fallbacks were filled, so it is "" both for commands whose id default is ""
    // and for commands that declare no id.
    const std::string id = params["id"];

    if (name == "stop") {
        if (player != nullptr)
            player->DeleteContinualEffect(id.c_str());
    } else if (name == "continue") {
        if (player != nullptr)
            player->KeepContinualEffect(id.c_str());
    } else if (name == "se_stop") {
        // The fade-out time goes to the running se or se_loop job before its entry is deleted.
        // RunPageEffects then ends that job with this time. An empty id does nothing.
        if (!id.empty()) {
            VeskScEffect* running = GetRunningEffect(id);
            if (running != nullptr &&
                (running->GetEffectName() == "se" || running->GetEffectName() == "se_loop"))
                if (Effect_Se* se = dynamic_cast<Effect_Se*>(running))
                    se->SetFadeOutTime(ClampEffectTime(ToInt(params["fadeout"])));
            if (player != nullptr)
                player->DeleteContinualEffect(id.c_str());
        }
    } else if (name == "se") {
        // An "se" with an id becomes continual. Without an id it is a one-shot play of "se/" plus
        // the file name, skipped at skip level 3 or more. The volume is set only when the play
        // succeeded.
        if (!id.empty()) {
            store(id);
        } else if (GetSkipLevel() < 3) {
            IGSeMng* se = VeskIfSingleton<IGSeMng>::Get(INSTID_SeMng);
            int32_t playId = -1;
            if (se != nullptr && SUCCEEDED(se->PlayFile(("se/" + params["file"]).c_str(), false, &playId)))
                se->SetPlayVolume(playId, ToInt(params["vol"]));
        }
    } else if (name == "se_loop" || name == "se_auto_mute" || name == "yugami") {
        // All three commands are always stored; only "yugami" and "se_loop" can be refused here. A
        // refused command returns E_FAIL and leaves no entry.
        if (!WithinContinualBound(name, id))
            return E_FAIL;
        store(id);
    } else if (name == "shake") {
        // A "shake" with an id is continual. Without one, a job is hung under the base job and
        // frames are pumped until the job leaves its parent, so the following line commands wait
        // for the shake to end.
        if (!id.empty()) {
            store(id);
        } else {
            writeParams();
            VeskSprite* base = GetBaseJob();
            // A base job outside the live tree never runs its children: the
            // shake would never end.
            if (base != nullptr && base->GetRoot() != nullptr) {
                ref_ptr<Effect_ShakeLayer> shake(new Effect_ShakeLayer());
                shake->Init("shake", this);
                shake->Setup(command, page);
                base->AddChild(shake.Get(), 0);
                while (shake->HasParent())
                    PumpOneFrame();
            }
        }
    } else if (name == "st_move") {
        if (m_standMng.IsValid())
            m_standMng->SetMove(params["char"].c_str(), params["pos"].c_str(), params["time"].c_str(), 2, 0);
    } else if (name == "wait_st_move") {
        if (m_standMng.IsValid())
            m_standMng->SetWaitLevel(SkipThreshold(params["skip"], params["level"]));
    } else if (name == "s_fade") {
        std::map<std::string, std::string> pairs;
        // The pairs are parsed before anything is written, so a parse failure leaves the page's
        // scene fade as it was.
        if (FAILED(ParseParamPairs(params["param"].c_str(), &pairs))) {
            ReportError(GlobalErrorReporter, "パラメータ解析エラー(%s :&s)", params["name"].c_str());
            return E_FAIL;
        }
        SetTreeString(page, "page_setting/scene_fade/type", params["type"].c_str());
        SetTreeInt(page, "page_setting/scene_fade/time", ToInt(params["time"]));
        SetTreeInt(page, "page_setting/scene_fade/reload", 1);
        // nonwait is 0 only when wa is "true" and nw is not "true". Example: wa=true with nw=true
        // gives 1.
        SetTreeInt(page, "page_setting/scene_fade/nonwait", (params["wa"] == "true" && params["nw"] != "true") ? 0 : 1);
        if (page != nullptr) {
            IGCDBNode* pairNode = page->GetOrCreateNode("page_setting/scene_fade/param");
            // The pairs go under "page_setting/scene_fade/param", one string item per key.
            for (const auto& [key, value] : pairs) {
                // The key names one item of this node: a key that would be
                // read as a path (a separator, or nothing) reaches no other
                // part of the tree.
                if (!IsPlainItemName(key))
                    continue;
                if (IGCDBDataString* item = pairNode->GetOrCreateString(key.c_str()))
                    item->Set(value.c_str());
            }
        }
    } else if (name == "st_fade") {
        if (m_standMng.IsValid())
            m_standMng->SetMoveMode(params["type"].c_str());
    } else if (name == "text_effect") {
        // These commands only write page_setting values into the page; they take effect when that
        // page setting is read.
        SetTreeString(page, "page_setting/text_effect/name", params["type"].c_str());
        SetTreeInt(page, "page_setting/text_effect/time", ToInt(params["time"]));
    } else if (name == "text_speed") {
        SetTreeInt(page, "page_setting/text_speed/time", ToInt(params["time"]));
    } else if (name == "wait") {
        // One frame is always pumped, then the counter starts fresh, so a time of 0 or less ends
        // after that frame. The skip mode is tested every frame and can cut the wait short.
        const int32_t threshold = SkipThreshold(params["skip"], params["level"]);
        const int32_t ms = ToInt(params["time"]);
        PumpOneFrame();
        VeskTimeCounter counter;
        while (counter.Get() < ms) {
            if (player != nullptr && player->GetSkipMode() >= threshold)
                break;
            PumpOneFrame();
        }
    } else if (name == "m_fade") {
        SetTreeInt(page, "page_setting/music_fade/fadein_time", ToInt(params["fadein"]));
        SetTreeInt(page, "page_setting/music_fade/fadeout_time", ToInt(params["fadeout"]));
        SetTreeInt(page, "page_setting/music_fade/volchange_time", ToInt(params["voltime"]));
    } else if (name == "voice_volume") {
        SetTreeInt(page, "page_setting/voice_setting/volume", ToInt(params["vol"]));
    } else if (name == "hide") {
        SetTreeInt(page, "page_setting/window/hide", 1);
    } else if (name == "macro") {
        RunMacroCommand(params["label"], params["param"]);
    }
    return S_OK;
}

void VeskScDirector::RunMacroCommand(const std::string& label, const std::string& param)
{
    // Held counted, so the player stays alive through RunMacro even if the director lets it go.
    ref_ptr<IGScPlayer> player = m_player;
    if (!player.IsValid())
        return;
    IGCDBNode* game = player->GetGameNode();
    if (game == nullptr)
        return;
    // The game's "macro_ref" is set aside to be put back afterwards. Meanwhile the macro can read
    // the prior and next pages under "macro_ref/page".
    ref_ptr<IGCDBNode> savedRef = CreateCDBNode();
    if (IGCDBNode* ref = game->GetNode("macro_ref"))
        savedRef->CopyFrom(ref);
    if (IGCDBNode* prior = player->GetPrevPageNode())
        game->GetOrCreateNode("macro_ref/page/prior")->CopyFrom(prior);
    if (IGCDBNode* next = player->GetPageNode())
        game->GetOrCreateNode("macro_ref/page/next")->CopyFrom(next);
    ref_ptr<IGCDBNode> savedPage = CreateCDBNode();
    // While the macro runs, the current page holds a copy of the previous page, so the macro's
    // changes land on that copy.
    if (IGCDBNode* page = player->GetPageNode()) {
        savedPage->CopyFrom(page);
        if (IGCDBNode* prior = player->GetPrevPageNode())
            page->CopyFrom(prior);
    }
    const std::vector<std::string> args = SplitMacroArguments(param);
    player->RunMacro(nullptr, label.c_str(), args[0].c_str(), args[1].c_str(), args[2].c_str(), args[3].c_str(),
                     args[4].c_str(), args[5].c_str(), args[6].c_str(), args[7].c_str(), args[8].c_str());
    // Fetched again because the macro may have changed the tree. The macro's result goes into the
    // previous page, then the current page gets its saved contents back.
    IGCDBNode* page = player->GetPageNode();
    if (IGCDBNode* prior = player->GetPrevPageNode())
        if (page != nullptr)
            prior->CopyFrom(page);
    if (page != nullptr)
        page->CopyFrom(savedPage.Get());
    // "macro_ref" is restored last, to what it held before this command.
    if (IGCDBNode* game2 = player->GetGameNode())
        game2->GetOrCreateNode("macro_ref")->CopyFrom(savedRef.Get());
}

HRESULT VeskScDirector::RunPageEffects(IGCDBNode* page)
{
    // A null page runs nothing and leaves the running jobs as they are.
    if (page == nullptr)
        return S_OK;
    // Held counted so that a command rewriting the tree cannot free the page during the walk.
    ref_ptr<IGCDBNode> keepPage(page);
    // Cleared so that each bound is reported at most once per page.
    m_boundsReported = 0;
    // Line commands run in order, each against the player's current page when there is a player.
    // Their results are ignored, so one failing command does not stop the rest.
    for (ref_ptr<IGCDBNode>& command : CountedChildren(page->GetOrCreateNode("effect/line")))
        ExecEffectCommand(command.Get(), m_player.IsValid() ? m_player->GetPageNode() : page, false);

    // Read only after the line commands, since "stop", "continue" and stores may have changed the
    // continual entries.
    const std::vector<ref_ptr<IGCDBNode>> entries = CountedChildren(page->GetNode("effect/continual"));
    // Jobs whose entries went end first: the room they take under a bound
    // (a distortion, a looping sound's voice) is then free for the effects
    // this page starts.
    std::set<std::string> ids;
    for (const ref_ptr<IGCDBNode>& entry : entries) {
        const char* entryName = entry->GetName();
        ids.insert(entryName != nullptr ? entryName : "");
    }
    // Records whose id has no entry left are erased and their job is handed a null entry. As
    // MakeRoom describes, such jobs count as fading from then on.
    for (auto it = m_effects.begin(); it != m_effects.end();) {
        if (ids.count(it->first) != 0) {
            ++it;
            continue;
        }
        ref_ptr<VeskScEffect> job = it->second.effect;
        it = m_effects.erase(it);
        if (job.IsValid())
            job->Setup(nullptr, page);
    }

    for (const ref_ptr<IGCDBNode>& entry : entries) {
        const char* entryName = entry->GetName();
        const std::string id = entryName != nullptr ? entryName : "";
        auto it = m_effects.find(id);
        if (it != m_effects.end()) {
            ref_ptr<VeskScEffect> job = it->second.effect;
            // A nonzero "sys/lifetime" keeps the existing job and only hands it the current entry.
            // Zero means the entry was stored anew, so the old job is given a null entry and a new
            // job is made below.
            if (TreeInt(entry.Get(), "sys/lifetime") != 0) {
                if (job.IsValid())
                    job->Setup(entry.Get(), page);
                continue;
            }
            if (job.IsValid())
                job->Setup(nullptr, page);
            // The record goes with its job; a replacement that the factory
            // cannot make must not leave an empty record behind.
            m_effects.erase(id);
        }
        // The factory gives no job for commands other than se, se_loop, shake, se_auto_mute and
        // yugami. Such entries get neither a job nor a record.
        ref_ptr<VeskScEffect> job = CreateEffect(entry.Get());
        if (!job.IsValid())
            continue;
        const std::string command = TreeString(entry.Get(), "command");
        // Distortions and looping sounds, fading ones too, stay within
        // their bounds; entries that came past a command's bound (a loaded
        // game) get no job beyond it.
        std::vector<ref_ptr<VeskScEffect>>* made = nullptr;
        int32_t bound = 0;
        if (command == "yugami") {
            made = &m_distortions;
            bound = kMaxDistortions;
        } else if (command == "se_loop") {
            made = &m_loops;
            bound = kMaxContinualLoops;
        }
        // When MakeRoom finds no room, the bound is reported (once per page) and the entry stays
        // without a job.
        if (made != nullptr) {
            if (!MakeRoom(*made, bound)) {
                WithinContinualBound(command, id);
                continue;
            }
            made->push_back(job);
        }
        // Init and Setup happen before the job joins the base job, where it runs every frame.
        // Without a base job it is still recorded.
        job->Init(command.c_str(), this);
        job->Setup(entry.Get(), page);
        if (VeskSprite* base = GetBaseJob())
            base->AddChild(job.Get(), 0);
        RunningEffect record;
        record.effect = job;
        // Replaces any record of the same id.
        m_effects[id] = record;
    }
    return S_OK;
}

ref_ptr<VeskScEffect> VeskScDirector::CreateEffect(IGCDBNode* command)
{
    const std::string name = TreeString(command, "command");
    // "se" and "se_loop" share one job class; Init later tells the job which command it serves.
    if (name == "se" || name == "se_loop")
        return ref_ptr<VeskScEffect>(new Effect_Se());
    if (name == "shake")
        return ref_ptr<VeskScEffect>(new Effect_ShakeLayer());
    if (name == "se_auto_mute")
        return ref_ptr<VeskScEffect>(new SEAutoFader());
    if (name == "yugami")
        return ref_ptr<VeskScEffect>(new Effect_Yugami());
    return ref_ptr<VeskScEffect>();
}

HRESULT VeskScDirector::ParseParamPairs(const char* text, std::map<std::string, std::string>* out)
{
    // out is cleared first; on failure it keeps the pairs read before the bad one.
    out->clear();
    const std::string s = text != nullptr ? text : "";
    // '=' and '&' are below 0x40 and so never the trail byte of a
    // double-byte character: a byte search finds only whole characters.
    size_t i = 0;
    // A value runs to the next '&' and may contain '='. Example: "a=1&b=x=y&a=2" gives a="2" and
    // b="x=y". A trailing "&" ends the loop without error.
    while (i < s.size()) {
        const size_t equals = s.find('=', i);
        if (equals == std::string::npos) {
            ReportScriptError("パラメータ解析エラー");
            return E_FAIL;
        }
        const std::string key = s.substr(i, equals - i);
        const size_t amp = s.find('&', equals + 1);
        const size_t end = amp == std::string::npos ? s.size() : amp;
        (*out)[key] = s.substr(equals + 1, end - equals - 1);
        i = amp == std::string::npos ? s.size() : amp + 1;
    }
    return S_OK;
}

HRESULT VeskScDirector::SplitParamList(const char* text, std::vector<std::string>* out)
{
    out->clear();
    const std::string s = text != nullptr ? text : "";
    // '"' and ',' are below 0x40: never a trail byte.
    size_t i = 0;
    // Spaces and tabs before an element are skipped, but an unquoted element keeps trailing ones.
    // Example: 'a, "b,c",d' gives "a", "b,c" and "d", while "a," gives "a" and "".
    for (;;) {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
            ++i;
        if (i < s.size() && s[i] == '"') {
            // A quoted element runs to the next '"' with no escapes, so a comma inside it does not
            // split it.
            const size_t close = s.find('"', i + 1);
            if (close == std::string::npos) {
                ReportScriptError("書式エラー");
                return E_FAIL;
            }
            out->push_back(s.substr(i + 1, close - i - 1));
            i = close + 1;
        } else {
            const size_t comma = s.find(',', i);
            const size_t end = comma == std::string::npos ? s.size() : comma;
            out->push_back(s.substr(i, end - i));
            i = end;
        }
        if (i >= s.size())
            break;
        if (s[i] == ',')
            ++i;
    }
    return S_OK;
}
