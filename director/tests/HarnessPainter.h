// The tests' own painter of expected frames: flat colours and rectangles on
// an 800 x 600 canvas, compared with the harness's frame pixel by pixel.
// Colours are 0xRRGGBB as the frame stores them (alpha byte ignored).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "director/harness/DirectorHarness.h"
#include "graphics/VeskPGXSaver.h"
#include "kernel/VeskClassGuids.h"
#include "platform/Files.h"
#include "platform/PngCodec.h"
#include "storage/VeskMemStream.h"

// A pixel the comparison leaves out.
constexpr uint32_t kDontCare = 0xFFFFFFFFu;

class ExpectedFrame {
public:
    explicit ExpectedFrame(uint32_t background = 0) : m_pixels(800 * 600, background) {}
    void Rect(int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t colour)
    {
        for (int32_t y = std::max(top, 0); y < std::min(bottom, 600); ++y)
            for (int32_t x = std::max(left, 0); x < std::min(right, 800); ++x)
                m_pixels[size_t(y) * 800 + size_t(x)] = colour;
    }
    uint32_t At(int32_t x, int32_t y) const { return m_pixels[size_t(y) * 800 + size_t(x)]; }

private:
    std::vector<uint32_t> m_pixels;
};

// With VESK_FRAME_DUMP=DIR set, every frame compared is also written as
// DIR/<suite>.<test>-<n>.png (n counts the comparisons of the test), to look
// at a failure or at what a golden test sees.
inline void DumpComparedFrame(DirectorHarness& harness)
{
    const char* folder = std::getenv("VESK_FRAME_DUMP");
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    if (folder == nullptr || *folder == '\0' || test == nullptr)
        return;
    static std::string lastTest;
    static int count = 0;
    std::string name = std::string(test->test_suite_name()) + "." + test->name();
    // Parameterised names carry '/': one file name all the same.
    for (char& c : name)
        if (c == '/' || c == '\\')
            c = '_';
    count = name == lastTest ? count + 1 : 1;
    lastTest = name;
    const std::string file = std::string(folder) + "/" + name + "-" + std::to_string(count) + ".png";
    std::vector<uint8_t> rgb(800 * 600 * 3);
    std::vector<const uint8_t*> rows(600);
    for (int32_t y = 0; y < 600; ++y) {
        uint8_t* row = rgb.data() + size_t(y) * 800 * 3;
        for (int32_t x = 0; x < 800; ++x) {
            const uint32_t c = harness.PixelAt(x, y);
            row[x * 3 + 0] = uint8_t(c >> 16);
            row[x * 3 + 1] = uint8_t(c >> 8);
            row[x * 3 + 2] = uint8_t(c);
        }
        rows[size_t(y)] = row;
    }
    std::vector<uint8_t> png;
    if (PngEncode(&png, 800, 600, false, rows.data()))
        FileReplace(file.c_str(), png.data(), png.size());
}

// Every pixel of the harness frame against the painter, each channel within
// tolerance; reports the first few differences.
inline ::testing::AssertionResult FrameMatches(DirectorHarness& harness, const ExpectedFrame& expected,
                                               int32_t tolerance = 0)
{
    DumpComparedFrame(harness);
    int failures = 0;
    ::testing::AssertionResult result = ::testing::AssertionSuccess();
    std::string text;
    for (int32_t y = 0; y < 600; ++y)
        for (int32_t x = 0; x < 800; ++x) {
            const uint32_t got = harness.PixelAt(x, y);
            const uint32_t want = expected.At(x, y);
            if (want == kDontCare)
                continue;
            bool same = true;
            for (int shift = 0; shift < 24; shift += 8)
                if (std::abs(int32_t((got >> shift) & 0xFF) - int32_t((want >> shift) & 0xFF)) > tolerance)
                    same = false;
            if (!same && failures++ < 5) {
                char line[96];
                std::snprintf(line, sizeof line, "(%d, %d): got %06X, want %06X; ", x, y, got, want);
                text += line;
            }
        }
    if (failures == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << failures << " pixels differ: " << text;
}

// Writes a flat picture (with an optional inner rectangle) as a PGX file
// under the harness's data folder.
inline ::testing::AssertionResult WriteFlatPicture(DirectorHarness& harness, const std::string& path, int32_t w,
                                                   int32_t h, uint32_t colour, const RECT* inner = nullptr,
                                                   uint32_t innerColour = 0)
{
    ref_ptr<IGBg> image;
    if (FAILED(CreateInstance(CLSID_VeskBg, &image)) || FAILED(image->Create(w, h, false, false)))
        return ::testing::AssertionFailure() << "no image";
    image->Fill(0xFF000000u | colour, nullptr);
    if (inner != nullptr)
        image->Fill(0xFF000000u | innerColour, inner);
    ref_ptr<VeskPGXSaver> saver(new VeskPGXSaver());
    ref_ptr<VeskMemStream> out(new VeskMemStream());
    if (FAILED(saver->Save(out.Get(), image.Get())))
        return ::testing::AssertionFailure() << "not saved";
    std::vector<uint8_t> bytes(out->GetSize());
    out->Seek(0);
    out->Read(bytes.data(), uint32_t(bytes.size()));
    if (!harness.WriteDataFile(path, bytes.data(), bytes.size()))
        return ::testing::AssertionFailure() << "not written";
    return ::testing::AssertionSuccess();
}
