/*
 * Computes the memory screen's lists from the table and global trees. ListedRows picks and sorts a
 * category's rows. BuildCgList packs picture numbers into records of up to ten by number / 10, and
 * BuildSceneList marks each scene unlocked from its label; both take their percentage from
 * CompletionPercent. The entry helpers turn a record into its set-up, open checks and picture
 * paths. The music helpers build the track map and step through it.
 */
#include "screens/MemoryLists.h"

#include <algorithm>
#include <cstdio>

#include "platform/CrtNumbers.h"
#include "scenario/ScenarioTree.h"
#include "storage/IGCDBNode.h"

namespace {

std::string Path(const char* format, int32_t n)
{
    char text[64];
    // snprintf cuts off any path longer than 63 characters.
    std::snprintf(text, sizeof text, format, n);
    return text;
}

// Calls visit (number, row) for every child row of node.
template <class Visit>
void ForEachRow(IGCDBNode* node, Visit visit)
{
    if (node == nullptr)
        return;
    CDBHandle it = node->BeginNodes();
    while (IGCDBNode* row = node->NextNode(it)) {
        const char* name = row->GetName();
        // A null name is read as the empty string.
        visit(CrtAtoi(name != nullptr ? name : ""), row);
    }
    node->EndNodes(it);
}

}  // namespace

int32_t CompletionPercent(uint32_t seen, uint32_t total)
{
    if (total == 0)
        return 0;
    // 64 bits: a damaged table with millions of rows must not wrap.
    uint64_t p = uint64_t(seen) * 100u / total;
    // Example: 1 of 300 gives 0, which is raised to 1 so progress shows.
    if (p == 0 && seen > 0)
        p = 1;
    // Example: 199 of 200 gives 99 on its own; 100 is kept only for seen == total. Seen above
    // total, e.g. 3 of 2, gives 150, which is then clamped to 100.
    if (p == 100 && seen != total)
        p = 99;
    return int32_t(std::min<uint64_t>(p, 100));
}

std::vector<int32_t> ListedRows(IGCDBNode* tables, const char* table, const char* code)
{
    std::vector<int32_t> numbers;
    const std::string wanted = code != nullptr ? code : "";
    ForEachRow(tables != nullptr ? tables->GetNode(table) : nullptr, [&](int32_t n, IGCDBNode* row) {
        const std::string type = TreeString(row, "type");
        // A row without a type is listed in every category.
        if (type.empty() || type == wanted)
            numbers.push_back(n);
    });
    // stable_sort keeps the tree's order among rows with the same number.
    std::stable_sort(numbers.begin(), numbers.end());
    return numbers;
}

CgList BuildCgList(IGCDBNode* tables, IGCDBNode* global, const char* code)
{
    CgList list;
    CgGroupRecord record;
    int32_t places = 0;
    int32_t group = 0;
    for (int32_t n : ListedRows(tables, "cg", code)) {
        // A record closes at the next group, and also when full: rows -9 to
        // 9 all share the group 0, which holds more numbers than places.
        if (places > 0 && (n / 10 != group || places == 10)) {
            list.records.push_back(record);
            record = CgGroupRecord();
            places = 0;
        }
        if (places == 0)
            group = n / 10;
        record.numbers[places] = n;
        if (TreeInt(global, Path("/cg/%d", n).c_str()) != 0) {
            // The bit is the place, not the picture number, so only bits 0 to 9 can be set.
            record.seen |= 1u << places;
            ++list.seen;
        }
        record.count = ++places;
        ++list.total;
    }
    if (places > 0)
        list.records.push_back(record);
    list.percentage = CompletionPercent(list.seen, list.total);
    return list;
}

SceneList BuildSceneList(IGCDBNode* tables, IGCDBNode* global, const char* code)
{
    SceneList list;
    for (int32_t n : ListedRows(tables, "event", code)) {
        const std::string label = SceneLabel(tables, n);
        // A scene without a label has nothing to replay.
        const bool unlocked = !label.empty() && TreeInt(global, ("labels/" + label).c_str()) != 0;
        list.records.push_back(SceneRecord{n, unlocked});
        if (unlocked)
            ++list.seen;
        ++list.total;
    }
    list.percentage = CompletionPercent(list.seen, list.total);
    return list;
}

CgEntrySetup SetupCgEntry(const CgGroupRecord& record)
{
    CgEntrySetup setup;
    // Only the ten place bits decide whether the entry is unlocked.
    if ((record.seen & 0x3FFu) == 0)
        return setup;
    setup.unlocked = true;
    setup.allSeen = true;
    // Example: numbers 31, 32 and 33 with seen bits 0 and 2 give firstSeen 31 and allSeen false.
    for (int32_t i = 0; i < 10 && record.numbers[i] != 0; ++i) {
        if ((record.seen & (1u << i)) == 0)
            setup.allSeen = false;
        else if (setup.firstSeen == 0)
            setup.firstSeen = record.numbers[i];
    }
    return setup;
}

bool CgEntryOpens(const CgGroupRecord* record)
{
    return record != nullptr && (record->seen & 0x3FFu) != 0;
}

bool SceneEntryOpens(const SceneRecord* record)
{
    return record != nullptr && record->unlocked;
}

std::optional<std::string> CgThumbnailPath(IGCDBNode* tables, int32_t firstSeen)
{
    // A missing row, including any row for firstSeen 0, gives nothing.
    IGCDBNode* row = tables != nullptr ? tables->GetNode(Path("cg/%d", firstSeen).c_str()) : nullptr;
    if (row == nullptr)
        return std::nullopt;
    return "pic/" + TreeString(row, "thumbnail");
}

std::optional<std::string> SceneThumbnailPath(IGCDBNode* tables, int32_t scene)
{
    IGCDBNode* row = tables != nullptr ? tables->GetNode(Path("event/%d", scene).c_str()) : nullptr;
    if (row == nullptr)
        return std::nullopt;
    // A scene row without "cg" reads as 0 and looks up picture row 0.
    return CgThumbnailPath(tables, TreeInt(row, "cg"));
}

std::string CgPicturePath(IGCDBNode* tables, int32_t number)
{
    return "pic//" + TreeString(tables, Path("/cg/%d/filename", number).c_str());
}

std::string SceneLabel(IGCDBNode* tables, int32_t scene)
{
    return TreeString(tables, Path("/event/%d/label", scene).c_str());
}

MusicTrackMap BuildTrackMap(IGCDBNode* tables)
{
    MusicTrackMap tracks;
    ForEachRow(tables != nullptr ? tables->GetNode("music") : nullptr, [&](int32_t n, IGCDBNode* row) {
        // Rows whose number reads as 0 are left out; a later row with the same number replaces an
        // earlier one.
        if (n == 0)
            return;
        tracks[uint32_t(n)] = MusicRoomTrack{TreeString(row, "filename"), TreeInt(row, "volume"),
                                            TreeInt(row, "start_pos"), TreeString(row, "title")};
    });
    return tracks;
}

bool TrackPlays(const MusicTrackMap& tracks, uint32_t current)
{
    return uint64_t(current) <= tracks.size();
}

uint32_t NextTrackNumber(const MusicTrackMap& tracks, uint32_t current)
{
    // Example: with tracks 1 to 8 and current 8, track 9 is missing, so the result wraps to 1, the
    // smallest key.
    if (tracks.count(current + 1u) != 0)
        return current + 1u;
    return tracks.empty() ? current : tracks.begin()->first;
}

uint32_t PrevTrackNumber(const MusicTrackMap& tracks, uint32_t current)
{
    if (tracks.count(current - 1u) != 0)
        return current - 1u;
    // rbegin gives the largest key, because std::map keeps its keys in ascending order.
    return tracks.empty() ? current : tracks.rbegin()->first;
}

std::optional<uint32_t> OpeningTrack(const MusicTrackMap& tracks)
{
    // Both checks must pass: the map holds at least six tracks and has a track numbered 6.
    if (!TrackPlays(tracks, kFirstMusicRoomTrack) || tracks.count(kFirstMusicRoomTrack) == 0)
        return std::nullopt;
    return kFirstMusicRoomTrack;
}
