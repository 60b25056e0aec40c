// For benchmarks: FreeType's own anti-aliased rendering of the characters
// of a font file, the peer that the engine's glyph pipeline is measured
// against. Not used by the engine.
#pragma once

#include <cstdint>
#include <string>

class FreeTypeDirectRenderer {
public:
    FreeTypeDirectRenderer(const std::string& path, int pixelHeight);
    ~FreeTypeDirectRenderer();
    FreeTypeDirectRenderer(const FreeTypeDirectRenderer&) = delete;
    FreeTypeDirectRenderer& operator=(const FreeTypeDirectRenderer&) = delete;

    bool IsOpen() const { return m_face != nullptr; }
    // Renders one Unicode character (8-bit coverage); the first byte of the
    // bitmap, or null.
    const unsigned char* Render(uint32_t unicode);

private:
    void* m_library = nullptr;
    void* m_face = nullptr;
};
