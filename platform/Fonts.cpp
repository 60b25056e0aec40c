// GDI fonts over FreeType and fontconfig (see Fonts.h).
//
// One FreeType library made with FT_New_Library and the default modules, so
// that FREETYPE_PROPERTIES from the environment never changes a glyph. Font
// files are found with FcFontList (exact family names, no substitution) and
// each file is opened once. All calls come from the main thread; a mutex
// keeps the shared state consistent anyway.
#include "platform/Fonts.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MODULE_H
#include FT_OUTLINE_H
#include FT_BITMAP_H
#include FT_TRUETYPE_TABLES_H
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "platform/Cp932.h"
#include "platform/qt/GdiInternal.h"

// One handle per successful CreateFontIndirectA call. The face is borrowed from State().faces and
// is never closed here, so several handles can share one open face. Every public call checks the
// handle against State().fonts before reading these fields.
struct HFONT__ {
    FT_Face face = nullptr;
    std::string path;
    std::string family; // UTF-8
    int cellHeight = 0;
    // A 16.16 factor of 64 * height / total. For example, height 16 and total 1000 give about
    // 1.024, so a 1000-unit cell becomes 1024 in 26.6, which is 16 pixels.
    FT_Fixed scale = 0; // font units to 26.6 pixels
    TEXTMETRICA metrics{};
    // Raised and lowered by NoteFontSelection; DeleteFontObject refuses while it is above zero.
    int selected = 0;
};

namespace {

// The layer's font state, made on first use (fonts may be created while
// other objects are constructed at start-up).
struct FontState {
    std::recursive_mutex mutex;
    FT_Library library = nullptr;
    // Keyed by the realpath of the file, so two links to one file share a face. Entries are never
    // removed.
    std::map<std::string, FT_Face> faces;           // by path
    // UTF-8 family -> first path ("" none) and its spacing.
    std::map<std::string, std::pair<std::string, int>> familyPaths;
    // The live handles; a pointer outside this set is never dereferenced.
    std::set<HFONT> fonts;
};

FontState& State()
{
    // Allocated and never deleted, so the open faces and the library outlive every static
    // destructor at exit.
    static FontState* state = new FontState; // kept for the life of the process
    return *state;
}

// FT_New_Library takes an explicit FT_Memory; these three callbacks route FreeType's allocations
// to malloc, free and realloc.
void* FtAlloc(FT_Memory, long size) { return std::malloc(size_t(size)); }
void FtFree(FT_Memory, void* block) { std::free(block); }
void* FtRealloc(FT_Memory, long, long newSize, void* block) { return std::realloc(block, size_t(newSize)); }
FT_MemoryRec_ g_memory = {nullptr, FtAlloc, FtFree, FtRealloc};

// Made lazily on first need. On failure it returns null and tries again on the next call.
FT_Library Library()
{
    if (!State().library) {
        if (FT_New_Library(&g_memory, &State().library) != 0) {
            State().library = nullptr;
            return nullptr;
        }
        FT_Add_Default_Modules(State().library);
    }
    return State().library;
}

struct SystemFace {
    const char* name;   // UTF-8
    const char* family; // fontconfig family
};
const SystemFace kSystemFaces[] = {
    {"ＭＳ ゴシック", "IPAGothic"},
    {"ＭＳ Ｐゴシック", "IPAPGothic"},
    {"ＭＳ 明朝", "IPAMincho"},
    {"ＭＳ Ｐ明朝", "IPAPMincho"},
};
const char kFallbackFamily[] = "IPAGothic";

bool EnsureFontconfig()
{
    // FcInit runs once; a failure is remembered, and every later fontconfig lookup then yields
    // nothing.
    static const bool ok = FcInit() == FcTrue;
    return ok;
}

// The first real path, in byte order, of the scalable files of exactly
// this family; "" when there is none.
std::string FamilyPath(const std::string& family, int* spacing = nullptr)
{
    // The spacing defaults to proportional, so a missing family or spacing reads as variable
    // pitch.
    if (spacing)
        *spacing = FC_PROPORTIONAL;
    auto known = State().familyPaths.find(family);
    if (known != State().familyPaths.end()) {
        if (spacing)
            *spacing = known->second.second;
        return known->second.first;
    }
    if (!EnsureFontconfig())
        return std::string();
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddBool(pattern, FC_OUTLINE, FcTrue);
    FcObjectSet* objects = FcObjectSetBuild(FC_FILE, FC_SPACING, nullptr);
    // FcFontList does no substitution, so only files whose family is exactly this name come back.
    FcFontSet* set = FcFontList(nullptr, pattern, objects);
    std::vector<std::pair<std::string, int>> paths;
    if (set) {
        for (int i = 0; i < set->nfont; ++i) {
            FcChar8* file = nullptr;
            if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) != FcResultMatch || !file)
                continue;
            char real[PATH_MAX];
            // Files whose path cannot be resolved are skipped.
            if (!realpath(reinterpret_cast<const char*>(file), real))
                continue;
            int sp = FC_PROPORTIONAL;
            // If the file has no spacing value, sp stays FC_PROPORTIONAL.
            FcPatternGetInteger(set->fonts[i], FC_SPACING, 0, &sp);
            paths.emplace_back(real, sp);
        }
        FcFontSetDestroy(set);
    }
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    // Sorting by path, then spacing, makes the choice independent of the order fontconfig lists
    // files in.
    std::sort(paths.begin(), paths.end());
    const std::string path = paths.empty() ? std::string() : paths.front().first;
    if (spacing && !paths.empty())
        *spacing = paths.front().second;
    State().familyPaths[family] = {path, paths.empty() ? FC_PROPORTIONAL : paths.front().second};
    return path;
}

// Only face index 0 of a file is used. Failures are not cached, so a bad path is tried again on
// each call.
FT_Face OpenFace(const std::string& path)
{
    auto it = State().faces.find(path);
    if (it != State().faces.end())
        return it->second;
    FT_Library library = Library();
    FT_Face face = nullptr;
    // A face that opened but is not scalable is released before returning null.
    if (!library || FT_New_Face(library, path.c_str(), 0, &face) != 0 || !FT_IS_SCALABLE(face)) {
        if (face)
            FT_Done_Face(face);
        return nullptr;
    }
    State().faces[path] = face;
    return face;
}

// The family a face name stands for.
std::string FamilyForFace(const char* faceCp932)
{
    // The face name arrives in CP932, and the table names are UTF-8. A name that is not in the
    // table becomes the family name itself.
    const std::string utf8 = Cp932ToUtf8(faceCp932);
    for (const SystemFace& f : kSystemFaces)
        if (utf8 == f.name)
            return f.family;
    return utf8;
}

// Scales and rounds half up for non-negative input; the 64-bit product keeps large heights from
// overflowing. For example, 880 * 16 / 1000 gives (14080 + 500) / 1000 = 14.
long RoundScale(long value, long height, long total)
{
    return long((int64_t(value) * height + total / 2) / total);
}

// The cell metrics (winAscent + winDescent) of a face.
void FaceVerticals(FT_Face face, long* winAscent, long* total)
{
    // Falls back to the face's ascender and descender without an OS/2 table. When both sum to zero
    // or less, it uses the em square as all ascent, so total stays positive for the divisions that
    // follow.
    const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    long ascent = os2 ? long(os2->usWinAscent) : long(face->ascender);
    long descent = os2 ? long(os2->usWinDescent) : long(-face->descender);
    if (ascent + descent <= 0) {
        ascent = face->units_per_EM;
        descent = 0;
    }
    *winAscent = ascent;
    *total = ascent + descent;
}

TEXTMETRICA MakeMetrics(FT_Face face, int height, LONG weight, bool fixed)
{
    long winAscent = 0, total = 1;
    FaceVerticals(face, &winAscent, &total);
    const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    const TT_HoriHeader* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA));
    TEXTMETRICA tm{};
    tm.tmHeight = height;
    // The descent is the remainder, so ascent plus descent always equals height. For example,
    // winAscent 880, total 1000 and height 16 give 14 and 2.
    tm.tmAscent = RoundScale(winAscent, height, total);
    tm.tmDescent = height - tm.tmAscent;
    // Cell minus the scaled em. For example, an em of 1000 in a cell of 1000 gives 0.
    tm.tmInternalLeading = height - RoundScale(face->units_per_EM, height, total);
    tm.tmAveCharWidth = os2 ? RoundScale(os2->xAvgCharWidth, height, total) : 0;
    tm.tmMaxCharWidth = RoundScale(hhea ? long(hhea->advance_Width_Max) : long(face->max_advance_width), height, total);
    // A weight of 0 becomes 400.
    tm.tmWeight = weight ? weight : 400;
    tm.tmDigitizedAspectX = 96;
    tm.tmDigitizedAspectY = 96;
    tm.tmFirstChar = 0x20;
    tm.tmLastChar = 0xFC;
    tm.tmDefaultChar = 0x1F;
    tm.tmBreakChar = 0x20;
    // Bit 0 set means variable pitch; 2 vector, 4 TrueType.
    tm.tmPitchAndFamily = BYTE((fixed ? 0 : 1) | 2 | 4 | FF_MODERN);
    tm.tmCharSet = SHIFTJIS_CHARSET;
    return tm;
}

// The Unicode character of a CP932 code; 0 when there is none.
uint32_t CodeToUnicode(UINT code)
{
    // A code above 0xFF is split lead byte first: 0x82A0 becomes the bytes 0x82 and 0xA0. Codes
    // above 0xFFFF have no CP932 form.
    std::string bytes;
    if (code <= 0xFF)
        bytes.push_back(char(code));
    else if (code <= 0xFFFF)
        bytes = {char(code >> 8), char(code & 0xFF)};
    else
        return 0;
    const std::string utf8 = Cp932ToUtf8(bytes);
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const size_t n = utf8.size();
    uint32_t cp = 0;
    size_t len = 0;
    // Decodes only the first UTF-8 sequence. The length check below rejects input that turned into
    // more than one character.
    if (n >= 1 && p[0] < 0x80) {
        cp = p[0];
        len = 1;
    } else if (n >= 2 && (p[0] & 0xE0) == 0xC0) {
        cp = uint32_t(p[0] & 0x1F) << 6 | (p[1] & 0x3F);
        len = 2;
    } else if (n >= 3 && (p[0] & 0xF0) == 0xE0) {
        cp = uint32_t(p[0] & 0x0F) << 12 | uint32_t(p[1] & 0x3F) << 6 | (p[2] & 0x3F);
        len = 3;
    } else if (n >= 4 && (p[0] & 0xF8) == 0xF0) {
        cp = uint32_t(p[0] & 0x07) << 18 | uint32_t(p[1] & 0x3F) << 12 | uint32_t(p[2] & 0x3F) << 6 |
             (p[3] & 0x3F);
        len = 4;
    }
    // Exactly one character, and not the replacement of an unmapped code.
    if (len == 0 || len != n || cp == 0xFFFD)
        return 0;
    return cp;
}

// Only the exact identity is accepted, and a null matrix is rejected.
bool IsIdentity(const MAT2* m)
{
    return m && m->eM11.value == 1 && m->eM11.fract == 0 && m->eM22.value == 1 && m->eM22.fract == 0 &&
           m->eM12.value == 0 && m->eM12.fract == 0 && m->eM21.value == 0 && m->eM21.fract == 0;
}

// Rounds 26.6 values to whole pixels: 70 floors to 64 and ceils to 128, and -10 floors to -64.
FT_Pos FloorPixel(FT_Pos v) { return v & ~FT_Pos(63); }
FT_Pos CeilPixel(FT_Pos v) { return (v + 63) & ~FT_Pos(63); }

} // namespace

HFONT CreateFontIndirectA(const LOGFONTA* font)
{
    if (!font)
        return nullptr;
    std::lock_guard<std::recursive_mutex> lock(State().mutex);
    // One byte longer than the field, so a name that fills all 32 bytes is still terminated.
    char face[LF_FACESIZE + 1] = {};
    std::memcpy(face, font->lfFaceName, LF_FACESIZE);
    std::string family = FamilyForFace(face);
    std::string path = family.empty() ? std::string() : FamilyPath(family);
    // Reached both for an empty face name and for a family with no file.
    if (path.empty()) {
        family = kFallbackFamily;
        path = FamilyPath(family);
    }
    FT_Face ftFace = path.empty() ? nullptr : OpenFace(path);
    if (!ftFace)
        return nullptr;
    int spacing = FC_PROPORTIONAL;
    // Hits the cache filled just above, to fetch the spacing of the family actually chosen, which
    // may be the fallback.
    FamilyPath(family, &spacing);

    long winAscent = 0, total = 1;
    FaceVerticals(ftFace, &winAscent, &total);
    int height = font->lfHeight;
    if (height < 0) // a character height: the em square
        height = int(RoundScale(-int64_t(height), total, ftFace->units_per_EM));
    if (height == 0)
        height = 16;

    HFONT f = new HFONT__;
    f->face = ftFace;
    f->path = path;
    f->family = family;
    f->cellHeight = height;
    f->scale = FT_DivFix(FT_Long(64) * height, FT_Long(total));
    f->metrics = MakeMetrics(ftFace, height, font->lfWeight, spacing == FC_MONO || spacing == FC_DUAL);
    State().fonts.insert(f);
    return f;
}

BOOL GetTextMetricsA(HDC dc, TEXTMETRICA* metrics)
{
    std::lock_guard<std::recursive_mutex> lock(State().mutex);
    if (!dc || !metrics || !dc->font || !State().fonts.count(dc->font))
        return FALSE;
    *metrics = dc->font->metrics;
    return TRUE;
}

DWORD GetGlyphOutlineA(HDC dc, UINT code, UINT format, GLYPHMETRICS* metrics, DWORD bufferSize, void* buffer,
                       const MAT2* matrix)
{
    std::lock_guard<std::recursive_mutex> lock(State().mutex);
    if (!dc || !dc->font || !State().fonts.count(dc->font) || !IsIdentity(matrix))
        return GDI_ERROR;
    if (format != GGO_METRICS && format != GGO_BITMAP)
        return GDI_ERROR;
    HFONT font = dc->font;
    const uint32_t unicode = CodeToUnicode(code);
    if (unicode == 0)
        return GDI_ERROR;
    const FT_UInt index = FT_Get_Char_Index(font->face, unicode);
    if (index == 0)
        return GDI_ERROR;
    // Loads the raw outline in font units and scales it by hand below, so no pixel size is ever
    // set on the shared face.
    if (FT_Load_Glyph(font->face, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING) != 0)
        return GDI_ERROR;
    FT_GlyphSlot slot = font->face->glyph;
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE)
        return GDI_ERROR;

    FT_Outline* outline = &slot->outline;
    const FT_Matrix scale = {font->scale, 0, 0, font->scale};
    // Turns font units into 26.6 pixels with the font's own cell scale.
    FT_Outline_Transform(outline, &scale);

    GLYPHMETRICS gm{};
    // The advance is scaled the same way and rounded to whole pixels by adding 32 and shifting by
    // 6.
    gm.gmCellIncX = int16_t((FT_MulFix(slot->metrics.horiAdvance, font->scale) + 32) >> 6);
    FT_Pos xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    // A glyph with no points keeps a 0 x 0 box at the origin but still has its advance.
    if (outline->n_points > 0) {
        FT_BBox box;
        FT_Outline_Get_CBox(outline, &box);
        xMin = FloorPixel(box.xMin);
        yMin = FloorPixel(box.yMin);
        xMax = CeilPixel(box.xMax);
        yMax = CeilPixel(box.yMax);
        gm.gmBlackBoxX = UINT((xMax - xMin) >> 6);
        gm.gmBlackBoxY = UINT((yMax - yMin) >> 6);
        gm.gmptGlyphOrigin.x = LONG(xMin >> 6);
        // The top of the box, because y grows upwards here.
        gm.gmptGlyphOrigin.y = LONG(yMax >> 6);
    }
    if (metrics)
        *metrics = gm;
    if (format == GGO_METRICS)
        return 0;

    // Each row is padded to 4 bytes: a width of 17 takes 4 bytes and a width of 33 takes 8.
    const DWORD pitch = ((gm.gmBlackBoxX + 31) / 32) * 4;
    const DWORD size = pitch * gm.gmBlackBoxY;
    // A size query with no buffer returns before anything is rendered. An empty glyph returns 0
    // here even when a buffer is given.
    if (!buffer || bufferSize == 0 || size == 0)
        return size;
    if (bufferSize < size)
        return GDI_ERROR;
    std::memset(buffer, 0, size);
    // Moves the box's lower-left corner to the bitmap origin. With a positive pitch, FreeType
    // writes the top row first.
    FT_Outline_Translate(outline, -xMin, -yMin);
    // The IPA fonts turn dropout control off above 36 ppem; ignoring it at
    // every size keeps the strokes the same at every scale.
    outline->flags = FT_OUTLINE_IGNORE_DROPOUTS;
    FT_Bitmap bitmap;
    FT_Bitmap_Init(&bitmap);
    bitmap.rows = gm.gmBlackBoxY;
    bitmap.width = gm.gmBlackBoxX;
    bitmap.pitch = int(pitch);
    bitmap.buffer = static_cast<unsigned char*>(buffer);
    bitmap.pixel_mode = FT_PIXEL_MODE_MONO;
    bitmap.num_grays = 2;
    if (FT_Outline_Get_Bitmap(Library(), outline, &bitmap) != 0)
        return GDI_ERROR;
    return size;
}

int EnumFontFamiliesExA(HDC, const LOGFONTA* font, FONTENUMPROCA proc, intptr_t param, DWORD)
{
    // A charset other than Shift-JIS or default returns 1 without calling the callback. A null
    // font lists everything.
    if (!proc || (font && font->lfCharSet != SHIFTJIS_CHARSET && font->lfCharSet != DEFAULT_CHARSET))
        return 1;
    struct Entry {
        std::string nameCp932;
        std::string family;
    };
    std::vector<Entry> entries;
    {
        std::lock_guard<std::recursive_mutex> lock(State().mutex);
        // The system faces come first, in table order, and are not sorted with the rest.
        for (const SystemFace& f : kSystemFaces)
            entries.push_back({Utf8ToCp932(f.name), f.family});
        std::vector<Entry> more;
        if (EnsureFontconfig()) {
            FcPattern* pattern = FcPatternCreate();
            FcLangSet* langs = FcLangSetCreate();
            FcLangSetAdd(langs, reinterpret_cast<const FcChar8*>("ja"));
            FcPatternAddLangSet(pattern, FC_LANG, langs);
            FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
            FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
            FcFontSet* set = FcFontList(nullptr, pattern, objects);
            std::set<std::string> seen;
            if (set) {
                for (int i = 0; i < set->nfont; ++i) {
                    FcChar8* name = nullptr;
                    if (FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &name) != FcResultMatch || !name)
                        continue;
                    const std::string utf8 = reinterpret_cast<const char*>(name);
                    const std::string cp932 = Utf8ToCp932(utf8);
                    // Skips names that would not fit in lfFaceName with its terminator, and names
                    // that do not convert back to the same UTF-8.
                    if (cp932.empty() || cp932.size() >= LF_FACESIZE || Cp932ToUtf8(cp932) != utf8)
                        continue;
                    // fontconfig lists one entry per file or style, so families are kept once by
                    // CP932 name.
                    if (seen.insert(cp932).second)
                        more.push_back({cp932, utf8});
                }
                FcFontSetDestroy(set);
            }
            FcObjectSetDestroy(objects);
            FcLangSetDestroy(langs);
            FcPatternDestroy(pattern);
        }
        std::sort(more.begin(), more.end(),
                  [](const Entry& a, const Entry& b) { return a.nameCp932 < b.nameCp932; });
        entries.insert(entries.end(), more.begin(), more.end());
    }
    // Stays 1 when no entry reaches the callback.
    int result = 1;
    for (const Entry& e : entries) {
        TEXTMETRICA tm{};
        int spacing = FC_PROPORTIONAL;
        {
            // The lock is held only while the metrics are built; the callback runs without it.
            std::lock_guard<std::recursive_mutex> lock(State().mutex);
            const std::string path = FamilyPath(e.family, &spacing);
            FT_Face face = path.empty() ? nullptr : OpenFace(path);
            // Families whose file cannot be found or opened are left out without notice.
            if (!face)
                continue;
            tm = MakeMetrics(face, 16, 400, spacing == FC_MONO || spacing == FC_DUAL);
        }
        ENUMLOGFONTEXA lf{};
        lf.elfLogFont.lfHeight = tm.tmHeight;
        lf.elfLogFont.lfWidth = tm.tmAveCharWidth;
        lf.elfLogFont.lfWeight = 400;
        lf.elfLogFont.lfCharSet = SHIFTJIS_CHARSET;
        lf.elfLogFont.lfPitchAndFamily =
            BYTE(((spacing == FC_MONO || spacing == FC_DUAL) ? FIXED_PITCH : VARIABLE_PITCH) | FF_MODERN);
        // The name is shorter than LF_FACESIZE, so the zeroed structure keeps its terminator.
        std::memcpy(lf.elfLogFont.lfFaceName, e.nameCp932.data(), e.nameCp932.size());
        std::memcpy(lf.elfFullName, e.nameCp932.data(), e.nameCp932.size());
        result = proc(&lf.elfLogFont, &tm, TRUETYPE_FONTTYPE, param);
        if (result == 0)
            break;
    }
    return result;
}

std::string DescribeFontFile(HFONT font)
{
    std::lock_guard<std::recursive_mutex> lock(State().mutex);
    if (!font || !State().fonts.count(font))
        return std::string();
    const TT_Header* head = static_cast<const TT_Header*>(FT_Get_Sfnt_Table(font->face, FT_SFNT_HEAD));
    char version[32] = "unknown";
    if (head)
        std::snprintf(version, sizeof version, "%.5f", double(head->Font_Revision) / 65536.0);
    FT_Int major = 0, minor = 0, patch = 0;
    FT_Library_Version(Library(), &major, &minor, &patch);
    char freetype[48];
    std::snprintf(freetype, sizeof freetype, " (FreeType %d.%d.%d)", major, minor, patch);
    return "font " + font->path + " " + font->family + " version " + version + freetype;
}

namespace platform_internal {

bool IsFontObject(HGDIOBJ object)
{
    std::lock_guard<std::recursive_mutex> lock(State().mutex);
    // Only compares the pointer against the set, so a deleted or foreign handle is tested without
    // being read.
    return State().fonts.count(static_cast<HFONT>(object)) != 0;
}

void NoteFontSelection(HFONT font, int delta)
{
    std::lock_guard<std::recursive_mutex> lock(State().mutex);
    // Handles that are not live are ignored.
    if (font && State().fonts.count(font))
        font->selected += delta;
}

bool DeleteFontObject(HFONT font)
{
    std::lock_guard<std::recursive_mutex> lock(State().mutex);
    // A handle that is not live, or is still selected, is left alone and reported as false.
    if (!State().fonts.count(font) || font->selected > 0)
        return false;
    State().fonts.erase(font);
    delete font; // the face stays open for the next font of that file
    return true;
}

} // namespace platform_internal
