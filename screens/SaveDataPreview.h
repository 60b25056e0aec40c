// SaveDataPreview: the panel of the save screen that shows the focused slot
// in more detail: its frame, the saved screen in small (with the enlarged
// view), the date and chapter title, and the page text of the save.
#pragma once

#include "screens/AVGSaveDataInfo.h"
#include "screens/ThumbSprite.h"
#include "sprite/VeskSprite.h"
#include "sprite/VeskTextSprite.h"

class SaveDataPreview : public VeskSprite {
public:
    SaveDataPreview(IGBg* screenImage, bool isLoad);

    // Shows the slot's record (null: hides the panel). Showing the same
    // read of the same slot again changes nothing.
    void Show(const AVGSaveDataInfo* record);

    ThumbSprite* GetThumb() { return m_thumb.Get(); }
    VeskSpriteBg* GetFrame() { return m_frame.Get(); }
    VeskTextSprite* GetTitleLine() { return m_title.Get(); }
    VeskTextSprite* GetPageText() { return m_text.Get(); }

private:
    bool SameAsShown(const AVGSaveDataInfo* record) const;
    void HideAll(bool detach);

    uint8_t m_isLoad;
    AVGSaveDataInfo m_info;
    ref_ptr<VeskSpriteBg> m_frame;
    ref_ptr<VeskTextSprite> m_title;
    ref_ptr<VeskTextSprite> m_text;
    ref_ptr<ThumbSprite> m_thumb;
    // What the panel shows now: nothing (null record), or a copy made by
    // the last Show.
    bool m_showing = false;
};

inline constexpr const char* kSavePreviewPicture = "pic/parts/save/info_frm.pgx";
