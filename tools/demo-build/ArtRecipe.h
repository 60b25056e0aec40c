// Picture recipes of the demo title (art/*.art): a command a line, '#'
// starting a comment line. Colours are RRGGBB or RRGGBBAA in hexadecimal;
// right and bottom edges are exclusive.
//
//   size W H                     the canvas (at most 4096 x 4096), clear
//   alpha                        keep the alpha channel in the picture
//   fill COLOUR                  the whole canvas, replaced
//   rect L T R B COLOUR          drawn over
//   ellipse L T R B COLOUR       the ellipse inside the box, drawn over
//   hgrad L T R B FROM TO        left-to-right gradient, replaced
//   vgrad L T R B FROM TO        top-to-bottom gradient, replaced
//   noise L T R B AMOUNT SEED    each colour moved by up to +-AMOUNT
//   text X Y SCALE COLOUR TEXT   ASCII in the builder's 5x7 pixel font
//   paste RECIPE X Y             another recipe drawn over at X, Y
// and the picture's description (its "info" tree, kept by PGX pictures):
//   pattern N                    N equal patterns side by side
//   layer NAME L T R B [OPTION]  the next entry of the layer NAME
//   part L T R B [OPTION]        an entry of the layer "%parts"
//   zoom L T R B [OPTION]        an entry of the layer "%zoom" (OPTION
//                                "EDGES;CENTRE", "false" to tile a side)
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct ArtCanvas {
    uint32_t width = 0;
    uint32_t height = 0;
    bool alpha = false;
    std::vector<uint8_t> rgba; // rows top down, R G B A
    // The description as JSON for "vesk-data cdb build"; empty without one.
    std::string infoJson;
};

// Paints the recipe `name` (relative to demoDir). Throws DemoBuildError.
ArtCanvas PaintArtRecipe(const std::filesystem::path& demoDir, const std::string& name);

// The canvas as PNG bytes (RGB, or RGBA when it keeps alpha).
std::string ArtToPng(const ArtCanvas& canvas, const std::string& file);
// The canvas as a 24-bit bottom-up BMP file.
std::string ArtToBmp(const ArtCanvas& canvas);
