/*
 * Paints the demo's pictures from text recipes and writes them out as PNG or BMP bytes. Painter
 * reads a recipe one line at a time, checks each command's word count and value ranges, and draws
 * onto an RGBA canvas that the first "size" command creates. Every error goes through FailAt with
 * the recipe's name and line. A "paste" runs a nested Painter on another recipe and blends its
 * pixels in. After the last line, any pattern and layer commands are turned into the JSON
 * description that the canvas carries. ArtToPng and ArtToBmp only read a finished canvas.
 */
#include "tools/demo-build/ArtRecipe.h"

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <map>

#include "platform/PngCodec.h"
#include "tools/demo-build/DemoSource.h"

namespace fs = std::filesystem;

namespace {

// Upper bound on each canvas side, and the base of every coordinate range below, so that int64
// products such as the ellipse test cannot overflow.
constexpr int64_t kMaxSide = 4096;
// Paste nesting stops here: the top recipe runs at depth 0, so a recipe that pastes itself fails
// at the eighth level instead of recursing without end.
constexpr int kMaxPasteDepth = 8;

// 5x7 glyphs, a row a byte (bit 4 the left column), for ' ' to 'Z'.
struct Glyph {
    // The character the glyph draws; a bare space is listed so that text may contain blanks.
    char c;
    uint8_t rows[7];
};
const Glyph kFont[] = {
    {' ', {0, 0, 0, 0, 0, 0, 0}},
    {'!', {0x04, 0x04, 0x04, 0x04, 0x04, 0x00, 0x04}},
    {'&', {0x0C, 0x12, 0x14, 0x08, 0x15, 0x12, 0x0D}},
    {'\'', {0x04, 0x04, 0x08, 0, 0, 0, 0}},
    {'(', {0x02, 0x04, 0x08, 0x08, 0x08, 0x04, 0x02}},
    {')', {0x08, 0x04, 0x02, 0x02, 0x02, 0x04, 0x08}},
    {',', {0, 0, 0, 0, 0x0C, 0x04, 0x08}},
    {'-', {0, 0, 0, 0x1F, 0, 0, 0}},
    {'.', {0, 0, 0, 0, 0, 0x0C, 0x0C}},
    {'/', {0, 0x01, 0x02, 0x04, 0x08, 0x10, 0}},
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}},
    {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}},
    {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}},
    {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}},
    {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}},
    {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {':', {0, 0x0C, 0x0C, 0, 0x0C, 0x0C, 0}},
    {'?', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x00, 0x04}},
    {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'B', {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}},
    {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}},
    {'D', {0x1E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1E}},
    {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}},
    {'F', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}},
    {'G', {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}},
    {'H', {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'J', {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C}},
    {'K', {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}},
    {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}},
    {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}},
    {'N', {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11}},
    {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
    {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}},
    {'Q', {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D}},
    {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
    {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}},
    {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
    {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
    {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}},
    {'W', {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}},
    {'X', {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}},
    {'Y', {0x11, 0x11, 0x11, 0x0A, 0x04, 0x04, 0x04}},
    {'Z', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}},
};

// Folds ASCII lower case to upper, so "ok" draws as "OK", then searches the table linearly; any
// other character missing from the table gives nullptr, and the caller rejects it.
const Glyph* FindGlyph(char c)
{
    if (c >= 'a' && c <= 'z')
        c = char(c - 'a' + 'A');
    for (const Glyph& g : kFont)
        if (g.c == c)
            return &g;
    return nullptr;
}

struct Colour {
    uint8_t r, g, b, a;
};

// Two hex digits per channel; a six-digit colour gets alpha 255, so it is opaque. The length is
// checked before hex runs, so word[at + 1] stays inside the string.
Colour ParseColour(const std::string& word, const std::string& file, int line)
{
    auto hex = [&](size_t at) -> uint8_t {
        auto digit = [&](char c) -> int {
            if (c >= '0' && c <= '9')
                return c - '0';
            if (c >= 'a' && c <= 'f')
                return c - 'a' + 10;
            if (c >= 'A' && c <= 'F')
                return c - 'A' + 10;
            FailAt(file, line, "colour \"" + word + "\" is not RRGGBB or RRGGBBAA");
        };
        return uint8_t(digit(word[at]) * 16 + digit(word[at + 1]));
    };
    if (word.size() != 6 && word.size() != 8)
        FailAt(file, line, "colour \"" + word + "\" is not RRGGBB or RRGGBBAA");
    return {hex(0), hex(2), hex(4), word.size() == 8 ? hex(6) : uint8_t(255)};
}

// Source over destination with straight alpha, in integers.
void Blend(uint8_t* d, Colour s)
{
    // Opaque and fully transparent sources are handled on their own, without division; this also
    // keeps oa nonzero in the general case.
    if (s.a == 255) {
        d[0] = s.r, d[1] = s.g, d[2] = s.b, d[3] = 255;
        return;
    }
    if (s.a == 0)
        return;
    // The destination's alpha, reduced by what the source covers. For example, s.a 128 over d[3]
    // 255 gives da 127 and oa 255, so each channel is (sc*128 + dc*127 + 127) / 255, rounded by oa
    // / 2.
    const uint32_t da = d[3] * (255 - s.a) / 255;
    const uint32_t oa = s.a + da;
    auto mix = [&](uint8_t sc, uint8_t dc) { return uint8_t((sc * s.a + dc * da + oa / 2) / oa); };
    d[0] = mix(s.r, d[0]);
    d[1] = mix(s.g, d[1]);
    d[2] = mix(s.b, d[2]);
    d[3] = uint8_t(oa);
}

// Paints one recipe file. It is used once per call to Run, and it holds the canvas, the current
// line for error messages, and the description gathered so far.
class Painter {
public:
    Painter(const fs::path& demoDir, const std::string& name, int depth) : m_dir(demoDir), m_file(name), m_depth(depth)
    {
    }

    ArtCanvas Run()
    {
        // The recipe's own name serves as the file named in errors, so a nested paste reports its
        // own file.
        const fs::path path = DemoSourcePath(m_dir, m_file, m_file, 0);
        const std::vector<std::string> lines = SplitLines(ReadWholeFile(path, m_file));
        for (size_t i = 0; i < lines.size(); ++i) {
            m_line = int(i + 1);
            const std::vector<std::string> w = SplitWords(lines[i]);
            // Only a first word that starts with '#' makes a line a comment.
            if (w.empty() || w[0][0] == '#')
                continue;
            Command(w, lines[i]);
        }
        // A width of 0 means no size command ran. A recipe made only of comments ends up here.
        if (m_canvas.width == 0)
            FailAt(m_file, 0, "no size command");
        m_canvas.infoJson = InfoJson();
        return m_canvas;
    }

private:
    [[noreturn]] void Fail(const std::string& reason) { FailAt(m_file, m_line, reason); }

    int64_t Num(const std::string& w, int64_t low, int64_t high, const char* what)
    {
        return ParseNumber(w, low, high, m_file, m_line, what);
    }

    // count includes the command word. "rect" needs 6 words, so its message says it takes 5
    // values. Every command except size must come after size, so no drawing happens on an empty
    // buffer.
    void Need(const std::vector<std::string>& w, size_t count)
    {
        if (w.size() != count)
            Fail("\"" + w[0] + "\" takes " + std::to_string(count - 1) + " values");
        if (w[0] != "size" && m_canvas.width == 0)
            Fail("\"" + w[0] + "\" before the size command");
    }

    struct Box {
        int64_t l, t, r, b;
    };
    // Edges may reach one canvas side beyond either end of the largest canvas (from -4096 to
    // 8192), so boxes can hang off the canvas; ForBox clips them. An empty box (r == l) is
    // accepted and draws nothing.
    Box ReadBox(const std::vector<std::string>& w)
    {
        Box box{Num(w[1], -kMaxSide, 2 * kMaxSide, "left"), Num(w[2], -kMaxSide, 2 * kMaxSide, "top"),
                Num(w[3], -kMaxSide, 2 * kMaxSide, "right"), Num(w[4], -kMaxSide, 2 * kMaxSide, "bottom")};
        if (box.r < box.l || box.b < box.t)
            Fail("the box's right or bottom edge is before its left or top");
        return box;
    }

    // No bounds check. Callers reach it only through ForBox or after Inside.
    uint8_t* At(int64_t x, int64_t y) { return &m_canvas.rgba[(size_t(y) * m_canvas.width + size_t(x)) * 4]; }
    bool Inside(int64_t x, int64_t y) const
    {
        return x >= 0 && y >= 0 && x < int64_t(m_canvas.width) && y < int64_t(m_canvas.height);
    }

    // Visits the part of the box that lies on the canvas, row by row, with right and bottom edges
    // exclusive.
    template <typename F>
    void ForBox(const Box& box, F f)
    {
        for (int64_t y = std::max<int64_t>(0, box.t); y < std::min<int64_t>(box.b, m_canvas.height); ++y)
            for (int64_t x = std::max<int64_t>(0, box.l); x < std::min<int64_t>(box.r, m_canvas.width); ++x)
                f(x, y);
    }

    void Command(const std::vector<std::string>& w, const std::string& raw)
    {
        const std::string& c = w[0];
        if (c == "size") {
            Need(w, 3);
            if (m_canvas.width)
                Fail("a second size command");
            m_canvas.width = uint32_t(Num(w[1], 1, kMaxSide, "width"));
            m_canvas.height = uint32_t(Num(w[2], 1, kMaxSide, "height"));
            // Every byte zero: the new canvas is transparent black.
            m_canvas.rgba.assign(size_t(m_canvas.width) * m_canvas.height * 4, 0);
        } else if (c == "alpha") {
            Need(w, 1);
            // Only changes output: it affects PNG channel count, and whether a paste of this
            // recipe keeps its alpha.
            m_canvas.alpha = true;
        } else if (c == "fill") {
            Need(w, 2);
            const Colour k = ParseColour(w[1], m_file, m_line);
            // Replaces every pixel, alpha included, with no blending.
            for (size_t i = 0; i < m_canvas.rgba.size(); i += 4) {
                uint8_t* p = &m_canvas.rgba[i];
                p[0] = k.r, p[1] = k.g, p[2] = k.b, p[3] = k.a;
            }
        } else if (c == "rect") {
            Need(w, 6);
            const Colour k = ParseColour(w[5], m_file, m_line);
            ForBox(ReadBox(w), [&](int64_t x, int64_t y) { Blend(At(x, y), k); });
        } else if (c == "ellipse") {
            Need(w, 6);
            const Box box = ReadBox(w);
            const Colour k = ParseColour(w[5], m_file, m_line);
            // Inside when the pixel's centre is: (2x+1-l-r)^2 / (r-l)^2 + ... <= 1.
            const int64_t rx = box.r - box.l, ry = box.b - box.t;
            if (rx == 0 || ry == 0)
                return;
            ForBox(box, [&](int64_t x, int64_t y) {
                const int64_t dx = 2 * x + 1 - box.l - box.r, dy = 2 * y + 1 - box.t - box.b;
                if (dx * dx * ry * ry + dy * dy * rx * rx <= rx * rx * ry * ry)
                    Blend(At(x, y), k);
            });
        } else if (c == "hgrad" || c == "vgrad") {
            Need(w, 7);
            const Box box = ReadBox(w);
            const Colour from = ParseColour(w[5], m_file, m_line), to = ParseColour(w[6], m_file, m_line);
            const bool h = c == "hgrad";
            // Steps between the first and the last column or row, so both end colours are reached
            // exactly. A box 5 wide gives span 4, and x = l+4 gets TO. A 1-wide box uses span 1
            // and stays at FROM.
            const int64_t span = std::max<int64_t>(1, (h ? box.r - box.l : box.b - box.t) - 1);
            ForBox(box, [&](int64_t x, int64_t y) {
                const int64_t at = h ? x - box.l : y - box.t;
                // Writes the pixel rather than blending, alpha included.
                auto lerp = [&](uint8_t a, uint8_t b) { return uint8_t((a * (span - at) + b * at + span / 2) / span); };
                uint8_t* p = At(x, y);
                p[0] = lerp(from.r, to.r), p[1] = lerp(from.g, to.g), p[2] = lerp(from.b, to.b);
                p[3] = lerp(from.a, to.a);
            });
        } else if (c == "noise") {
            Need(w, 7);
            const Box box = ReadBox(w);
            const int64_t amount = Num(w[5], 0, 255, "amount");
            // The same seed gives the same pixels. One linear congruential state runs over R, G
            // and B of every clipped pixel in row order; alpha is never changed.
            uint32_t state = uint32_t(Num(w[6], 0, 0xFFFFFFFFll, "seed"));
            ForBox(box, [&](int64_t x, int64_t y) {
                uint8_t* p = At(x, y);
                for (int k = 0; k < 3; ++k) {
                    state = state * 1103515245u + 12345u;
                    // An offset from -amount to +amount. With amount 0 the modulus is 1 and the
                    // pixel stays as it is.
                    const int64_t shift = int64_t((state >> 16) % uint32_t(2 * amount + 1)) - amount;
                    p[k] = uint8_t(std::clamp<int64_t>(p[k] + shift, 0, 255));
                }
            });
        } else if (c == "text") {
            if (w.size() < 6)
                Fail("\"text\" takes X Y SCALE COLOUR TEXT");
            // Only the five words before the text are passed, to check that size came first; the
            // word count was checked just above.
            Need(std::vector<std::string>(w.begin(), w.begin() + 5), 5);
            const int64_t x0 = Num(w[1], -kMaxSide, kMaxSide, "x"), y0 = Num(w[2], -kMaxSide, kMaxSide, "y");
            const int64_t scale = Num(w[3], 1, 64, "scale");
            const Colour k = ParseColour(w[4], m_file, m_line);
            // The text is the rest of the line after the colour, spaces kept.
            size_t at = raw.find(w[4]) + w[4].size();
            while (at < raw.size() && (raw[at] == ' ' || raw[at] == '\t'))
                ++at;
            const std::string text = raw.substr(at);
            for (size_t i = 0; i < text.size(); ++i) {
                const Glyph* g = FindGlyph(text[i]);
                if (!g)
                    Fail(std::string("the pixel font has no character \"") + text[i] + "\"");
                for (int row = 0; row < 7; ++row)
                    for (int col = 0; col < 5; ++col)
                        if (g->rows[row] & (0x10 >> col)) {
                            // Each glyph takes 6 columns, 5 drawn and 1 gap, and each set bit
                            // becomes a scale-by-scale square. For the third character, column 1,
                            // scale 3: px = x0 + (12+1)*3 = x0 + 39.
                            const int64_t px = x0 + (int64_t(i) * 6 + col) * scale, py = y0 + row * scale;
                            ForBox({px, py, px + scale, py + scale}, [&](int64_t x, int64_t y) { Blend(At(x, y), k); });
                        }
            }
        } else if (c == "paste") {
            Need(w, 4);
            if (m_depth >= kMaxPasteDepth)
                Fail("recipes pasted more than " + std::to_string(kMaxPasteDepth) + " deep");
            if (!IsConfinedPath(w[1]))
                Fail("\"" + w[1] + "\" is not a relative path inside the demo folder");
            const int64_t ox = Num(w[2], -kMaxSide, kMaxSide, "x"), oy = Num(w[3], -kMaxSide, kMaxSide, "y");
            // The nested recipe is painted in full with its own size; only its pixels are used
            // here, and its description is dropped.
            const ArtCanvas part = Painter(m_dir, w[1], m_depth + 1).Run();
            for (uint32_t y = 0; y < part.height; ++y)
                for (uint32_t x = 0; x < part.width; ++x) {
                    if (!Inside(ox + x, oy + y))
                        continue;
                    const uint8_t* s = &part.rgba[(size_t(y) * part.width + x) * 4];
                    // A pasted recipe without "alpha" counts as opaque, so its transparent-black
                    // background covers what lies beneath it.
                    Blend(At(ox + x, oy + y), {s[0], s[1], s[2], part.alpha ? s[3] : uint8_t(255)});
                }
        } else if (c == "pattern") {
            Need(w, 2);
            if (m_patterns)
                Fail("a second pattern command");
            // For example, width 96 with pattern 3 gives three patterns 32 pixels wide, and
            // PgxInfo records width 32 and num 3.
            m_patterns = Num(w[1], 1, m_canvas.width, "pattern count");
            if (m_canvas.width % m_patterns != 0)
                Fail("the width does not split into " + w[1] + " equal patterns");
        } else if (c == "layer" || c == "part" || c == "zoom") {
            // "layer" has the name as its first value. "part" and "zoom" write into fixed layer
            // names that start with '%'.
            const size_t first = c == "layer" ? 2 : 1;
            if (w.size() < first + 4)
                Fail("\"" + c + "\" takes " + (c == "layer" ? "NAME " : "") + "L T R B [OPTION]");
            // Checks only that size came first; the word count was checked above. The rectangle
            // edges are bounded by the canvas.
            Need(std::vector<std::string>(w.begin(), w.begin() + 1), 1);
            const std::string layer = c == "layer" ? w[1] : c == "part" ? "%parts" : "%zoom";
            if (layer.find('/') != std::string::npos || layer.find('\\') != std::string::npos)
                Fail("a layer name may not hold '/' or '\\'");
            Entry e;
            for (int k = 0; k < 4; ++k)
                e.rect[k] = Num(w[first + k], 0, k % 2 ? m_canvas.height : m_canvas.width, "edge");
            if (e.rect[2] < e.rect[0] || e.rect[3] < e.rect[1])
                Fail("the rectangle's right or bottom edge is before its left or top");
            // The remaining words are joined with single spaces and become the entry's option
            // string.
            for (size_t k = first + 4; k < w.size(); ++k)
                e.option += (k > first + 4 ? " " : "") + w[k];
            // Entries keep their order within a layer and are numbered "0", "1", … in the JSON.
            m_layers[layer].push_back(e);
        } else {
            Fail("unknown command \"" + c + "\"");
        }
    }

    static std::string Quote(const std::string& text)
    {
        std::string q = "\"";
        for (unsigned char ch : text) {
            if (ch == '"' || ch == '\\')
                q += '\\', q += char(ch);
            else if (ch < 0x20) {
                char esc[8];
                std::snprintf(esc, sizeof esc, "\\u%04x", ch);
                q += esc;
            } else
                q += char(ch);
        }
        return q + "\"";
    }

    // The empty string means no description. Otherwise, for example: {"PgxInfo": {"width": 32,
    // "height": 48, "num": 3}, "LayerInfo": {"%parts": {"0": {"rect": [0, 0, 10, 10], "option":
    // ""}}}}, followed by a newline. Layers come out in name order because m_layers is a map.
    std::string InfoJson() const
    {
        if (!m_patterns && m_layers.empty())
            return "";
        std::string j = "{";
        if (m_patterns) {
            j += "\"PgxInfo\": {\"width\": " + std::to_string(m_canvas.width / m_patterns) +
                 ", \"height\": " + std::to_string(m_canvas.height) + ", \"num\": " + std::to_string(m_patterns) +
                 "}";
        }
        if (!m_layers.empty()) {
            j += std::string(m_patterns ? ", " : "") + "\"LayerInfo\": {";
            bool firstLayer = true;
            for (const auto& [name, entries] : m_layers) {
                j += std::string(firstLayer ? "" : ", ") + Quote(name) + ": {";
                firstLayer = false;
                for (size_t i = 0; i < entries.size(); ++i) {
                    const Entry& e = entries[i];
                    j += std::string(i ? ", " : "") + "\"" + std::to_string(i) + "\": {\"rect\": [" +
                         std::to_string(e.rect[0]) + ", " + std::to_string(e.rect[1]) + ", " +
                         std::to_string(e.rect[2]) + ", " + std::to_string(e.rect[3]) +
                         "], \"option\": " + Quote(e.option) + "}";
                }
                j += "}";
            }
            j += "}";
        }
        return j + "}\n";
    }

    struct Entry {
        int64_t rect[4] = {0, 0, 0, 0};
        std::string option;
    };
    // 0 until a pattern command runs, which is also how a second one is caught.
    int64_t m_patterns = 0;
    std::map<std::string, std::vector<Entry>> m_layers;

    fs::path m_dir;
    std::string m_file;
    int m_depth;
    int m_line = 0;
    ArtCanvas m_canvas;
};

} // namespace

ArtCanvas PaintArtRecipe(const fs::path& demoDir, const std::string& name)
{
    return Painter(demoDir, name, 0).Run();
}

std::string ArtToPng(const ArtCanvas& canvas, const std::string& file)
{
    // The canvas is always RGBA. Without "alpha", each pixel's first three bytes are packed into
    // RGB rows and alpha is dropped.
    const uint32_t bpp = canvas.alpha ? 4 : 3;
    std::vector<uint8_t> pixels(size_t(canvas.width) * canvas.height * bpp);
    std::vector<const uint8_t*> rows(canvas.height);
    for (size_t i = 0, n = size_t(canvas.width) * canvas.height; i < n; ++i)
        std::copy_n(&canvas.rgba[i * 4], bpp, &pixels[i * bpp]);
    for (uint32_t y = 0; y < canvas.height; ++y)
        rows[y] = &pixels[size_t(y) * canvas.width * bpp];
    std::vector<uint8_t> png;
    if (!PngEncode(&png, canvas.width, canvas.height, canvas.alpha, rows.data()))
        FailAt(file, 0, "the PNG writer refused the picture");
    return std::string(png.begin(), png.end());
}

std::string ArtToBmp(const ArtCanvas& canvas)
{
    // BMP rows are padded to a multiple of 4 bytes: width 5 needs 15 bytes, which becomes 16.
    const uint32_t stride = (canvas.width * 3 + 3) & ~3u;
    // 54 is the 14-byte file header plus the 40-byte info header written below.
    const uint32_t size = 54 + stride * canvas.height;
    std::string b;
    auto put = [&](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            b.push_back(char((v >> (8 * i)) & 0xFF));
    };
    b += "BM";
    put(size, 4), put(0, 4), put(54, 4);
    put(40, 4), put(canvas.width, 4), put(canvas.height, 4), put(1, 2), put(24, 2), put(0, 4);
    put(stride * canvas.height, 4), put(2835, 4), put(2835, 4), put(0, 4), put(0, 4);
    // Rows are written bottom up, matching the positive height, and each pixel as B G R; alpha is
    // always dropped.
    for (uint32_t y = canvas.height; y-- > 0;) {
        for (uint32_t x = 0; x < canvas.width; ++x) {
            const uint8_t* p = &canvas.rgba[(size_t(y) * canvas.width + x) * 4];
            b.push_back(char(p[2])), b.push_back(char(p[1])), b.push_back(char(p[0]));
        }
        b.append(stride - canvas.width * 3, '\0');
    }
    return b;
}
