// An image's info tree from arbitrary bytes ("CDBD", as the "info" named
// buffer of a small picture), then every reader of it: the pattern and
// layer readers, the pattern looks, the image sprite's layer and pattern
// choice and its drawing, the zoom builders and the shrink. Sizes handed to
// the builders are small, so what is tested is that damaged numbers in the
// tree cause no crash, hang or huge allocation.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz/FuzzStorageSetup.h"
#include "graphics/IGDrawTarget.h"
#include "graphics/VeskBg.h"
#include "kernel/VeskBuffer.h"
#include "kernel/VeskClassGuids.h"
#include "kernel/VeskEngineFactoryTable.h"
#include "sprite/VeskBgInfo.h"
#include "sprite/VeskSpriteBg.h"
#include "sprite/VeskSpritePattern.h"
#include "sprite/ZoomImage.h"

namespace {

// Makes a blank image through the class factory and returns an invalid pointer when the factory
// makes nothing, in which case Create is not called.
ref_ptr<IGBg> NewImage(int w, int h, bool alpha)
{
    ref_ptr<IGBg> image;
    CreateInstance(CLSID_VeskBg, &image);
    if (image.IsValid())
        image->Create(w, h, alpha, false);
    return image;
}

// Releases the raw out-pointers the builders fill; those stay null when a builder produces
// nothing.
void Release(IGBg* image)
{
    if (image != nullptr)
        image->Release();
}

} // namespace

// Registers the storage, graphics, sprite and engine factory rows before any input, for the
// factory calls made below.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SetUpStorageForFuzzing();
    AddGraphicsFactoryRows();
    AddSpriteFactoryRows();
    RegisterEngineFactories();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Inputs over 64 KiB are skipped, which also keeps the uint32_t size cast exact.
    if (size > (1u << 16))
        return 0;
    ref_ptr<IGBg> picture = NewImage(16, 8, true);
    if (!picture.IsValid())
        return 0;
    // Gives each of the 16 by 8 pixels a different value: pixel 0 gets 0x01020304 and pixel 1 gets
    // 0x02040608.
    for (int i = 0; i < 16 * 8; ++i)
        picture->GetBits()[i] = 0x01020304u * uint32_t(i + 1);
    ref_ptr<IGBuffer> buffer = CreateBuffer();
    buffer->SetSize(uint32_t(size));
    // Copies only when there are bytes, so an empty input leaves an empty buffer.
    if (size > 0)
        std::memcpy(buffer->GetData(), data, size);
    picture->SetNamedBuffer("info", buffer.Get());
    // Stops when the "info" buffer gives no info tree, since every later reader depends on it.
    if (picture->GetInfo() == nullptr)
        return 0;

    static const char* const kLayers[] = {"%parts", "%zoom", "icon"};
    {
        VeskBgInfo info(picture.Get());
        const int count = info.GetPatternCount();
        // Runs from -1 through count, so one index below the range and one above it are asked for
        // as well.
        for (int i = -1; i <= count; ++i) {
            RECT r;
            info.GetPatternRect(i, &r);
        }
        for (const char* name : kLayers) {
            const int layers = info.GetLayerCount(name);
            // The bound i <= layers also asks for one layer past the last.
            for (int i = 0; i <= layers; ++i) {
                RECT r;
                info.GetLayerRect(name, i, &r);
                info.GetLayerOption(name, i);
            }
        }
    }

    ref_ptr<IGBg> target = NewImage(32, 32, false);
    const RECT area{0, 0, 32, 32};
    ref_ptr<VeskSpriteBg> sprite = CreateSpriteBg();
    for (const char* name : kLayers) {
        for (int i = 0; i < 2; ++i) {
            sprite->SetBg(picture.Get(), name, i);
            sprite->UpdateState(nullptr, nullptr);
            sprite->Draw(target.Get(), sprite->GetState(), &area);
        }
    }
    // Pattern indices below, inside and far beyond any real count, each drawn into the 32 by 32
    // target.
    for (int i : {-1, 0, 1, 1000000}) {
        sprite->SetBg(picture.Get());
        sprite->SetPattern(i);
        sprite->UpdateState(nullptr, nullptr);
        sprite->Draw(target.Get(), sprite->GetState(), &area);
    }

    const PatternStateTable table{0, 1, 2, -1, 3, -1};
    static const char* const kStates[] = {"off", "on|focus", "disable|on", "off|focus"};
    for (int part = 0; part < 2; ++part) {
        ref_ptr<VeskSpritePattern> look(new VeskSpritePattern(picture.Get(), part, &table));
        ref_ptr<VeskSpritePatternEx> frame(new VeskSpritePatternEx(picture.Get(), part, &table, false));
        // The frame is 24 by 12, larger than the 16 by 8 picture.
        frame->SetSize(24, 12);
        for (const char* states : kStates) {
            look->SetStates(states);
            look->Run();
            frame->SetStates(states);
            frame->Run();
        }
    }

    // Builds once with no part rectangle and once with the whole 32 by 32 area as the part.
    for (const RECT* part : {static_cast<const RECT*>(nullptr), &area}) {
        IGBg* out = nullptr;
        BuildZoomImageFromInfo(picture.Get(), part, 20, 10, &out);
        Release(out);
    }
    RECT zoom;
    // Builds this zoom only when the info has a "%zoom" layer 0, and takes "%parts" layer 0 as the
    // part, or the picture's whole rectangle when that layer is missing.
    if (SUCCEEDED(GetImageLayerRect(picture.Get(), "%zoom", 0, &zoom))) {
        RECT part;
        if (FAILED(GetImageLayerRect(picture.Get(), "%parts", 0, &part)))
            part = *picture->GetRect();
        IGBg* out = nullptr;
        BuildZoomImage(picture.Get(), &part, 20, 10, zoom.left, zoom.top, zoom.right, zoom.bottom, false, false,
                       &out);
        Release(out);
    }
    // Shrinks to 5 by 3, smaller than the 16 by 8 picture, and to 20 by 9, wider and taller than
    // it.
    const SIZE small{5, 3}, grown{20, 9};
    for (const SIZE* s : {&small, &grown}) {
        IGBg* out = nullptr;
        ShrinkImage(picture.Get(), s, &out);
        Release(out);
    }
    return 0;
}
