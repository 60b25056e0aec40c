// VeskBgMng: the image-load front end (IGBgMng). Loader table, in order:
// ".pgx" PGX, ".bmp" BMP, ".jpg" JPEG, ".png" PNG. The cache is a
// VeskIfCash published under INSTID_ImageCache, capacity 10000000 bytes of
// pixels.
#pragma once

#include <string>

#include "graphics/IGBgMng.h"
#include "kernel/IGIfCash.h"

// A path cut as the run time's path split does it: "C:", "dir\sub\",
// "name", ".ext". Two-byte characters are never cut.
struct SplitImagePath {
    std::string drive, folder, name, extension;
};
SplitImagePath SplitPathCp932(const std::string& path);

class VeskBgMng final : public VeskCountWord<VeskBgMng, IGBgMng> {
public:
    static constexpr uint32_t kCacheCapacity = 10000000;

    VeskBgMng();
    ~VeskBgMng() override;

    HRESULT LoadFromStreamCached(IGStream* stream, IGBg** out, const char* key, int32_t param) override;
    HRESULT LoadBg(const char* path, IGBg** out, int32_t param) override;
    HRESULT LoadFromStream(IGStream* stream, IGBg** out) override;
    HRESULT LoadFile(const char* path, IGBg** out) override;
    HRESULT ClearCache() override;
    HRESULT SetCacheCapacity(int32_t capacity) override;
    HRESULT SetBaseFolder(const char* folder) override;
    HRESULT PurgeCache() override;
    HRESULT AddToCache(const char* key, IGBg* image, int32_t param) override;
    HRESULT LookupCache(const char* key, IGBg** out) override;

private:
    // CanLoad, then Load; reports and registers as the cached loads do.
    HRESULT LoadChecked(IUnknown* loader, IGStream* stream, IGBg** out, const std::string& key, int32_t param);
    // The first of the four loaders whose CanLoad accepts the stream.
    static ref_ptr<IUnknown> Probe(IGStream* stream);

    std::string m_baseFolder;
    ref_ptr<IGIfCash1> m_cache;
};
