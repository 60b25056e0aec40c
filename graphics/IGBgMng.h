// IGBgMng: the image-load front end, the one place where files become
// images. Published under INSTID_ImageMng at the service start-up and
// fetched as a singleton by its users (the game's image loading, the
// director's layers, the save/load screens). It picks a loader by extension
// or by probing and keeps decoded images in a weighted cache by path.
// Images are handed out counted through the out-parameter, which is written
// on success only.
#pragma once

#include <cstdint>

#include "graphics/IGBg.h"
#include "kernel/ref_ptr.h"
#include "storage/IGStream.h"

struct IGBgMng : IUnknown {
    // Cached load from an open stream under the caller's key, by probing.
    virtual HRESULT LoadFromStreamCached(IGStream* stream, IGBg** out, const char* key, int32_t param) = 0;
    // Cached load of base folder + path; the loader by extension, missing
    // files retried under the next extension.
    virtual HRESULT LoadBg(const char* path, IGBg** out, int32_t param) = 0;
    // Uncached load from an open stream by probing.
    virtual HRESULT LoadFromStream(IGStream* stream, IGBg** out) = 0;
    // Uncached load of base folder + path by probing.
    virtual HRESULT LoadFile(const char* path, IGBg** out) = 0;
    virtual HRESULT ClearCache() = 0;
    virtual HRESULT SetCacheCapacity(int32_t capacity) = 0;
    // Null sets the empty folder. 0.
    virtual HRESULT SetBaseFolder(const char* folder) = 0;
    // Lets the cache evict what only it holds beyond its capacity.
    virtual HRESULT PurgeCache() = 0;
    // Weight width x height x 4.
    virtual HRESULT AddToCache(const char* key, IGBg* image, int32_t param) = 0;
    virtual HRESULT LookupCache(const char* key, IGBg** out) = 0;
    virtual ~IGBgMng() = default;
};

// The image at path, loaded by the published image manager or found in its
// cache (cacheFlag goes to the cache with it; every caller passes 5); a
// pointer without object when loading failed or no manager is published.
ref_ptr<IGBg> LoadImageByName(const char* path, int32_t cacheFlag);
