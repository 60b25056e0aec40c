// MemoryLists: what the memory screen lists, worked out from the scenario
// player's trees alone (no sprites): the picture groups and the scenes of
// one category with their completion percentage, the set-up of one entry
// and the pictures it leads to, and the music room's tracks with their
// stepping. The memory screen's windows and music room, `vesk-data memory`
// and the fuzzer share it.
//
// Every read leaves the trees as they were: a missing mark or column reads
// as 0 or "" and is not created.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

struct IGCDBNode;

// One picture entry: up to ten picture numbers that share number / 10, in
// ascending order (place i is the i-th number of the group, 0 where none);
// bit i of seen tells that the picture at place i has been seen.
struct CgGroupRecord {
    int32_t numbers[10] = {};
    uint32_t seen = 0;
    int32_t count = 0;  // places taken
};

// One scene entry: its number and whether any line of it has been read.
struct SceneRecord {
    int32_t number = 0;
    bool unlocked = false;
};

// One row of the music table.
struct MusicRoomTrack {
    std::string fileName;  // below "music/"
    int32_t volume = 0;    // hundredths of a decibel, 0 unchanged
    int32_t startPos = 0;  // the start sample, handed on unchanged
    std::string title;
};

struct CgList {
    std::vector<CgGroupRecord> records;
    uint32_t seen = 0;   // pictures seen
    uint32_t total = 0;  // pictures listed
    int32_t percentage = 0;
};

struct SceneList {
    std::vector<SceneRecord> records;
    uint32_t seen = 0;
    uint32_t total = 0;
    int32_t percentage = 0;
};

// seen x 100 / total, but 1 while something is seen and 99 while something
// is not; 0 for an empty list.
int32_t CompletionPercent(uint32_t seen, uint32_t total);

// The numbers of the rows of tables' node table ("cg" or "event") whose
// "type" is empty or exactly code, ascending. A row's number is its name as
// atoi reads it.
std::vector<int32_t> ListedRows(IGCDBNode* tables, const char* table, const char* code);

// The picture entries of category code; seen marks "/cg/N" of global.
CgList BuildCgList(IGCDBNode* tables, IGCDBNode* global, const char* code);
// The scene entries of category code; a scene is unlocked when its label is
// not empty and global's "labels/LABEL" is not 0.
SceneList BuildSceneList(IGCDBNode* tables, IGCDBNode* global, const char* code);

// How a picture entry is set up: locked when nothing is seen; all-seen when
// every number up to the first empty place is seen; the first seen number.
struct CgEntrySetup {
    bool unlocked = false;
    bool allSeen = false;
    int32_t firstSeen = 0;
};
CgEntrySetup SetupCgEntry(const CgGroupRecord& record);

// Whether a chosen entry opens the viewer or a replay.
bool CgEntryOpens(const CgGroupRecord* record);
bool SceneEntryOpens(const SceneRecord* record);

// The thumbnail a picture entry loads for its first seen number: the path
// ("pic/" + the row's "thumbnail") when the row exists, else nothing.
std::optional<std::string> CgThumbnailPath(IGCDBNode* tables, int32_t firstSeen);
// The thumbnail of a scene: the picture row named by the scene row's "cg";
// nothing when either row is missing.
std::optional<std::string> SceneThumbnailPath(IGCDBNode* tables, int32_t scene);
// The viewer's picture path of a picture number: "pic//" + its "filename".
std::string CgPicturePath(IGCDBNode* tables, int32_t number);
// The label a scene replays from ("" when missing).
std::string SceneLabel(IGCDBNode* tables, int32_t scene);

// The music table's rows by number (rows numbered 0 left out).
using MusicTrackMap = std::map<uint32_t, MusicRoomTrack>;
MusicTrackMap BuildTrackMap(IGCDBNode* tables);
// The music room plays track current only while current is not above the
// number of tracks.
bool TrackPlays(const MusicTrackMap& tracks, uint32_t current);
// The number after or before current: one step when that track exists,
// else the other end; an empty map keeps current.
uint32_t NextTrackNumber(const MusicTrackMap& tracks, uint32_t current);
uint32_t PrevTrackNumber(const MusicTrackMap& tracks, uint32_t current);
// The track the music room starts with.
inline constexpr uint32_t kFirstMusicRoomTrack = 6;
// The track that plays when the room opens, or nothing.
std::optional<uint32_t> OpeningTrack(const MusicTrackMap& tracks);
