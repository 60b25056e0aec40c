// The part of a test font that the sprite tests do not look at: loading
// and saving fail, every code can render, and there are no glyph bits. A
// test font adds its glyph images.
#pragma once

#include <cstdint>

#include "kernel/IUnknown.h"
#include "sprite/IGFont.h"

template <class Derived>
class StubFont : public VeskCountWord<Derived, IGFont> {
public:
    HRESULT CreateFromFace(int32_t, const char*, int32_t) override { return S_OK; }
    HRESULT CreateFromLogFont(int32_t, const LOGFONTA*, int32_t) override { return S_OK; }
    HRESULT LoadFontFile(IGStream*) override { return kStubFail; }
    HRESULT LoadFontFile(const char*) override { return kStubFail; }
    void Reset() override {}
    const SIZE* GetCellSize() override { return &m_cell; }
    bool CanRender(int32_t) override { return true; }
    bool IsReady() override { return true; }
    const char* GetFaceName() override { return m_face; }
    HRESULT SetGaiji(uint16_t, IGBg*, const GlyphMetrics*) override { return S_OK; }
    HRESULT SaveFontFile(const char*, bool) override { return kStubFail; }
    HRESULT GetGlyphBits(int32_t, IGBuffer**, GlyphMetrics*) override { return kStubFail; }

protected:
    StubFont(const char* face, SIZE cell) : m_face(face), m_cell(cell) {}

private:
    static constexpr HRESULT kStubFail = HRESULT(0x80004005u);
    const char* m_face;
    SIZE m_cell;
};
