#include "game/tests/FixtureTitle.h"

#include <filesystem>
#include <vector>

#include "platform/Files.h"
#include "platform/JpegCodec.h"
#include "platform/PngCodec.h"

namespace {

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    return FileReplace(path.c_str(), bytes.data(), bytes.size());
}

bool FlatPng(const std::string& path, uint32_t colour)
{
    const uint32_t w = 800, h = 600;
    std::vector<uint8_t> row(w * 3);
    for (uint32_t x = 0; x < w; ++x) {
        row[x * 3 + 0] = static_cast<uint8_t>(colour >> 16);
        row[x * 3 + 1] = static_cast<uint8_t>(colour >> 8);
        row[x * 3 + 2] = static_cast<uint8_t>(colour);
    }
    std::vector<const uint8_t*> rows(h, row.data());
    std::vector<uint8_t> png;
    return PngEncode(&png, w, h, false, rows.data()) && WriteFile(path, png);
}

bool FlatJpeg(const std::string& path, uint32_t colour)
{
    std::vector<uint8_t> jpeg;
    return JpegEncodeForTesting(&jpeg, 800, 600, colour, 3, false) && WriteFile(path, jpeg);
}

} // namespace

bool WriteFixtureTitle(const std::string& folder)
{
    const std::string settings = "; The fixture title's settings.\r\n[setting]\r\nscreen=window\r\npos=0,0\r\n"
                                 "[config]\r\nenable_d3d=false\r\n";
    const std::string data = folder + "/data.qvd/";
    return WriteFile(folder + "/config.org", std::vector<uint8_t>(settings.begin(), settings.end())) &&
           FlatPng(data + "parts/title/brand_logo.png", kFixtureLogoColour) &&
           FlatJpeg(data + "parts/title/title.jpg", kFixtureTitleColour) &&
           FlatJpeg(data + "parts/title/end.jpg", kFixtureEndColour);
}
