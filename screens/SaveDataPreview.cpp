/*
 * Shows the save screen's info panel for the focused slot: a frame, a thumbnail, a title line and
 * the page text. Each part is laid out from a layer of the save screen picture. Show is called
 * with a record every frame. It skips a record equal to the one shown, hides and detaches every
 * part for a null record or an unusable one in load mode, and otherwise copies the record and
 * rebuilds the parts. Each child is attached only once.
 */
#include "screens/SaveDataPreview.h"

#include <cstring>
#include <string>

#include "game/GameFontSets.h"
#include "game/GamePicture.h"
#include "game/GameScenarioPlayer.h"
#include "platform/FileTimes.h"
#include "scenario/ScenarioTextMacros.h"
#include "scenario/ScenarioTree.h"
#include "screens/SaveSlotRules.h"
#include "sprite/VeskBgInfo.h"

namespace {

constexpr const char* kScreenPicture = "pic/parts/save/load.pgx";

// Sets both the position and the size from a layer's rectangle.
void Place(VeskSprite* sprite, const RECT& r)
{
    sprite->SetPosition(r.left, r.top, 0);
    sprite->SetSize(r.right - r.left, r.bottom - r.top);
}

ref_ptr<VeskTextSprite> NewPanelText(const GUID& body, const GUID& ruby)
{
    ref_ptr<VeskTextSprite> text(new VeskTextSprite());
    TextStyleDesc style;
    style.bodySet = body;
    style.rubySet = ruby;
    style.fixedPitch = 0;
    // 8 pixels between lines and 4 pixels of margin on each side.
    style.lineGap = 8;
    text->SetTextStyle(style);
    text->SetMargins(4, 4, 4, 4);
    text->StoreDefaultAttrib();
    return text;
}

void DetachIfAttached(VeskJob* job)
{
    // Only parts that have a parent are detached.
    if (job != nullptr && job->HasParent())
        job->Detach();
}

} // namespace

SaveDataPreview::SaveDataPreview(IGBg* screenImage, bool isLoad) : m_isLoad(isLoad ? 1 : 0)
{
    m_frame = CreateSpriteBg();
    ref_ptr<IGBg> frame = LoadGamePicture(kSavePreviewPicture);
    if (m_frame.IsValid()) {
        if (frame.IsValid()) {
            m_frame->SetBg(frame.Get());
            VeskBgInfo info(frame.Get());
            // Pattern 0 for load and 1 for save, and only when the frame picture has more than one
            // pattern.
            if (info.GetPatternCount() > 1)
                m_frame->SetPattern(isLoad ? 0 : 1);
        }
        const RECT r = GamePictureLayer(screenImage, kScreenPicture, "%info", 0);
        m_frame->SetPosition(r.left, r.top, 0);
    }
    m_thumb = ref_ptr<ThumbSprite>(new ThumbSprite());
    const RECT thumb = GamePictureLayer(screenImage, kScreenPicture, "%info_thumb", 0);
    m_thumb->SetPosition(thumb.left, thumb.top, 0);
    m_thumb->SetArea(thumb.right - thumb.left, thumb.bottom - thumb.top);

    m_title = NewPanelText(GUID_GothicSet16B, GUID_GothicSet10);
    Place(m_title.Get(), GamePictureLayer(screenImage, kScreenPicture, "%info_title", 0));
    m_text = NewPanelText(GUID_GothicSet10, GUID_GothicSet10);
    const RECT textRect = GamePictureLayer(screenImage, kScreenPicture, "%info_text", 0);
    Place(m_text.Get(), textRect);
    m_text->SetClipRect(&textRect);
    m_text->SetLayoutValue(9);
}

bool SaveDataPreview::SameAsShown(const AVGSaveDataInfo* record) const
{
    if (record == nullptr || !m_showing)
        return false;
    // The info and thumbnail are compared by pointer and the write time byte by byte, so a fresh
    // read of the same file, with new nodes, counts as different and is rebuilt.
    return record->path == m_info.path && record->exists == m_info.exists &&
           record->unreadable == m_info.unreadable &&
           record->info.Get() == m_info.info.Get() && record->thumbnail.Get() == m_info.thumbnail.Get() &&
           std::memcmp(&record->lastWrite, &m_info.lastWrite, sizeof(FILETIME)) == 0 &&
           record->number == m_info.number;
}

void SaveDataPreview::HideAll(bool detach)
{
    VeskSprite* parts[4] = {m_frame.Get(), m_thumb.Get(), m_title.Get(), m_text.Get()};
    for (VeskSprite* part : parts) {
        if (part == nullptr)
            continue;
        part->SetVisible(false);
        if (detach)
            DetachIfAttached(part);
    }
}

void SaveDataPreview::Show(const AVGSaveDataInfo* record)
{
    // The screen shows the focused slot every frame: the same read again
    // would only rebuild the same pictures and texts.
    if (SameAsShown(record))
        return;
    // A file whose header did not read shows as an empty slot of the mode.
    const bool usable = record != nullptr && record->exists && record->info.IsValid();
    // In save mode a missing or unreadable file still shows the frame as an empty slot to save
    // into; in load mode it shows nothing.
    if (record == nullptr || (m_isLoad && !usable)) {
        HideAll(true);
        m_showing = false;
        return;
    }
    m_info = *record;
    m_showing = true;
    if (m_frame.IsValid()) {
        m_frame->SetVisible(true);
        if (!m_frame->HasParent())
            AddChild(m_frame.Get(), 0);
    }
    // The frame alone, with the thumbnail and both texts hidden.
    if (!usable) {
        m_thumb->SetVisible(false);
        m_title->SetVisible(false);
        m_text->SetVisible(false);
        return;
    }
    IGCDBNode* info = m_info.info.Get();
    if (m_info.thumbnail.IsValid()) {
        m_thumb->SetVisible(true);
        // GetOrCreateLong may add the node to the save's info tree; a null result shows picture 0.
        IGCDBDataLong* cg = info->GetOrCreateLong("page/plane/cg/no");
        m_thumb->SetPicture(m_info.thumbnail.Get(), cg != nullptr ? cg->Get() : 0);
    } else {
        // A save without a picture: the texts alone.
        m_thumb->SetVisible(false);
    }

    m_title->Clear();
    // Cleared once, then written in two calls: the save date with two full-width spaces, then the
    // chapter title.
    m_title->SetTextF("%s　　", SaveSlotDateText(m_info.lastWrite).c_str());
    m_title->SetVisible(true);
    IGCDBDataString* title = info->GetOrCreateString("game/chaptor/title");
    m_title->SetTextF("%s", title != nullptr && title->Get() != nullptr ? title->Get() : "");

    m_text->SetVisible(true);
    m_text->Clear();
    IGCDBDataString* page = info->GetOrCreateString("page/text/text");
    VeskTextSprite* text = m_text.Get();
    // The page text's macros are expanded against the current player, and each piece is appended
    // with its ruby.
    ExpandTextMacros([text](const char* piece, const char* ruby) { text->AppendText(piece, ruby); },
                     page != nullptr && page->Get() != nullptr ? page->Get() : "", GetScenarioPlayer());

    // The thumbnail goes on layer 10, above the texts on 0, and is attached only when there is a
    // picture.
    if (m_info.thumbnail.IsValid() && !m_thumb->HasParent())
        AddChild(m_thumb.Get(), 10);
    if (!m_title->HasParent())
        AddChild(m_title.Get(), 0);
    if (!m_text->HasParent())
        AddChild(m_text.Get(), 0);
}
