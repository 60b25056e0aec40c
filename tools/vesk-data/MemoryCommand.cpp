/*
 * Prints the contents of the game's memory screens for a game folder as tab-separated lines: the
 * four picture tabs, the four scene tabs and the music tracks. An optional sealed global save
 * supplies what has been seen; without one, an empty tree is used as the global data. A scenario
 * player is initialised over ROOT, its table node feeds every list builder, and it is terminated
 * on both the failing and the succeeding path. All output is built in one string and written at
 * the end, so a failure before the write prints nothing.
 */
#include "tools/vesk-data/MemoryCommand.h"

#include <cstdio>
#include <memory>
#include <ostream>

#include "kernel/VeskClassGuids.h"
#include "kernel/VeskGlobals.h"
#include "kernel/VeskIfSingleton.h"
#include "platform/Cp932.h"
#include "platform/GamePath.h"
#include "platform/null/ScriptedMessageBoxes.h"
#include "scenario/VeskScenario.h"
#include "screens/MemoryLists.h"
#include "storage/IGStreamMng.h"
#include "storage/StorageCreators.h"
#include "storage/VeskCDBNode.h"
#include "storage/VeskSealStream.h"
#include "tools/vesk-data/ScenarioCommands.h"

namespace {

// The tabs in order: picture tabs 0-3, scene tabs 4-7.
const char* const kCodes[4] = {"T", "K", "H", "C"};

std::string Joined(const CgGroupRecord& record)
{
    std::string text;
    // At most ten numbers are joined, even if count says more: the numbers 5, 7 and 9 give
    // "5,7,9".
    for (int32_t i = 0; i < record.count && i < 10; ++i)
        text += (i > 0 ? "," : "") + std::to_string(record.numbers[i]);
    return text;
}

// The global tree of a sealed "CDBD" file, or empty.
ref_ptr<IGCDBNode> LoadGlobal(const std::string& path)
{
    ref_ptr<VeskSealStream> seal(new VeskSealStream());
    if (!seal->LoadFile(SystemNameToCp932(path).c_str(), true))
        return ref_ptr<IGCDBNode>();
    seal->Seek(0);
    ref_ptr<IGCDBNode> tree(new VeskCDBNode());
    // A return of 0 from Load is taken as failure.
    if (tree->Load(seal.Get()) == 0)
        return ref_ptr<IGCDBNode>();
    return tree;
}

}  // namespace

int RunMemoryCommand(const std::vector<std::string>& args, std::ostream& out, std::string* error)
{
    // args[0] must be the word memory; ROOT is required and GSAVE is optional.
    if (args.size() < 2 || args.size() > 3 || args[0] != "memory") {
        *error = "usage: vesk-data memory ROOT [GSAVE]";
        return 2;
    }
    ref_ptr<IGCDBNode> global;
    if (args.size() == 3) {
        global = LoadGlobal(args[2]);
        if (!global.IsValid()) {
            *error = args[2] + ": not a global save, or damaged";
            return 1;
        }
    } else {
        global = CreateCDBNode();
    }

    // A player over ROOT that reads no global save and shows no message.
    VeskIfSingleton<IGStreamMng>::GetOrCreate(CLSID_VeskStreamMng, CLSID_VeskStreamMng);
    ref_ptr<IGCDBNode> root = CreateCDBNode();
    // The player is told its global data is already initialised, and its scenario folder is set to
    // the scenario/ subfolder of ROOT.
    root->GetOrCreateLong("global_savedata/init")->Set(1);
    std::string folder = SystemNameToCp932(args[1]);
    GamePathAddSeparator(folder, '/');
    root->GetOrCreateString("folder/scenario")->Set((folder + "scenario/").c_str());
    auto boxes = std::make_unique<ScriptedMessageBoxes>();
    // The error reporter is switched on only around Init and restored afterwards. The texts the
    // scripted boxes recorded are joined with "; " for the error.
    const bool reporting = GlobalErrorReporter.enabled;
    GlobalErrorReporter.enabled = true;
    ref_ptr<VeskScenario> player(new VeskScenario());
    const HRESULT loaded = player->Init(root.Get(), false);
    std::string messages;
    for (const auto& shown : boxes->shown())
        messages += (messages.empty() ? "" : "; ") + ToUtf8(shown.text, true);
    GlobalErrorReporter.enabled = reporting;
    IGCDBNode* tables = player->GetTableNode();
    if (FAILED(loaded) || tables == nullptr) {
        player->Term();
        *error = "the tables cannot be loaded: " + messages;
        return 1;
    }

    std::string text;
    char line[160];
    // Tabs 0-3 list pictures by code. Each entry shows its numbers, its seen mask in hex, and
    // locked, full (all seen) or open.
    for (int32_t tab = 0; tab < 4; ++tab) {
        const CgList list = BuildCgList(tables, global.Get(), kCodes[tab]);
        std::snprintf(line, sizeof line, "tab\t%d\t%s\tcg\t%u\t%u\t%d\n", tab, kCodes[tab], list.seen, list.total,
                      list.percentage);
        text += line;
        for (size_t i = 0; i < list.records.size(); ++i) {
            const CgGroupRecord& record = list.records[i];
            const CgEntrySetup setup = SetupCgEntry(record);
            std::snprintf(line, sizeof line, "entry\t%d\t%zu\t", tab, i);
            text += line + Joined(record);
            std::snprintf(line, sizeof line, "\t%x\t%s\n", record.seen,
                          !setup.unlocked ? "locked" : setup.allSeen ? "full" : "open");
            text += line;
        }
    }
    // Tabs 4-7 reuse the same codes for scenes, so tab 4 shares T with tab 0.
    for (int32_t tab = 4; tab < 8; ++tab) {
        const SceneList list = BuildSceneList(tables, global.Get(), kCodes[tab - 4]);
        std::snprintf(line, sizeof line, "tab\t%d\t%s\tscene\t%u\t%u\t%d\n", tab, kCodes[tab - 4], list.seen,
                      list.total, list.percentage);
        text += line;
        for (size_t i = 0; i < list.records.size(); ++i) {
            const SceneRecord& record = list.records[i];
            std::snprintf(line, sizeof line, "item\t%d\t%zu\t%d\t", tab, i, record.number);
            text += line + ToUtf8(SceneLabel(tables, record.number), true) +
                    (record.unlocked ? "\topen\n" : "\tlocked\n");
        }
    }
    const MusicTrackMap tracks = BuildTrackMap(tables);
    // One line per track in the map's order, then the opening track number or none.
    for (const auto& [number, track] : tracks) {
        std::snprintf(line, sizeof line, "track\t%u\t", number);
        text += line + ToUtf8(track.fileName, true);
        std::snprintf(line, sizeof line, "\t%d\t%d\t", track.volume, track.startPos);
        text += line + ToUtf8(track.title, true) + "\n";
    }
    const std::optional<uint32_t> opening = OpeningTrack(tracks);
    text += opening ? "opens\t" + std::to_string(*opening) + "\n" : std::string("opens\tnone\n");
    player->Term();

    // A failed write of standard output gives status 1.
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    if (!out) {
        *error = "cannot write standard output";
        return 1;
    }
    return 0;
}
