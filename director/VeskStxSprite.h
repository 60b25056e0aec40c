// VeskStxSprite: the sprite of one character stand made from an STX file.
// It shows the composed body and, for faces with several frames, the face
// frame of the moment; faces marked "eye" blink along a table of random
// durations drawn at each composition.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "director/VeskStxFile.h"
#include "kernel/VeskTimeCounter.h"
#include "sprite/VeskSprite.h"
#include "sprite/VeskSpriteBg.h"

struct DirectorSeams;

class VeskStxSprite : public VeskSprite {
public:
    VeskStxSprite();

    // Holds the file, takes its frame rectangle as place and size; E_FAIL
    // when the file has no "info" tree.
    HRESULT SetFile(VeskStxFile* file);
    // Composes the cloth and face and shows them; tint 0xRRGGBBAA (0:
    // none). 0.
    HRESULT STX_SetStand(const char* cloth, int32_t face, int32_t unused, uint32_t tint);
    // Per frame: the face frame of the moment.
    void Update();
    void Run() override { Update(); }

    // For tests.
    const StxPicture& GetPicture() const { return m_picture; }
    VeskSpriteBg* GetBaseSprite() { return m_base.Get(); }
    VeskSpriteBg* GetFrameSprite() { return m_frame.Get(); }
    const std::vector<std::pair<int32_t, int32_t>>& GetBlinkTable() const { return m_blink; }
    int32_t GetBlinkPeriod() const { return m_period; }
    // The frame index the blink table gives for a time into the period.
    int32_t BlinkFrameAt(int32_t ms) const;

private:
    ref_ptr<VeskSpriteBg> m_base;
    ref_ptr<VeskSpriteBg> m_frame;
    bool m_recompose = true;
    int32_t m_face = 0;
    std::vector<std::pair<int32_t, int32_t>> m_blink;
    int32_t m_period = 0;
    VeskTimeCounter m_clock;
    StxPicture m_picture;
    ref_ptr<VeskStxFile> m_file;
};

// Fills the director's STX makers: open a file into a new stand sprite and
// compose a stand.
void InstallStxMakers(DirectorSeams& seams);
