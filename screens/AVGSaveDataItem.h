// AVGSaveDataItem: one save slot, a button over the slot picture that reads
// its save file when its page is first shown and shows the slot number, the
// date of the file, the chapter title and the saved screen in small.
#pragma once

#include <string>

#include "screens/AVGSaveDataInfo.h"
#include "screens/PatternButtonEx.h"
#include "screens/ThumbSprite.h"
#include "sprite/VeskTextSprite.h"

class AVGSaveDataItem : public PatternButtonEx {
public:
    explicit AVGSaveDataItem(int number);

    void SetFileName(std::string fullPath);
    // Reads the slot's file and (re)builds every part of the slot shown from
    // it; parts a read does not make are gone afterwards.
    void SaveSlotReadInfo();

    HRESULT SetVisible(bool visible) override;
    // Always handled: nothing below a slot takes the step.
    bool OnInput(int32_t uiFlags, IGMouse* mouse, IGInput* input) override;

    const AVGSaveDataInfo& GetInfo() const { return m_info; }
    ThumbSprite* GetThumb() { return m_thumb.Get(); }
    VeskTextSprite* GetDateText() { return m_date.Get(); }
    VeskTextSprite* GetTitleText() { return m_title.Get(); }
    VeskSpriteBg* GetDigit(int i) { return m_digits[i].Get(); }

private:
    void DropParts();
    // The date of the file and the title line, over the slot picture's
    // rectangles.
    void AddSlotTexts(IGBg* slot, const std::string& title);

    AVGSaveDataInfo m_info;
    ref_ptr<VeskSpriteBg> m_digits[2];
    ref_ptr<ThumbSprite> m_thumb;
    ref_ptr<VeskTextSprite> m_date;
    ref_ptr<VeskTextSprite> m_title;
};

// The slot pictures.
inline constexpr const char* kSaveSlotPicture = "pic/parts/save/data.pgx";
inline constexpr const char* kSaveDigitPicture = "pic/parts/save/dig_s.pgx";
