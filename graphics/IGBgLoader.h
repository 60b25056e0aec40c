// The image codecs' interfaces. Loaders (PGX, BMP, JPEG, PNG; JGX through
// the JPEG loader) turn a stream into a new VeskBg; savers (PGX, JPEG, JGX)
// write one. The image front end (VeskBgMng) chooses a loader and calls
// CanLoad, then Load; the scenario's screenshots and thumbnails use the
// JPEG saver.
//
// Results: loader operations 0 or 0x80004005; IGBgSaver::Save 1 or
// 0x80004005. CanLoad and GetInfo leave the stream where they found it.
#pragma once

#include <cstdint>
#include <string>

#include "graphics/IGBg.h"
#include "storage/IGStream.h"

// Width, height and has-alpha of an image file.
struct ImageInfo {
    int32_t width = 0;
    int32_t height = 0;
    uint8_t hasAlpha = 0;
};

struct IGBgLoader : IUnknown {
    // 0 when this loader can read the data at the stream's position.
    virtual HRESULT CanLoad(IGStream* stream) = 0;
    // Fills out from the file's header.
    virtual HRESULT GetInfo(IGStream* stream, ImageInfo* out) = 0;
    // A new image decoded from the stream, counted for the caller;
    // dibSection goes to IGBg::Create unchanged.
    virtual HRESULT Load(IGStream* stream, IGBg** out, int32_t dibSection) = 0;
    // Stores the option string ("<png alpha=enable>", ...). 0.
    virtual HRESULT SetOptions(std::string options) = 0;
    virtual ~IGBgLoader() = default;
};

struct IGBgSaver : IUnknown {
    // Writes the image at the stream's position: 1, or 0x80004005.
    virtual HRESULT Save(IGStream* stream, IGBg* image) = 0;
    virtual std::string GetDefaultOptions() = 0;
    virtual std::string GetOptions() = 0;
    // Stores the option string. 0.
    virtual HRESULT SetOptions(std::string options) = 0;
    virtual ~IGBgSaver() = default;
};
