/*
 * Builds the reference frame that the end-to-end checks compare a captured frame against. Paint
 * reads a recipe line by line and runs each command. The drawing commands go through Blend, either
 * directly, through DrawPicture, or through PaintStand, which reads a stand's info file and draws
 * its body and face layers. Blend also raises the per-pixel count in m_blends that Allowed later
 * turns into a tolerance, while tone recolours m_picture in place without touching those counts,
 * and text marks m_masked and records its area in m_text. Compare and DiffPicture read all of this
 * after painting. ReadPngFile and WritePngFile move pictures between disk and RgbaPicture through
 * the PNG codec.
 */
#include "tests/e2e/ReferencePainter.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/PngCodec.h"

namespace fs = std::filesystem;

namespace {

// Hands an in-memory copy of a whole file to the PNG decoder over successive reads. m_at is the
// read position and never passes m_bytes.size(), so once everything has been consumed, Read
// returns 0.
class FileBytes final : public PngByteSource {
public:
    explicit FileBytes(std::string bytes) : m_bytes(std::move(bytes)) {}
    size_t Read(uint8_t* buffer, size_t count) override
    {
        // Clamps the request to what remains: with 10 bytes held and m_at at 8, a request for 4
        // yields 2.
        const size_t n = std::min(count, m_bytes.size() - m_at);
        std::copy_n(m_bytes.data() + m_at, n, buffer);
        m_at += n;
        return n;
    }

private:
    std::string m_bytes;
    size_t m_at = 0;
};

// Reads a colour written as hex pairs into digits/2 bytes of out: 6 digits fill RGB and 8 fill
// RGBA. The length must match exactly, and for RRGGBB the fourth byte keeps the value the caller
// put there.
bool ParseColour(const std::string& text, size_t digits, uint8_t* out)
{
    if (text.size() != digits)
        return false;
    for (size_t i = 0; i < digits / 2; ++i) {
        char* end = nullptr;
        const std::string pair = text.substr(i * 2, 2);
        const long v = std::strtol(pair.c_str(), &end, 16);
        // strtol alone would accept a leading sign or space in a pair, such as " f" or "-1", so
        // each character is also checked to be a hex digit.
        if (*end != '\0' || pair.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
            return false;
        out[i] = uint8_t(v);
    }
    return true;
}

// Reads count decimal words starting at w[from]. Each must be non-empty, have nothing after the
// number, and lie within ±100000, so later sums such as a stand's X plus a layer's L stay far from
// int32_t overflow.
bool ParseInts(const std::vector<std::string>& w, size_t from, size_t count, int32_t* out)
{
    if (w.size() < from + count)
        return false;
    for (size_t i = 0; i < count; ++i) {
        char* end = nullptr;
        const long v = std::strtol(w[from + i].c_str(), &end, 10);
        if (end == w[from + i].c_str() || *end != '\0' || v < -100000 || v > 100000)
            return false;
        out[i] = int32_t(v);
    }
    return true;
}

} // namespace

// Reads the whole file into memory and decodes it with transforms that bring every PNG kind down
// to 8-bit RGB. Rows are laid top down in out->rgba at four bytes a pixel.
bool ReadPngFile(const fs::path& file, RgbaPicture* out, std::string* why)
{
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        *why = "cannot read " + file.string();
        return false;
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    FileBytes source(bytes.str());
    PngDecoder decoder(&source, 0);
    PngHeader header;
    if (!decoder.Created() || !decoder.ReadInfo(&header)) {
        *why = file.string() + " is not a PNG file";
        return false;
    }
    PngTransforms t;
    t.paletteToRgb = true;
    t.greyLowTo8 = true;
    t.transparencyToAlpha = true;
    t.strip16 = true;
    t.greyToRgb = true;
    // Colour types 4 and 6 carry alpha, and transparency entries become alpha through
    // transparencyToAlpha. Anything else decodes to three channels, so fillerAfter pads a fourth
    // byte per pixel to keep the 4-byte stride the row pointers assume.
    const bool hasAlpha = header.colourType == 4 || header.colourType == 6 || header.transparencyEntries > 0;
    t.fillerAfter = !hasAlpha;
    out->width = header.width;
    out->height = header.height;
    // The decoder fills one buffer in place through a pointer per row; the product is taken in
    // size_t so large pictures cannot overflow 32 bits.
    out->rgba.assign(size_t(header.width) * header.height * 4, 0);
    std::vector<uint8_t*> rows(header.height);
    for (uint32_t y = 0; y < header.height; ++y)
        rows[y] = &out->rgba[size_t(y) * header.width * 4];
    if (!decoder.ReadImage(t, rows.data(), size_t(header.width) * 4)) {
        *why = file.string() + ": the PNG reader failed";
        return false;
    }
    // Without alpha the fourth byte is only filler; it is set to 255 so the picture draws fully
    // opaque.
    if (!hasAlpha)
        for (size_t i = 3; i < out->rgba.size(); i += 4)
            out->rgba[i] = 255;
    return true;
}

// Points one row pointer at each row of the top-down buffer, encodes in memory, then writes the
// bytes. Returns false when encoding fails or the stream is bad after the write, which also covers
// a file that could not be opened.
bool WritePngFile(const fs::path& file, const RgbaPicture& picture)
{
    std::vector<const uint8_t*> rows(picture.height);
    for (uint32_t y = 0; y < picture.height; ++y)
        rows[y] = &picture.rgba[size_t(y) * picture.width * 4];
    std::vector<uint8_t> png;
    if (!PngEncode(&png, picture.width, picture.height, true, rows.data()))
        return false;
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    return bool(out);
}

// Starts from opaque black with no blends and no masked pixels, so an empty recipe expects a black
// frame matched exactly.
ReferencePainter::ReferencePainter(uint32_t width, uint32_t height, fs::path stage) : m_stage(std::move(stage))
{
    m_picture.width = width;
    m_picture.height = height;
    m_picture.rgba.assign(size_t(width) * height * 4, 0);
    for (size_t i = 3; i < m_picture.rgba.size(); i += 4)
        m_picture.rgba[i] = 255;
    m_blends.assign(size_t(width) * height, 0);
    m_masked.assign(size_t(width) * height, 0);
}

// Blends one colour over one pixel at alpha rgba[3] scaled by the current opacity, rounding to
// nearest; off-frame and fully transparent pixels are ignored. Example: alpha 128 under opacity
// 128 gives (128*128+127)/255 = 64.
void ReferencePainter::Blend(int32_t x, int32_t y, const uint8_t* rgba, int steps)
{
    if (x < 0 || y < 0 || uint32_t(x) >= m_picture.width || uint32_t(y) >= m_picture.height || rgba[3] == 0)
        return;
    const size_t pixel = size_t(y) * m_picture.width + size_t(x);
    uint8_t* d = &m_picture.rgba[pixel * 4];
    const uint32_t a = (rgba[3] * m_opacity + 127) / 255;
    if (a == 0)
        return;
    // A fully opaque write replaces the pixel outright, so earlier roundings no longer matter and
    // the tolerance drops back to zero.
    if (a == 255) {
        std::copy_n(rgba, 3, d);
        m_blends[pixel] = 0;
        return;
    }
    for (int c = 0; c < 3; ++c)
        d[c] = uint8_t((rgba[c] * a + d[c] * (255 - a) + 127) / 255);
    // A sprite's alpha under 255 is one more rounding (the two alphas'
    // product).
    m_blends[pixel] = uint8_t(std::min(255, m_blends[pixel] + steps + (m_opacity < 255 ? 1 : 0)));
}

// Runs the recipe top to bottom, splitting each line into words on whitespace. The first bad line
// stops painting and reports FILE:LINE: reason; whatever earlier lines painted stays in place.
bool ReferencePainter::Paint(const fs::path& recipe, std::string* why)
{
    std::ifstream in(recipe);
    if (!in) {
        *why = recipe.string() + ": cannot read";
        return false;
    }
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        const auto fail = [&](const std::string& reason) {
            *why = recipe.string() + ":" + std::to_string(number) + ": " + reason;
            return false;
        };
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string word; words >> word;)
            w.push_back(word);
        // Skips blank lines and lines whose first word starts with '#'. w[0] is never empty here,
        // because >> never yields an empty word.
        if (w.empty() || w[0][0] == '#')
            continue;
        if (w[0] == "fill") {
            // With 6 digits ParseColour writes only RGB, so alpha stays 255. Fill then takes
            // Blend's opaque path and resets every tolerance, unless an earlier opacity line
            // lowered it.
            uint8_t c[4] = {0, 0, 0, 255};
            if (w.size() != 2 || !ParseColour(w[1], 6, c))
                return fail("fill RRGGBB");
            for (uint32_t y = 0; y < m_picture.height; ++y)
                for (uint32_t x = 0; x < m_picture.width; ++x)
                    Blend(int32_t(x), int32_t(y), c, 1);
        } else if (w[0] == "rect") {
            int32_t r[4];
            uint8_t c[4];
            if (w.size() != 6 || !ParseInts(w, 1, 4, r) || !ParseColour(w[5], 8, c))
                return fail("rect L T R B RRGGBBAA");
            // The rectangle is half-open: L and T are included, R and B are not. Pixels off the
            // frame are dropped by Blend, and R <= L paints nothing.
            for (int32_t y = r[1]; y < r[3]; ++y)
                for (int32_t x = r[0]; x < r[2]; ++x)
                    Blend(x, y, c, 1);
        } else if (w[0] == "picture") {
            int32_t at[2];
            int32_t part[4] = {0, 0, 0, 0};
            // Accepts either 4 words (FILE X Y) or 8 (FILE X Y plus the part L T R B).
            if ((w.size() != 4 && w.size() != 8) || !ParseInts(w, 2, 2, at) ||
                (w.size() == 8 && !ParseInts(w, 4, 4, part)))
                return fail("picture FILE X Y [L T R B]");
            const fs::path file = w[1];
            // Rejects absolute paths and paths whose normal form begins with "..", so the file is
            // looked up under m_stage.
            if (file.is_absolute() || file.lexically_normal().string().rfind("..", 0) == 0)
                return fail("the picture must lie inside the stage");
            RgbaPicture p;
            std::string reason;
            if (!ReadPngFile(m_stage / file, &p, &reason))
                return fail(reason);
            // Without a part, the whole picture is drawn: part becomes 0 0 width height.
            if (w.size() == 4)
                part[2] = int32_t(p.width), part[3] = int32_t(p.height);
            // The part must lie within the picture; an empty part (R == L) is allowed and draws
            // nothing.
            if (part[0] < 0 || part[1] < 0 || part[2] > int32_t(p.width) || part[3] > int32_t(p.height) ||
                part[2] < part[0] || part[3] < part[1])
                return fail("the part lies outside the picture");
            DrawPicture(p, at[0], at[1], part);
        } else if (w[0] == "stx") {
            std::string reason;
            if (!PaintStand(w, &reason))
                return fail(reason);
        } else if (w[0] == "opacity") {
            int32_t v = 0;
            if (w.size() != 2 || !ParseInts(w, 1, 1, &v) || v < 0 || v > 255)
                return fail("opacity 0-255");
            m_opacity = uint32_t(v);
        } else if (w[0] == "tone") {
            if (w.size() != 2)
                return fail("tone FILE");
            const fs::path file = w[1];
            if (file.is_absolute() || file.lexically_normal().string().rfind("..", 0) == 0)
                return fail("the picture must lie inside the stage");
            RgbaPicture table;
            std::string reason;
            if (!ReadPngFile(m_stage / file, &table, &reason))
                return fail(reason);
            // The grey ramp, then the picture's first pixels in row order.
            uint8_t tone[256][3];
            // A picture with fewer than 256 pixels leaves the rest of the table as grey i; pixels
            // beyond 256 are ignored.
            const size_t count = std::min<size_t>(size_t(table.width) * table.height, 256);
            for (size_t i = 0; i < 256; ++i)
                for (int c = 0; c < 3; ++c)
                    tone[i][c] = i < count ? table.rgba[i * 4 + size_t(c)] : uint8_t(i);
            // Each pixel is replaced by the entry for its mean grey, so (30+60+90)/3 = 60 picks
            // tone[60]. Alpha and m_blends are left as they were, so a recoloured pixel keeps its
            // earlier tolerance.
            for (size_t pixel = 0; pixel < m_blends.size(); ++pixel) {
                uint8_t* d = &m_picture.rgba[pixel * 4];
                const size_t grey = (size_t(d[0]) + d[1] + d[2]) / 3;
                std::copy_n(tone[grey], 3, d);
            }
        } else if (w[0] == "text") {
            int32_t r[4];
            if (w.size() != 5 || !ParseInts(w, 1, 4, r))
                return fail("text L T R B");
            // Clips the area to the frame first, so Compare can index m_masked and the frame
            // within bounds.
            Area a{std::max(r[0], 0), std::max(r[1], 0), std::min(r[2], int32_t(m_picture.width)),
                   std::min(r[3], int32_t(m_picture.height))};
            if (a.r <= a.l || a.b <= a.t)
                return fail("an empty text area");
            // Keeps the area for Compare's ink test and masks its pixels, which leaves them out of
            // the exact comparison.
            m_text.push_back(a);
            for (int32_t y = a.t; y < a.b; ++y)
                for (int32_t x = a.l; x < a.r; ++x)
                    m_masked[size_t(y) * m_picture.width + size_t(x)] = 1;
        } else {
            return fail("unknown command \"" + w[0] + "\"");
        }
    }
    return true;
}

// Copies the part to the frame with its top-left corner at x0, y0; every pixel counts two
// roundings.
void ReferencePainter::DrawPicture(const RgbaPicture& p, int32_t x0, int32_t y0, const int32_t* part)
{
    for (int32_t y = part[1]; y < part[3]; ++y)
        for (int32_t x = part[0]; x < part[2]; ++x)
            Blend(x0 + x - part[0], y0 + y - part[1], &p.rgba[(size_t(y) * p.width + size_t(x)) * 4], 2);
}

// Reads the stand's info file in two passes. The first finds the base of face w[3] and indexes
// layer lines by name. The second runs over the whole file, so line order does not matter, and
// finds the body layer of cloth w[2] and the face layer under that base. Both layers are then
// drawn at X, Y offset by each layer rectangle's L and T.
bool ReferencePainter::PaintStand(const std::vector<std::string>& w, std::string* reason)
{
    int32_t at[2];
    if (w.size() != 6 || !ParseInts(w, 4, 2, at)) {
        *reason = "stx STX CLOTH FACE X Y";
        return false;
    }
    const fs::path file = w[1];
    if (file.is_absolute() || file.lexically_normal().string().rfind("..", 0) == 0) {
        *reason = "the picture must lie inside the stage";
        return false;
    }
    std::ifstream in(m_stage / (w[1] + ".info.txt"));
    if (!in) {
        *reason = "cannot read " + (m_stage / (w[1] + ".info.txt")).string();
        return false;
    }
    // The lines "stx info" prints: face F BASE, cloth BASE NAME LAYER,
    // faces BASE F LAYER..., layer NAME ENTRY L T R B [OPTION].
    std::string base, body, face;
    std::map<std::string, std::vector<std::string>> layers;
    std::vector<std::vector<std::string>> lines;
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> f;
        std::istringstream fields(line);
        for (std::string field; std::getline(fields, field, '\t');)
            f.push_back(field);
        if (f.size() == 3 && f[0] == "face" && f[1] == w[3])
            base = f[2];
        // A later layer line with the same name replaces an earlier one.
        if (f.size() >= 7 && f[0] == "layer")
            layers[f[1]] = f;
        lines.push_back(f);
    }
    for (const auto& f : lines) {
        if (f.size() == 4 && f[0] == "cloth" && f[1] == base && f[2] == w[2])
            body = f[3];
        // Only f[3] of the faces line is used, the first layer listed for that face.
        if (f.size() >= 4 && f[0] == "faces" && f[1] == base && f[2] == w[3])
            face = f[3];
    }
    if (base.empty() || body.empty() || face.empty()) {
        *reason = "the file has no cloth \"" + w[2] + "\" with a face " + w[3];
        return false;
    }
    // Draws the body, then the face, so the face lands over the body where they overlap.
    for (const std::string& name : {body, face}) {
        const auto layer = layers.find(name);
        int32_t rect[4];
        // Fields 3 to 6 hold L T R B; only L and T are used, since the layer PNG's own size gives
        // the extent.
        if (layer == layers.end() || !ParseInts(layer->second, 3, 4, rect)) {
            *reason = "the layer \"" + name + "\" has no file and place";
            return false;
        }
        RgbaPicture p;
        if (!ReadPngFile(m_stage / (w[1] + ".layers") / layer->second[2], &p, reason))
            return false;
        const int32_t part[4] = {0, 0, int32_t(p.width), int32_t(p.height)};
        DrawPicture(p, at[0] + rect[0], at[1] + rect[1], part);
    }
    return true;
}

// A channel may differ from the painted value by at most the pixel's blend count. That count is 0
// for a copied or untouched pixel, and 3 for a picture pixel with a rect over it when neither was
// opaque. Alpha is not compared.
bool ReferencePainter::Allowed(size_t pixel, const uint8_t* got) const
{
    const uint8_t* want = &m_picture.rgba[pixel * 4];
    const int slack = m_blends[pixel];
    for (int c = 0; c < 3; ++c)
        if (std::abs(int(got[c]) - int(want[c])) > slack)
            return false;
    return true;
}

// Counts the unmasked pixels and those outside the tolerance, remembering the first such pixel in
// row order. A frame of another size counts as a single differing pixel with nothing compared.
// Each text area is then tested for ink separately.
ReferencePainter::Result ReferencePainter::Compare(const RgbaPicture& frame) const
{
    Result r;
    if (frame.width != m_picture.width || frame.height != m_picture.height) {
        r.differing = 1;
        return r;
    }
    for (uint32_t y = 0; y < frame.height; ++y)
        for (uint32_t x = 0; x < frame.width; ++x) {
            const size_t pixel = size_t(y) * frame.width + x;
            if (m_masked[pixel])
                continue;
            ++r.compared;
            if (!Allowed(pixel, &frame.rgba[pixel * 4])) {
                if (r.differing++ == 0)
                    r.firstX = int(x), r.firstY = int(y);
            }
        }
    // Ink: some pixel of the area clearly unlike what lies under the text.
    for (const Area& a : m_text) {
        // An area is inked when any channel of any of its pixels differs from the painted value by
        // more than 48; the loops stop at the first such pixel.
        bool inked = false;
        for (int32_t y = a.t; y < a.b && !inked; ++y)
            for (int32_t x = a.l; x < a.r && !inked; ++x) {
                const size_t pixel = size_t(y) * frame.width + size_t(x);
                const uint8_t* got = &frame.rgba[pixel * 4];
                const uint8_t* want = &m_picture.rgba[pixel * 4];
                for (int c = 0; c < 3; ++c)
                    inked = inked || std::abs(int(got[c]) - int(want[c])) > 48;
            }
        if (!inked)
            r.blankTextAreas.push_back(std::to_string(a.l) + " " + std::to_string(a.t) + " " + std::to_string(a.r) +
                                       " " + std::to_string(a.b));
    }
    return r;
}

// Marks pixels outside the tolerance white, masked text pixels grey 96 and the rest black, all
// opaque. For a frame of another size only the masked pixels are marked, since nothing can be
// compared.
RgbaPicture ReferencePainter::DiffPicture(const RgbaPicture& frame) const
{
    RgbaPicture d;
    d.width = m_picture.width;
    d.height = m_picture.height;
    d.rgba.assign(m_picture.rgba.size(), 255);
    for (size_t pixel = 0; pixel < m_blends.size(); ++pixel) {
        uint8_t v = 0;
        if (m_masked[pixel])
            v = 96;
        else if (frame.rgba.size() == m_picture.rgba.size() && !Allowed(pixel, &frame.rgba[pixel * 4]))
            v = 255;
        std::fill_n(&d.rgba[pixel * 4], 3, v);
    }
    return d;
}
