// AVG_TextWindowMenuBtn: one of the six buttons on the text frame (kinds 0
// system menu, 1 quick save, 2 quick load, 3 automatic play, 4 history,
// 5 skip to the menu). After every input step it enables itself by the
// game's state; the quick-load button looks for the quick-save file every
// 800 ms; the automatic-play button follows and posts the play state. The
// text window posts the other kinds' requests.
#pragma once

#include <cstdint>

#include "kernel/VeskTimeCounter.h"
#include "sprite/VeskBasicButton.h"

class AVG_TextWindowMenuBtn : public VeskBasicButton {
public:
    AVG_TextWindowMenuBtn(int32_t kind, const char* imagePath);
    ~AVG_TextWindowMenuBtn() override;

    int32_t GetKind() const { return m_kind; }
    void UpdateLook() override;
    void OnClick() override;
    // Forwarded to the look.
    HRESULT SetAlpha(uint8_t alpha) override;
    HRESULT SetVisible(bool visible) override;

private:
    void RefreshQuickSave();

    int32_t m_kind;
    VeskTimeCounter m_refresh;
};

// The path of quick-save slot n in the application's save folder.
std::string QuickSavePath(int32_t n);
