// The end-to-end checks' own picture of what a captured frame should show,
// painted from the demo build's loose stage (its PNG files: entries, made
// sources and decoded lossy pictures) by a recipe of a few commands, a
// command a line ('#' starts a comment line):
//
//   fill RRGGBB                       the whole frame, opaque
//   rect L T R B RRGGBBAA             a flat colour blended over
//   picture FILE X Y [L T R B]        a stage PNG (or the part L T R B of it)
//                                     drawn at X, Y with its alpha
//   tone FILE                         everything painted so far recoloured
//                                     through a tone table (a stage PNG's
//                                     first 256 pixels) by its mean grey
//   opacity N                         the later pictures and rects at N/255
//                                     of their own alpha (a sprite's alpha)
//   text L T R B                      a text area: not compared, but it must
//                                     hold ink (pixels unlike the picture
//                                     painted under it)
//   stx STX CLOTH FACE X Y            a character stand: the body of the
//                                     cloth and the first picture of the
//                                     face (the file's own face number),
//                                     the stand's space placed at X, Y;
//                                     read from the demo build's STX.info.txt
//                                     ("stx info" of the file) and its
//                                     layer PNGs in STX.layers/
//
// Each pixel keeps how many blends made it: a pixel only copied must match
// exactly; each blend allows a difference of one per channel and rounding
// on the way: a flat colour one, a picture's pixel two (the engine keeps a
// picture's colours weighted by its alpha), and one more under an opacity
// below 255 (the alphas' product).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct RgbaPicture {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgba; // rows top down
};

// Reads a PNG file as 8-bit RGBA; false (with why) when it cannot.
bool ReadPngFile(const std::filesystem::path& file, RgbaPicture* out, std::string* why);
// Writes 8-bit RGB(A) as a PNG file.
bool WritePngFile(const std::filesystem::path& file, const RgbaPicture& picture);

class ReferencePainter {
public:
    ReferencePainter(uint32_t width, uint32_t height, std::filesystem::path stage);

    // Paints a recipe; false with why (FILE:LINE: reason) on a bad line or
    // a missing picture.
    bool Paint(const std::filesystem::path& recipe, std::string* why);

    struct Result {
        uint64_t compared = 0;
        uint64_t differing = 0;
        int firstX = -1, firstY = -1;
        std::vector<std::string> blankTextAreas; // "L T R B" of areas without ink
    };
    // Compares a captured frame (same size) with the painted one.
    Result Compare(const RgbaPicture& frame) const;

    const RgbaPicture& Picture() const { return m_picture; }
    // The differing pixels white, masked ones grey, others black.
    RgbaPicture DiffPicture(const RgbaPicture& frame) const;

private:
    struct Area {
        int32_t l, t, r, b;
    };
    // steps: the roundings of one blend (a flat colour 1; a picture's
    // pixel 2, as the engine keeps pictures with their colours already
    // weighted by alpha).
    void Blend(int32_t x, int32_t y, const uint8_t* rgba, int steps);
    bool Allowed(size_t pixel, const uint8_t* got) const;
    // Draws the part L T R B of p at X, Y (a picture's pixels: two
    // roundings each).
    void DrawPicture(const RgbaPicture& p, int32_t x, int32_t y, const int32_t* part);
    // The "stx" command's words after the command name.
    bool PaintStand(const std::vector<std::string>& w, std::string* reason);

    std::filesystem::path m_stage;
    RgbaPicture m_picture;
    std::vector<uint8_t> m_blends; // per pixel
    std::vector<uint8_t> m_masked; // per pixel
    std::vector<Area> m_text;
    uint32_t m_opacity = 255;
};
