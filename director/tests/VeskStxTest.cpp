// STX files built in the test: an "info" tree and flat PGX layer images
// packed by the archive creator into memory (or a data file). Expected
// pictures are the flat colours placed by hand.
#include <gtest/gtest.h>

#include <map>

#include "director/VeskStxSprite.h"
#include "director/harness/DirectorHarness.h"
#include "director/tests/HarnessPainter.h"
#include "graphics/IGBgMng.h"
#include "graphics/VeskPGXSaver.h"
#include "kernel/VeskClassGuids.h"
#include "kernel/VeskCreators.h"
#include "kernel/VeskGlobals.h"
#include "platform/CrtRand.h"
#include "platform/null/ScriptedMessageBoxes.h"
#include "storage/StorageCreators.h"
#include "storage/VeskArchive2.h"
#include "storage/VeskCDBNode.h"
#include "storage/VeskMemStream.h"

namespace {

// Flat colours that the tests paint into layers and then compare pixel by pixel through At.
constexpr uint32_t kRed = 0xFFFF0000u, kBlue = 0xFF0000FFu, kGreen = 0xFF00FF00u, kWhite = 0xFFFFFFFFu;

// Builds a w by h image filled with one colour, saves it as PGX into a memory stream, then copies
// every byte written, starting from offset 0, into the returned vector.
std::vector<uint8_t> Pgx(int32_t w, int32_t h, uint32_t colour)
{
    ref_ptr<IGBg> image;
    CreateInstance(CLSID_VeskBg, &image);
    image->Create(w, h, true, false);
    image->Fill(colour, nullptr);
    ref_ptr<VeskPGXSaver> saver(new VeskPGXSaver());
    ref_ptr<VeskMemStream> out(new VeskMemStream());
    // EXPECT rather than ASSERT, because gtest's fatal assertions can only be used in functions
    // returning void.
    EXPECT_TRUE(SUCCEEDED(saver->Save(out.Get(), image.Get())));
    std::vector<uint8_t> bytes(out->GetSize());
    out->Seek(0);
    out->Read(bytes.data(), uint32_t(bytes.size()));
    return bytes;
}

// Collects an info tree and named layer files, then packs them into one STX archive. The
// constructor's default frame rectangle, 0,0,300,400, is what tests see when nothing replaces it.
struct StxBuilder {
    StxBuilder()
    {
        info = CreateCDBNode();
        Rect("StxInfo/rect", {0, 0, 300, 400});
    }
    // Writes the values into a long array at indices 0, 1, 2 and so on, in the order given.
    // Callers pass left, top, right, bottom. Calling it again on the same path reuses the existing
    // array, so later values replace earlier ones at those indices.
    void Rect(const std::string& path, std::initializer_list<int32_t> v)
    {
        IGCDBDataLongArray* a = info->GetOrCreateLongArray(path.c_str());
        int32_t i = 0;
        for (int32_t x : v)
            a->Set(x, i++);
    }
    // A layer of a flat image (width x height) placed at rect (null: none).
    void Layer(const std::string& name, int32_t w, int32_t h, uint32_t colour, const RECT* rect,
               const char* option = nullptr)
    {
        // Each layer's entries live under LayerInfo/<name>/0/. The filename written here is name
        // plus .pgx, the same key used in files, so erasing that key leaves the layer naming an
        // entry the archive does not contain.
        const std::string base = "LayerInfo/" + name + "/0/";
        info->GetOrCreateString((base + "filename").c_str())->Set((name + ".pgx").c_str());
        if (rect != nullptr)
            Rect(base + "rect", {rect->left, rect->top, rect->right, rect->bottom});
        if (option != nullptr)
            info->GetOrCreateString((base + "option").c_str())->Set(option);
        // Map assignment, so a second layer of the same name replaces the earlier image bytes.
        files[name + ".pgx"] = Pgx(w, h, colour);
    }
    // Maps the face number to a base id. When body is given, it becomes element 0 of that base's
    // list for the cloth. The face's layer names are stored in order. The face array is created
    // even for an empty layers vector, which is how a face with no layers is made.
    void Face(int32_t face, int32_t base, const char* cloth, const char* body, std::vector<std::string> layers)
    {
        info->GetOrCreateLong(("StxInfo/face/" + std::to_string(face)).c_str())->Set(base);
        if (body != nullptr)
            info->GetOrCreateStringArray(("StxInfo/base/" + std::to_string(base) + "/cloth/" + cloth).c_str())
                ->Set(body, 0);
        IGCDBDataStringArray* list =
            info->GetOrCreateStringArray(("StxInfo/base/" + std::to_string(base) + "/face/" + std::to_string(face)).c_str());
        for (size_t i = 0; i < layers.size(); ++i)
            list->Set(layers[i].c_str(), int32_t(i));
    }
    // Saves the tree as the "info" entry, then adds each file. Because files is a std::map, the
    // files go in sorted name order. The packed bytes are read back from the start of out.
    std::vector<uint8_t> Pack()
    {
        ref_ptr<VeskMemStream> out(new VeskMemStream());
        ref_ptr<IGArchive> archive(new VeskArchive2());
        EXPECT_TRUE(SUCCEEDED(archive->BeginCreate(out.Get())));
        ref_ptr<VeskMemStream> tree(new VeskMemStream());
        info->Save(tree.Get());
        std::vector<uint8_t> bytes(tree->GetSize());
        tree->Seek(0);
        tree->Read(bytes.data(), uint32_t(bytes.size()));
        archive->AddData("info", bytes.data(), uint32_t(bytes.size()));
        for (auto& [name, data] : files)
            archive->AddData(name.c_str(), data.data(), uint32_t(data.size()));
        EXPECT_TRUE(SUCCEEDED(archive->FinishCreate()));
        archive = ref_ptr<IGArchive>();
        std::vector<uint8_t> packed(out->GetSize());
        out->Seek(0);
        out->Read(packed.data(), uint32_t(packed.size()));
        return packed;
    }
    // The file object is returned whatever OpenStream reports. The result code is only written
    // when the caller asks for it, so tests can check a failed open.
    ref_ptr<VeskStxFile> Open(HRESULT* result = nullptr)
    {
        const std::vector<uint8_t> bytes = Pack();
        ref_ptr<VeskMemStream> stream(new VeskMemStream());
        stream->Write(bytes.data(), uint32_t(bytes.size()));
        stream->Seek(0);
        ref_ptr<VeskStxFile> file(new VeskStxFile());
        const HRESULT hr = file->OpenStream(stream.Get());
        if (result != nullptr)
            *result = hr;
        return file;
    }

    // The tree that Pack stores as the "info" entry.
    ref_ptr<IGCDBNode> info;
    // Archive entry name to entry bytes. The keys match the filename strings written by Layer.
    std::map<std::string, std::vector<uint8_t>> files;
};

// Same size as the 100 by 200 body image, placed at the origin.
constexpr RECT kBody{0, 0, 100, 200};
// A 40 by 20 rectangle at (20,30), so the face covers x 20 to 59 and y 30 to 49. Right and bottom
// are exclusive, which the checks at (59,49) and (60,50) rely on.
constexpr RECT kEyes{20, 30, 60, 50};

// Row first, then column. There is no bounds check, so x and y must lie inside the image.
uint32_t At(IGBg* image, int32_t x, int32_t y)
{
    return image->GetRowTable()[y][x];
}

class VeskStx : public ::testing::Test {
protected:
    DirectorHarness harness;  // the image manager, counter and root job
};

// A single face layer with no "eye" option gives no frames. The base image is a 100-wide copy of
// the body with the eyes drawn in. The frame's right edge of 300 comes from the builder's default
// StxInfo/rect.
TEST_F(VeskStx, OneFrameIsDrawnIntoACopyOfTheBody)
{
    StxBuilder b;
    b.Layer("body", 100, 200, kRed, &kBody);
    b.Layer("eyes", 40, 20, kBlue, &kEyes);
    b.Face(1, 0, "uniform", "body", {"eyes"});
    HRESULT hr;
    ref_ptr<VeskStxFile> file = b.Open(&hr);
    ASSERT_EQ(hr, S_OK);
    StxPicture p;
    ASSERT_EQ(file->GetData("uniform", 1, &p, false), S_OK);
    EXPECT_TRUE(p.frames.empty());
    ASSERT_TRUE(p.baseImage.IsValid());
    EXPECT_EQ(p.baseImage->GetSize()->cx, 100);
    EXPECT_EQ(At(p.baseImage.Get(), 0, 0), kRed);
    EXPECT_EQ(At(p.baseImage.Get(), 20, 30), kBlue);
    EXPECT_EQ(At(p.baseImage.Get(), 59, 49), kBlue);
    EXPECT_EQ(At(p.baseImage.Get(), 60, 50), kRed);
    EXPECT_EQ(p.frame.right, 300);
}

// Every case starts from the same body and eyes layers and adds its own entries. A failed GetData
// must leave the preset p.option as it was, so no part of the picture is written on failure.
TEST_F(VeskStx, FailuresAndMends)
{
    struct Case {
        const char* name;
        std::function<void(StxBuilder&)> build;
        const char* cloth;
        HRESULT result;
    } cases[] = {
        {"unknown face", [](StxBuilder&) {}, "uniform", VESK_E_FAIL},
        {"unknown cloth", [](StxBuilder& b) { b.Face(1, 0, "other", "body", {"eyes"}); }, "uniform", VESK_E_FAIL},
        {"empty cloth list fails",
         [](StxBuilder& b) {
             // No cloth list is written for "x", because body is null.
             b.Face(1, 0, "x", nullptr, {"eyes"});
             // The requested cloth "uniform" now exists, but its list is empty.
             b.info->GetOrCreateStringArray("StxInfo/base/0/cloth/uniform");
         },
         "uniform", VESK_E_FAIL},
        {"a face layer whose entry is missing",
         [](StxBuilder& b) {
             b.Face(1, 0, "uniform", "body", {"eyes"});
             // The layer still names eyes.pgx in the tree, but the archive will not contain it.
             b.files.erase("eyes.pgx");
         },
         "uniform", VESK_E_FAIL},
        {"negative frame size",
         [](StxBuilder& b) {
             b.Face(1, 0, "uniform", "body", {"eyes", "wide"});
             // Right is less than left: a width of 10 - 50 = -40.
             const RECT r{50, 50, 10, 60};
             b.Layer("wide", 1, 1, kGreen, &r);
         },
         "uniform", VESK_E_FAIL},
        {"frames together over the pixel cap",
         [](StxBuilder& b) {
             b.Face(1, 0, "uniform", "body", {"eyes", "wide"});
             // This rectangle alone spans 16384 × 16384 = 268,435,456 pixels.
             const RECT r{0, 0, 16384, 16384};
             b.Layer("wide", 1, 1, kGreen, &r);
         },
         "uniform", VESK_E_FAIL},
    };
    // A fresh builder for each case, so no entries carry over between cases.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StxBuilder b;
        b.Layer("body", 100, 200, kRed, &kBody);
        b.Layer("eyes", 40, 20, kBlue, &kEyes);
        c.build(b);
        ref_ptr<VeskStxFile> file = b.Open();
        StxPicture p;
        p.option = "untouched";
        EXPECT_EQ(file->GetData(c.cloth, 1, &p, false), c.result);
        EXPECT_EQ(p.option, "untouched");
    }
}

// Rectangles hold any four int32 of the file: widths, heights and the
// offsets between the body and a face are computed in 64 bits, and one that
// does not fit int32 refuses the file (at opening) or the picture.
TEST_F(VeskStx, HostileRectangles)
{
    // Short names for the int32 extremes used in the rectangles below.
    constexpr int32_t kMin = INT32_MIN, kMax = INT32_MAX;
    struct Case {
        const char* name;
        std::function<void(StxBuilder&)> build;
        // Expected from OpenStream. The compose code is only checked when opening succeeds.
        HRESULT open;
        HRESULT compose;  // when opened
    } cases[] = {
        {"frame wider than int32", [](StxBuilder& b) { b.Rect("StxInfo/rect", {kMin, 0, kMax, 10}); }, VESK_E_FAIL, 0},
        {"set rectangle taller than int32",
         [](StxBuilder& b) { b.Rect("LayerInfo/%%set/0/rect", {0, kMin, 10, kMax}); }, VESK_E_FAIL, 0},
        {"body wider than int32",
         [](StxBuilder& b) {
             // Width kMax - kMin = 4,294,967,295, which does not fit in int32.
             const RECT body{kMin, 0, kMax, 200};
             b.Layer("body", 100, 200, kRed, &body);
             b.Layer("eyes", 40, 20, kBlue, &kEyes);
             b.Face(1, 0, "uniform", "body", {"eyes"});
         },
         S_OK, VESK_E_FAIL},
        {"one face too far from the body",
         [](StxBuilder& b) {
             // The face's left edge minus the body's left edge is INT32_MIN - (INT32_MAX - 100) =
             // -4,294,967,195.
             const RECT body{kMax - 100, 0, kMax, 200}, eyes{kMin, 30, kMin + 40, 50};
             b.Layer("body", 100, 200, kRed, &body);
             b.Layer("eyes", 40, 20, kBlue, &eyes);
             b.Face(1, 0, "uniform", "body", {"eyes"});
         },
         S_OK, VESK_E_FAIL},
        {"frames too far from the body",
         [](StxBuilder& b) {
             // The offset is (INT32_MAX - 40) - INT32_MIN = 4,294,967,255, repeated for each of
             // the two frames.
             const RECT body{kMin, 0, kMin + 100, 200}, eyes{kMax - 40, 30, kMax, 50};
             b.Layer("body", 100, 200, kRed, &body);
             b.Layer("e0", 40, 20, kBlue, &eyes);
             b.Layer("e1", 40, 20, kGreen, &eyes);
             b.Face(1, 0, "uniform", "body", {"e0", "e1"});
         },
         S_OK, VESK_E_FAIL},
        {"face without a rectangle past the end of int32",
         [](StxBuilder& b) {
             // A face without a rectangle is drawn image-sized at the body's corner, so its right
             // edge would be (kMax - 10) + 40, which is 30 past INT32_MAX.
             const RECT body{kMax - 10, 0, kMax, 200};
             b.Layer("body", 10, 200, kRed, &body);
             b.Layer("eyes", 40, 20, kBlue, nullptr);
             b.Face(1, 0, "uniform", "body", {"eyes"});
         },
         S_OK, VESK_E_FAIL},
        {"body and face at the far left are real rectangles",
         [](StxBuilder& b) {
             // Both left edges are INT32_MIN, so the horizontal offset is 0 and the face lies 30
             // rows below the body's top.
             const RECT body{kMin, 0, kMin + 100, 200}, eyes{kMin, 30, kMin + 40, 50};
             b.Layer("body", 100, 200, kRed, &body);
             b.Layer("eyes", 40, 20, kBlue, &eyes);
             b.Face(1, 0, "uniform", "body", {"eyes"});
         },
         S_OK, S_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StxBuilder b;
        c.build(b);
        HRESULT hr = 0;
        ref_ptr<VeskStxFile> file = b.Open(&hr);
        EXPECT_EQ(hr, c.open);
        // GetData is skipped after a failed open, so the compose value of 0 is never used.
        if (FAILED(hr))
            continue;
        StxPicture p;
        p.option = "untouched";
        EXPECT_EQ(file->GetData("uniform", 1, &p, false), c.compose);
        if (FAILED(c.compose)) {
            EXPECT_EQ(p.option, "untouched");
            continue;
        }
        // A face whose left edge is INT32_MIN keeps its own place (30 rows
        // down), not the body's corner.
        EXPECT_TRUE(p.baseImage.IsValid());
        // The EXPECT alone would not stop At from reading through an invalid image.
        if (!p.baseImage.IsValid())
            continue;
        EXPECT_EQ(At(p.baseImage.Get(), 0, 0), kRed);
        EXPECT_EQ(At(p.baseImage.Get(), 0, 30), kBlue);
        EXPECT_EQ(At(p.baseImage.Get(), 39, 49), kBlue);
    }
}

// The body sits at (10,20), but pixels are read in the body image's own coordinates. The same
// picture p is reused for the second call.
TEST_F(VeskStx, EmptyFaceListAndFaceWithoutRect)
{
    StxBuilder b;
    const RECT body{10, 20, 110, 220};
    b.Layer("body", 100, 200, kRed, &body);
    b.Layer("eyes", 40, 20, kBlue, nullptr);
    b.Face(1, 0, "uniform", "body", {});
    // The eyes layer has no rectangle, so it is drawn at the body's corner with its own 40 by 20
    // size.
    b.Face(2, 0, "uniform", "body", {"eyes"});
    ref_ptr<VeskStxFile> file = b.Open();
    StxPicture p;
    ASSERT_EQ(file->GetData("uniform", 1, &p, false), S_OK) << "no face: the plain body";
    EXPECT_EQ(At(p.baseImage.Get(), 0, 0), kRed);
    EXPECT_TRUE(p.option.empty());
    ASSERT_EQ(file->GetData("uniform", 2, &p, false), S_OK);
    EXPECT_EQ(At(p.baseImage.Get(), 0, 0), kBlue) << "at the body's corner";
    EXPECT_EQ(At(p.baseImage.Get(), 39, 19), kBlue);
    EXPECT_EQ(At(p.baseImage.Get(), 40, 19), kRed) << "image-sized";
}

// A %%set rectangle replaces the frame rectangle unless its left equals its right. In that case
// the default 0,0,300,400 from the builder stays.
TEST_F(VeskStx, SetRectangleReplacesTheFrameUnlessEmpty)
{
    struct Case {
        const char* name;
        RECT set;
        RECT frame;
    } cases[] = {
        {"a real rectangle", {5, 6, 7, 8}, {5, 6, 7, 8}},
        {"left equal to right", {5, 6, 5, 8}, {0, 0, 300, 400}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StxBuilder b;
        b.Rect("LayerInfo/%%set/0/rect", {c.set.left, c.set.top, c.set.right, c.set.bottom});
        ref_ptr<VeskStxFile> file = b.Open();
        EXPECT_EQ(file->GetFrameRect().left, c.frame.left);
        EXPECT_EQ(file->GetFrameRect().right, c.frame.right);
        EXPECT_EQ(file->GetFrameRect().bottom, c.frame.bottom);
    }
}

// Deleting StxInfo also removes the builder's default frame rectangle.
TEST_F(VeskStx, TreeWithoutStxInfoIsReportedOnce)
{
    StxBuilder b;
    b.info->DeleteNode("StxInfo");
    ScriptedMessageBoxes boxes;
    // GlobalErrorReporter is global, so it is enabled only around Open and disabled again before
    // any checks, keeping it off for other tests.
    GlobalErrorReporter.enabled = true;
    HRESULT hr;
    b.Open(&hr);
    GlobalErrorReporter.enabled = false;
    EXPECT_EQ(hr, VESK_E_FAIL);
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, "stxファイルが異常です");
}

// An info tree deeper than a stored tree may be is a damaged file, reported
// as any other; one at the bound opens.
TEST_F(VeskStx, AnInfoTreeTooDeepIsReportedAsDamaged)
{
    // LayerInfo counts as the first level, and the loop adds levels - 1 children named "a". The
    // chain below the root therefore has exactly levels nodes.
    struct Case {
        const char* name;
        uint32_t levels;  // of the chain below the root
        HRESULT result;
    } cases[] = {
        {"at the depth bound", uint32_t(kCDBMaxDepth), S_OK},
        {"past the depth bound", uint32_t(kCDBMaxDepth) + 1, VESK_E_FAIL},
        {"80,000 levels", 80000, VESK_E_FAIL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StxBuilder b;
        IGCDBNode* at = b.info->GetOrCreateNode("LayerInfo");
        for (uint32_t i = 1; i < c.levels; ++i)
            at = at->CreateChild("a");
        ScriptedMessageBoxes boxes;
        GlobalErrorReporter.enabled = true;
        HRESULT hr;
        ref_ptr<VeskStxFile> file = b.Open(&hr);
        GlobalErrorReporter.enabled = false;
        EXPECT_EQ(hr, c.result);
        if (c.result == S_OK) {
            EXPECT_TRUE(boxes.shown().empty());
            continue;
        }
        ASSERT_EQ(boxes.shown().size(), 1u);
        EXPECT_EQ(boxes.shown()[0].text, "stxファイルが異常です");
    }
}

// Three "eye" frames; the blink durations from CrtSrand(1) (first four
// values 41, 18467, 6334, 26500): 2041, 5467, 2334, 4500, period 15142.
TEST_F(VeskStx, EyeFramesCycleAlongTheBlinkTable)
{
    StxBuilder b;
    b.Layer("body", 100, 200, kRed, &kBody);
    const RECT eye{20, 30, 60, 50};
    // Only the first frame layer carries the "eye" option.
    b.Layer("e0", 40, 20, kBlue, &eye, "eye");
    b.Layer("e1", 40, 20, kGreen, &eye);
    b.Layer("e2", 40, 20, kWhite, &eye);
    b.Face(1, 0, "uniform", "body", {"e0", "e1", "e2"});
    b.Face(2, 0, "uniform", "body", {"e0", "e1"});
    ref_ptr<VeskStxFile> file = b.Open();
    ref_ptr<VeskStxSprite> stand(new VeskStxSprite());
    ASSERT_EQ(stand->SetFile(file.Get()), S_OK);
    // Seeding just before STX_SetStand fixes the blink durations.
    CrtSrand(1);
    ASSERT_EQ(stand->STX_SetStand("uniform", 1, 0, 0), S_OK);
    EXPECT_EQ(stand->GetBlinkPeriod(), 15142);
    // The four drawn holds of frame 0 sum to 14342. Adding four 50s and five 120s gives 14342 +
    // 200 + 600 = 15142, the period.
    const int32_t frames[13] = {0, 1, 2, 0, 2, 1, 2, 0, 1, 2, 0, 1, 2};
    const int32_t durations[13] = {2041, 50, 120, 5467, 120, 50, 120, 2334, 50, 120, 4500, 50, 120};
    int32_t start = 0;
    for (int32_t i = 0; i < 13; ++i) {
        SCOPED_TRACE(i);
        // Checks each entry's first and last millisecond, and the same instant one period later.
        EXPECT_EQ(stand->BlinkFrameAt(start), frames[i]);
        EXPECT_EQ(stand->BlinkFrameAt(start + durations[i] - 1), frames[i]);
        EXPECT_EQ(stand->BlinkFrameAt(start + 15142), frames[i]) << "repeats";
        start += durations[i];
    }
    // Each frame picture holds the body under the face.
    const StxPicture& p = stand->GetPicture();
    ASSERT_EQ(p.frames.size(), 3u);
    EXPECT_EQ(At(p.frames[1].image.Get(), 0, 0), kGreen);
    // The frame image has the face layer's 40-pixel width, not the body's width.
    EXPECT_EQ(p.frames[1].image->GetSize()->cx, 40);

    // Two frames: index 2 shows frame 0. On the harness clock: the frame
    // sprite follows the clock from the composition.
    harness.Root()->AddChild(stand.Get(), 0);
    // Reseeding makes the second stand draw the same durations.
    CrtSrand(1);
    stand->STX_SetStand("uniform", 2, 0, 0);
    // Step 2101 falls in the third entry, which covers 2091 to 2210. With only two frames, that
    // entry shows frames[0].
    harness.SetStep(2041 + 50 + 10);  // inside entry 3 (frame 2)
    harness.PumpFrame();
    ASSERT_NE(stand->GetFrameSprite(), nullptr);
    ref_ptr<IGBg> shown;
    stand->GetFrameSprite()->GetBg(&shown, nullptr);
    EXPECT_EQ(shown.Get(), stand->GetPicture().frames[0].image.Get());
    harness.SetStep(25);
    stand->Detach();
}

TEST_F(VeskStx, RecomposesEveryCallAndTintsACopyOfTheCachedBody)
{
    StxBuilder b;
    b.Layer("body", 100, 200, kRed, &kBody);
    b.Layer("e0", 40, 20, kBlue, &kEyes, "eye");
    b.Layer("e1", 40, 20, kGreen, &kEyes);
    b.Face(1, 0, "uniform", "body", {"e0", "e1"});
    // Packed bytes are written as a data file, so both files below open from a path rather than
    // from a stream.
    const std::vector<uint8_t> bytes = b.Pack();
    ASSERT_TRUE(harness.WriteDataFile("pic/girl.stx", bytes.data(), bytes.size()));
    ref_ptr<VeskStxFile> first(new VeskStxFile()), second(new VeskStxFile());
    ASSERT_EQ(first->Open("pic/girl.stx"), S_OK);
    ASSERT_EQ(second->Open("pic/girl.stx"), S_OK);
    StxPicture a, c;
    ASSERT_EQ(first->GetData("uniform", 1, &a, false), S_OK);
    ASSERT_EQ(second->GetData("uniform", 1, &c, false), S_OK);
    // Two separate file objects get the same body image pointer.
    EXPECT_EQ(a.baseImage.Get(), c.baseImage.Get()) << "the body comes from the cache under [path:layer]";
    ref_ptr<VeskStxSprite> stand(new VeskStxSprite());
    stand->SetFile(first.Get());
    // A non-zero last argument tints the stand's picture, while the cached body at a.baseImage
    // still reads red.
    stand->STX_SetStand("uniform", 1, 0, 0x00000080u);
    EXPECT_EQ(At(a.baseImage.Get(), 0, 0), kRed) << "the cached body is not tinted";
    VeskSpriteBg* before = stand->GetBaseSprite();
    stand->STX_SetStand("uniform", 1, 0, 0);
    // A second call with the same cloth and face still builds a new base sprite.
    EXPECT_NE(stand->GetBaseSprite(), before) << "composed again";
}

// A stand in a harness frame: the body at the frame rectangle's place, the
// face over it.
TEST_F(VeskStx, StandInAFrame)
{
    StxBuilder b;
    // Replaces the default frame rectangle with one exactly the body's size.
    b.Rect("StxInfo/rect", {0, 0, 100, 200});
    b.Layer("body", 100, 200, kRed, &kBody);
    b.Layer("eyes", 40, 20, kBlue, &kEyes);
    b.Face(1, 0, "uniform", "body", {"eyes"});
    ref_ptr<VeskStxFile> file = b.Open();
    ref_ptr<VeskStxSprite> stand(new VeskStxSprite());
    stand->SetFile(file.Get());
    stand->STX_SetStand("uniform", 1, 0, 0);
    stand->SetPosition(300, 100, 0);
    harness.Root()->AddChild(stand.Get(), 0);
    harness.PumpFrame();
    ExpectedFrame expected(0);
    // The body rectangle moved by the stand's position (300,100), so 0,0,100,200 becomes
    // 300,100,400,300.
    expected.Rect(300, 100, 400, 300, 0xFF0000);
    // kEyes moved by the same (300,100).
    expected.Rect(320, 130, 360, 150, 0x0000FF);
    EXPECT_TRUE(FrameMatches(harness, expected));
    stand->Detach();
}

} // namespace
