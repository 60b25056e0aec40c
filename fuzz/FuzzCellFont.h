// A font of fixed 12 x 12 white cells for the harnesses that lay out text:
// every code renders, no font file is read.
#pragma once

#include <cstdint>

#include "graphics/IGBg.h"
#include "kernel/IGInterfaceMng.h"
#include "kernel/VeskClassGuids.h"
#include "sprite/IGFont.h"

// A font that answers every code with the same 12 x 12 opaque white glyph. It reports itself
// ready, accepts the face, log-font and gaiji set-ups without doing anything, and fails every file
// load, file save and glyph-bits request.
class CellFont final : public VeskCountWord<CellFont, IGFont> {
public:
    HRESULT CreateFromFace(int32_t, const char*, int32_t) override { return S_OK; }
    HRESULT CreateFromLogFont(int32_t, const LOGFONTA*, int32_t) override { return S_OK; }
    HRESULT LoadFontFile(IGStream*) override { return E_FAIL; }
    HRESULT LoadFontFile(const char*) override { return E_FAIL; }
    void Reset() override {}
    const SIZE* GetCellSize() override { return &m_cell; }
    bool CanRender(int32_t) override { return true; }
    bool IsReady() override { return true; }
    const char* GetFaceName() override { return "cell"; }
    HRESULT SetGaiji(uint16_t, IGBg*, const GlyphMetrics*) override { return S_OK; }
    HRESULT SaveFontFile(const char*, bool) override { return E_FAIL; }
    // The metrics are written whenever asked for, even if making the image then fails. Each call
    // makes a new white image and hands the caller a reference to it. If creation fails, E_FAIL is
    // returned and *image is left unset.
    HRESULT GetGlyphImage(int32_t, IGBg** image, GlyphMetrics* metrics) override
    {
        if (metrics)
            *metrics = {12, 12, 10, 0, 12};
        if (image) {
            ref_ptr<IGBg> bg;
            if (FAILED(CreateInstance(CLSID_VeskBg, &bg)) || FAILED(bg->Create(12, 12, true, false)))
                return E_FAIL;
            bg->Fill(0xFFFFFFFFu, nullptr);
            bg.CopyTo(image);
        }
        return S_OK;
    }
    HRESULT GetGlyphBits(int32_t, IGBuffer**, GlyphMetrics*) override { return E_FAIL; }

private:
    // The cell size is returned by pointer, so it lives as long as the font.
    SIZE m_cell = {12, 12};
};
