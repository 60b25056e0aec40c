// GDI fonts: the calls the engine's font class makes to build a Windows
// font, read its metrics and render one glyph as a 1-bit bitmap, and the
// font list of the configuration dialog. Backed by FreeType and fontconfig so
// that every machine gives the same bits:
//  - the four Japanese system faces map to the IPA fonts (Gothic, P Gothic,
//    Mincho, P Mincho); any other face is that exact family, else IPAGothic;
//  - glyphs are read unhinted from the outline, scaled so that the cell
//    (winAscent + winDescent) is lfHeight pixels, and rendered without
//    anti-aliasing or dropout control;
//  - codes are CP932 (a byte, or lead * 256 + trail).
// Fonts are selected into memory DCs (CreateCompatibleDC) with SelectObject
// and deleted with DeleteObject.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Gdi.h"
#include "platform/Win32Types.h"

typedef struct HFONT__* HFONT;

#define LF_FACESIZE 32
#define LF_FULLFACESIZE 64
#define SHIFTJIS_CHARSET 128
#define DEFAULT_CHARSET 1
#define FIXED_PITCH 1
#define VARIABLE_PITCH 2
#define FF_MODERN 0x30
#define FF_ROMAN 0x10
#define TRUETYPE_FONTTYPE 4
#define GGO_METRICS 0
#define GGO_BITMAP 1
#define GDI_ERROR 0xFFFFFFFFu

struct LOGFONTA {
    LONG lfHeight;
    LONG lfWidth;
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    char lfFaceName[LF_FACESIZE];
};

// What an enumeration callback receives as its first argument.
struct ENUMLOGFONTEXA {
    LOGFONTA elfLogFont;
    char elfFullName[LF_FULLFACESIZE];
    char elfStyle[32];
    char elfScript[32];
};

struct TEXTMETRICA {
    LONG tmHeight;
    LONG tmAscent;
    LONG tmDescent;
    LONG tmInternalLeading;
    LONG tmExternalLeading;
    LONG tmAveCharWidth;
    LONG tmMaxCharWidth;
    LONG tmWeight;
    LONG tmOverhang;
    LONG tmDigitizedAspectX;
    LONG tmDigitizedAspectY;
    BYTE tmFirstChar;
    BYTE tmLastChar;
    BYTE tmDefaultChar;
    BYTE tmBreakChar;
    BYTE tmItalic;
    BYTE tmUnderlined;
    BYTE tmStruckOut;
    BYTE tmPitchAndFamily;
    BYTE tmCharSet;
};

struct GLYPHMETRICS {
    UINT gmBlackBoxX;
    UINT gmBlackBoxY;
    POINT gmptGlyphOrigin; // left and top of the black box; y grows upwards
    int16_t gmCellIncX;
    int16_t gmCellIncY;
};

struct FIXED {
    WORD fract;
    int16_t value;
};

struct MAT2 {
    FIXED eM11;
    FIXED eM12;
    FIXED eM21;
    FIXED eM22;
};

// The callback gets an ENUMLOGFONTEXA (as its LOGFONTA), the metrics at a
// 16-pixel cell and the font type; returning 0 stops the enumeration.
// The parameter is pointer-sized (LPARAM is 32-bit in this layer).
typedef int (*FONTENUMPROCA)(const LOGFONTA* font, const TEXTMETRICA* metrics, DWORD fontType,
                             intptr_t param);

// Resolves the face and reads the font file; null when no font file at all
// can be found or read.
HFONT CreateFontIndirectA(const LOGFONTA* font);
// The metrics of the font selected into the DC; FALSE without one.
BOOL GetTextMetricsA(HDC dc, TEXTMETRICA* metrics);
// GGO_METRICS: fills the metrics, returns 0. GGO_BITMAP: with no buffer (or
// size 0) returns the bitmap's size in bytes; else renders into the buffer
// (rows of gmBlackBoxX bits padded to 4 bytes, top row first, most
// significant bit first) and returns the size. GDI_ERROR for a code without
// a glyph, a buffer too small, another format or matrix than the identity,
// or no font selected. A glyph without ink has a 0 x 0 black box and size 0.
DWORD GetGlyphOutlineA(HDC dc, UINT code, UINT format, GLYPHMETRICS* metrics, DWORD bufferSize,
                       void* buffer, const MAT2* matrix);
// Lists, for the Shift-JIS charset, the four system faces and then every
// scalable Japanese family by its first name (in CP932; names that do not
// convert are left out), in byte order. Returns the last callback result.
int EnumFontFamiliesExA(HDC dc, const LOGFONTA* font, FONTENUMPROCA proc, intptr_t param, DWORD flags);

// The port's own: a line naming the font file behind a font and its version
// ("font <path> <family> version <n>"), empty for null.
std::string DescribeFontFile(HFONT font);

namespace platform_internal {
// For the GDI object calls: true for a live font handle.
bool IsFontObject(HGDIOBJ object);
// Counts the DCs a font is selected into (null is ignored).
void NoteFontSelection(HFONT font, int delta);
// False, and nothing freed, while the font is selected into a DC.
bool DeleteFontObject(HFONT font);
} // namespace platform_internal
