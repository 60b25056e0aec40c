// The page builder of the scenario player: the cells of a text row become
// the page tree the director shows (picture planes, stands, effect
// commands, music, text, voice and the row's position). Every cell goes
// through the define replacement first. "$prior" and "$next" cells copy a
// plane or the music from the pages a macro was called between.
#include "scenario/VeskScenario.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "kernel/MarkupTag.h"
#include "kernel/VeskResult.h"
#include "platform/CrtNumbers.h"
#include "scenario/ScenarioCellParsers.h"
#include "scenario/ScenarioStandCells.h"
#include "scenario/ScenarioText.h"
#include "scenario/ScenarioTree.h"
#include "scenario/ScriptMarks.h"
#include "storage/StorageCreators.h"

namespace {

bool IsReference(const std::string& text) { return text == "$prior" || text == "$next"; }

// "$prior" names the page before the macro, "$next" the page that called it.
std::string ReferencePath(const std::string& mark, const std::string& rest)
{
    // For example, "$prior" with "plane/bg" gives "macro_ref/page/prior/plane/bg".
    return std::string("macro_ref/page/") + (mark == "$prior" ? "prior" : "next") + "/" + rest;
}

// A zoom field as a fraction of 4096, truncated toward zero and kept
// inside 32 bits.
int32_t ZoomValue(const std::string& field)
{
    // For example, "1.5" gives 6144 and "0.3" gives 1228.8, stored as 1228. The value is clamped
    // before the cast, because converting an out-of-range double to int32_t is undefined.
    const double value = CrtAtof(field.c_str()) * 4096.0;
    if (std::isnan(value))
        return 0;
    if (value >= 2147483647.0)
        return INT32_MAX;
    if (value <= -2147483648.0)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

void SetArrayItem(IGCDBNode* node, const char* path, int32_t index, int32_t value)
{
    // The array's Set takes the value first and the index second.
    if (IGCDBDataLongArray* array = node->GetOrCreateLongArray(path))
        array->Set(value, index);
}

int32_t Number(const std::string& text) { return CrtAtoi(text.c_str()); }

std::string Slot(const char* format, int32_t slot)
{
    char text[64];
    // Text longer than 63 characters is cut off by snprintf.
    std::snprintf(text, sizeof text, format, slot);
    return text;
}

}  // namespace

namespace {

// A plane that a "$prior" or "$next" cell names is copied from the game
// tree; outside a macro there is nothing to copy, and the plane is emptied.
void CopyReferencedNode(VeskScenario& player, IGCDBNode* game, IGCDBNode* target, const std::string& mark,
                        const std::string& rest)
{
    const std::string path = ReferencePath(mark, rest);
    IGCDBNode* source = game != nullptr ? game->GetNode(path.c_str()) : nullptr;
    if (source == nullptr) {
        player.ScriptErrorf("%s:参照するページがありません(%s)", mark.c_str(), path.c_str());
        // Copying from a new empty node clears whatever the target held.
        ref_ptr<IGCDBNode> empty = CreateCDBNode();
        target->CopyFrom(empty.Get());
        return;
    }
    target->CopyFrom(source);
}

}  // namespace

HRESULT VeskScenario::BuildPage(IGCDBNode* source, IGCDBNode* page)
{
    if (page == nullptr)
        return S_OK;
    // The new page starts as a copy of the source page, so any cell left empty keeps the earlier
    // value. Copying a page onto itself is skipped.
    if (source != nullptr && source != page)
        page->CopyFrom(source);
    // The page kept for "down" face lookups; when there is no source, the page's own copied
    // contents stand in.
    IGCDBNode* previous = source != nullptr ? source : page;
    IGCDBNode* plane = page->GetOrCreateNode("plane");
    const ExecFrame* frame = GetCurrentFrame();
    // Without a current file table the page stays exactly as copied.
    if (plane == nullptr || frame == nullptr || !frame->file || !frame->file->table.IsValid())
        return S_OK;
    const ScriptFile& file = *frame->file;
    const ScriptFile::Columns& columns = file.columns;
    IGCDBNode* game = m_game.Get();

    // Reads the current row's cell and applies the define replacement before any parsing.
    auto cell = [&](int32_t column) {
        std::string text;
        ReplaceDefines(text, file.table->GetCell(column, frame->row));
        return text;
    };

    // Background and event picture.
    for (const bool event : {false, true}) {
        const int32_t column = event ? columns.cg : columns.bg;
        if (column < 0)
            continue;
        const char* name = event ? "cg" : "bg";
        const std::string text = cell(column);
        // An empty background cell keeps the earlier background, while an empty event-picture cell
        // sets that plane fully opaque.
        if (text.empty()) {
            if (event)
                SetTreeInt(plane, "cg/plane_info/alpha", 255);
            continue;
        }
        const std::vector<std::string> fields = SplitCommaList(text);
        if (IsReference(fields[0])) {
            CopyReferencedNode(*this, game, plane->GetOrCreateNode(name), fields[0], std::string("plane/") + name);
            continue;
        }
        const std::string prefix = name;
        // Empty fields keep their earlier values; for example, ",100" changes only the x position.
        if (!fields[0].empty())
            SetTreeInt(plane, (prefix + "/no").c_str(), Number(fields[0]));
        const std::string pos = prefix + "/plane_info/pos";
        if (fields.size() > 1 && !fields[1].empty())
            SetArrayItem(plane, pos.c_str(), 0, Number(fields[1]));
        if (fields.size() > 2 && !fields[2].empty())
            SetArrayItem(plane, pos.c_str(), 1, Number(fields[2]));
        if (fields.size() > 3 && !fields[3].empty()) {
            const std::string zoom = prefix + "/plane_info/zoom";
            const int32_t value = ZoomValue(fields[3]);
            SetArrayItem(plane, zoom.c_str(), 0, value);
            // The same zoom value is written to both axes.
            SetArrayItem(plane, zoom.c_str(), 1, value);
        }
        SetTreeInt(plane, (prefix + "/plane_info/alpha").c_str(), 255);
    }

    // Stands.
    for (int32_t slot = 0; slot < 10; ++slot) {
        if (columns.standName[slot] < 0)
            continue;
        const std::string slotPath = Slot("stand/%d", slot);
        IGCDBNode* stand = plane->GetOrCreateNode(slotPath.c_str());
        const std::string nameCell = cell(columns.standName[slot]);
        if (IsReference(nameCell)) {
            CopyReferencedNode(*this, game, stand, nameCell, "plane/" + slotPath);
            continue;
        }
        if (nameCell.empty())
            continue;
        // The name cell holds a name and an optional clothing; at most two fields are read.
        std::vector<std::string> nameParts = ScanStandCell(nameCell, 2);
        if (nameParts.empty()) {
            // A cell that begins with a comma names nobody.
            ScriptErrorf("立ち絵の名前がありません(%s)", nameCell.c_str());
            continue;
        }
        std::string name = nameParts[0];
        // The name is the key of the character's clothing record.
        if (!CheckTreeKeyName(name, kBadStandName, nameCell))
            continue;
        std::string cloth = nameParts.size() > 1 ? nameParts[1] : std::string();
        SetTreeString(stand, "name", name.c_str());
        const std::string faceCell = columns.standFace[slot] >= 0 ? cell(columns.standFace[slot]) : std::string();
        std::vector<std::string> position =
            columns.standPos[slot] >= 0 ? ScanStandCell(cell(columns.standPos[slot]), 3) : std::vector<std::string>();

        // The down mark carries face and manpu over from the previous page's last stand in this
        // slot, but only when the same character stood there.
        if (faceCell == ScriptMark::kDown) {
            const std::string last = Slot("plane/last_stand/%d/", slot);
            if (TreeString(previous, (last + "name").c_str()) == name) {
                SetTreeInt(stand, "face", TreeInt(previous, (last + "face").c_str()));
                SetTreeInt(stand, "manpu", TreeInt(previous, (last + "manpu").c_str()));
            } else {
                // Someone else stood here: the slot is cleared.
                SetTreeString(stand, "name", "");
                name.clear();
                cloth.clear();
                position.clear();
            }
        } else if (!faceCell.empty()) {
            const std::vector<std::string> face = ScanStandCell(faceCell, 2);
            SetTreeInt(stand, "face", face.empty() ? 0 : Number(face[0]));
            SetTreeInt(stand, "manpu", face.size() > 1 ? Number(face[1]) : 0);
        }

        std::string worn;
        if (!name.empty()) {
            // Clothing is remembered per character in the page. "alice,school" stores "school",
            // and a later "alice" reuses it through the copied page; with none on record,
            // "default" is used.
            const std::string clothPath = "cloth_info/" + name;
            if (!cloth.empty())
                SetTreeString(page, clothPath.c_str(), cloth.c_str());
            worn = TreeString(page, clothPath.c_str());
        }
        SetTreeString(stand, "cloth", worn.empty() ? "default" : worn.c_str());

        // Missing position fields give position 0,0 and opacity 255.
        SetArrayItem(stand, "plane_info/pos", 0, position.size() > 0 ? Number(position[0]) : 0);
        SetArrayItem(stand, "plane_info/pos", 1, position.size() > 1 ? Number(position[1]) : 0);
        SetTreeInt(stand, "plane_info/alpha", position.size() > 2 ? Number(position[2]) : 255);
    }

    // Overlay.
    if (columns.ov >= 0) {
        const std::string text = cell(columns.ov);
        if (IsReference(text))
            CopyReferencedNode(*this, game, plane->GetOrCreateNode("overlap"), text, "plane/overlap");
        else if (!text.empty())
            SetTreeString(plane, "overlap/name", text.c_str());
    }

    // Effect commands, each with the scope its continual copy is pruned by.
    if (columns.effect >= 0) {
        std::vector<MarkupTag> tags;
        if (SUCCEEDED(ParseEffectCell(this, cell(columns.effect), tags)) && !tags.empty()) {
            // The uid counter is carried in the page, so effect lines on later pages continue the
            // numbering. With a counter of 5, two commands get uids 5 and 6, and the counter
            // becomes 7.
            uint32_t uid = static_cast<uint32_t>(TreeInt(page, "effect/setting/uid_count"));
            for (size_t i = 0; i < tags.size(); ++i) {
                IGCDBNode* line = page->GetOrCreateNode(Slot("effect/line/%d", int32_t(i)).c_str());
                SetTreeInt(line, "uid", static_cast<int32_t>(uid));
                SetTreeString(line, "command", tags[i].name.c_str());
                IGCDBNode* params = line->GetOrCreateNode("param");
                for (const auto& attribute : tags[i].attributes) {
                    // A parameter is one item of "param": a name with a
                    // separator would write into other nodes of the page.
                    if (!CDBIsValidKeyName(attribute.first)) {
                        ScriptErrorf("コマンドのパラメータ名が不正です(%s)",
                                     file.table->GetCell(columns.effect, frame->row).c_str());
                        continue;
                    }
                    if (IGCDBDataString* item = params->GetOrCreateString(attribute.first.c_str()))
                        item->Set(attribute.second.c_str());
                }
                // These values record the scope of each effect: the label, the call-stack depth
                // and the run depth that continual copies are pruned by.
                SetTreeString(line, "sys/label", frame->label.bigName.c_str());
                SetTreeInt(line, "sys/lifetime", 0);
                SetTreeInt(line, "sys/stack_level", static_cast<int32_t>(m_callStack.size()));
                SetTreeInt(line, "sys/exec_count", m_runDepth);
                ++uid;
            }
            SetTreeInt(page, "effect/setting/uid_count", static_cast<int32_t>(uid));
        }
    }

    // Music.
    if (columns.music >= 0) {
        const std::vector<std::string> fields = SplitCommaList(cell(columns.music));
        if (IsReference(fields[0])) {
            CopyReferencedNode(*this, game, page->GetOrCreateNode("music"), fields[0], "music");
        } else {
            // A new music number resets the volume to 0 unless a volume field is given. With no
            // number, the earlier volume is kept. "from" falls back to 0 on every row.
            int32_t volume = TreeInt(page, "music/volume");
            if (!fields[0].empty()) {
                SetTreeInt(page, "music/no", Number(fields[0]));
                volume = 0;
            }
            if (fields.size() > 1 && !fields[1].empty())
                volume = Number(fields[1]);
            SetTreeInt(page, "music/volume", volume);
            SetTreeInt(page, "music/from", fields.size() > 2 && !fields[2].empty() ? Number(fields[2]) : 0);
        }
    }

    // Page flag, text, speaker.
    const struct {
        int32_t column;
        const char* path;
    } texts[] = {
        {columns.pageflag, "page_setting/page_skip/pageflag"},
        {columns.text, "text/text"},
        {columns.name, "text/name"},
        {columns.truename, "text/true_name"},
    };
    for (const auto& text : texts) {
        if (text.column >= 0)
            SetTreeString(page, text.path, cell(text.column).c_str());
    }

    // Voice.
    if (columns.voice >= 0) {
        const std::vector<std::string> fields = SplitCommaList(cell(columns.voice));
        if (!fields[0].empty())
            SetTreeString(page, "text/voice", fields[0].c_str());
        if (fields.size() > 1 && !fields[1].empty())
            SetTreeInt(page, "page_setting/voice_setting/volume", Number(fields[1]));
    }

    if (columns.comment >= 0)
        SetTreeString(page, "text/comment", cell(columns.comment).c_str());

    // Records where this page came from: the label's full name and the frame's line number.
    SetTreeString(page, "exec_ptr/label", frame->label.fullName.c_str());
    SetTreeInt(page, "exec_ptr/lineno", frame->line);
    return S_OK;
}
