// FreeType's own renderer, for the benchmarks.
#include "platform/FreeTypeDirect.h"

#include <ft2build.h>
#include FT_FREETYPE_H

// The FreeType library and face are kept as untyped pointers. The destructor casts them back and
// frees them. If the constructor fails at any step, m_face stays null and IsOpen reports false.
FreeTypeDirectRenderer::FreeTypeDirectRenderer(const std::string& path, int pixelHeight)
{
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0)
        return;
    // m_library is stored before the face is opened so that the destructor frees the library even
    // when FT_New_Face fails.
    m_library = library;
    FT_Face face = nullptr;
    if (FT_New_Face(library, path.c_str(), 0, &face) != 0)
        return;
    // A width of 0 makes FreeType use the height for the width too; the result of the call is not
    // checked.
    FT_Set_Pixel_Sizes(face, 0, FT_UInt(pixelHeight));
    m_face = face;
}

FreeTypeDirectRenderer::~FreeTypeDirectRenderer()
{
    if (m_face)
        FT_Done_Face(static_cast<FT_Face>(m_face));
    if (m_library)
        FT_Done_FreeType(static_cast<FT_Library>(m_library));
}

const unsigned char* FreeTypeDirectRenderer::Render(uint32_t unicode)
{
    if (!m_face)
        return nullptr;
    FT_Face face = static_cast<FT_Face>(m_face);
    if (FT_Load_Char(face, unicode, FT_LOAD_RENDER) != 0)
        return nullptr;
    // The buffer belongs to the face's glyph slot, so the next Render call overwrites it.
    return face->glyph->bitmap.buffer;
}
