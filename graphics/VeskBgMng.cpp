// The image-load front end: loader choice, retries under other extensions,
// the cache, and LoadImageByName.
#include "graphics/VeskBgMng.h"

#include "graphics/IGBgLoader.h"
#include "kernel/IGInterfaceMng.h"
#include "kernel/VeskClassGuids.h"
#include "kernel/VeskGlobals.h"
#include "kernel/VeskIfSingleton.h"
#include "kernel/VeskInstanceGuids.h"
#include "kernel/VeskResult.h"
#include "platform/Cp932.h"
#include "storage/IGStreamMng.h"

namespace {

struct LoaderEntry {
    const char* extension;
    const GUID* classId;
};

// The loaders in probe order. LoadBg's retry chain also walks them in this order, and kLoaderCount
// must match the number of rows.
const LoaderEntry kLoaders[] = {
    {".pgx", &CLSID_VeskPGXLoader},
    {".bmp", &CLSID_VeskBMPLoader},
    {".jpg", &CLSID_VeskJPEGLoader},
    {".png", &CLSID_VeskPNGLoader},
};
constexpr int kLoaderCount = 4;

// Compares ASCII letters without regard to case. It is equal only when both strings end together:
// ".PNG" matches ".png", but ".pn" does not.
bool SameAsciiNoCase(const std::string& a, const char* b)
{
    size_t i = 0;
    for (; i < a.size() && b[i] != '\0'; ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = char(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return i == a.size() && b[i] == '\0';
}

// Opens path through the stream manager, creating the manager on first use. It returns an empty
// pointer when there is no manager or Open fails.
ref_ptr<IGStream> OpenByPath(const std::string& path)
{
    ref_ptr<IGStream> stream;
    IGStreamMng* mng = VeskIfSingleton<IGStreamMng>::GetOrCreate(CLSID_VeskStreamMng, CLSID_VeskStreamMng);
    if (mng == nullptr)
        return stream;
    if (FAILED(mng->Open(path.c_str(), stream.ReleaseAndGetAddressOf())))
        stream.Release();
    return stream;
}

// The cache weight of an image is its pixel bytes at four per pixel, so 640 x 480 gives 1228800.
// It is computed in 64 bits, then cut to 32.
uint32_t WeightOf(IGBg* image)
{
    int32_t w = 0, h = 0;
    image->GetSize(&w, &h);
    return uint32_t(int64_t(w) * h * 4);
}

} // namespace

// Splits a path into drive, folder, name and extension: "C:\dir\a.b.png" gives "C:", "\dir\",
// "a.b" and ".png". The drive is taken only when the second byte is ':' and the first is not a
// lead byte.
SplitImagePath SplitPathCp932(const std::string& path)
{
    SplitImagePath out;
    size_t start = 0;
    if (path.size() >= 2 && path[1] == ':' && !IsDBCSLeadByte(BYTE(path[0]))) {
        out.drive = path.substr(0, 2);
        start = 2;
    }
    size_t nameStart = start;
    size_t dot = std::string::npos;
    for (size_t i = start; i < path.size(); ++i) {
        const BYTE c = BYTE(path[i]);
        // The byte after a lead byte is skipped, so a trail byte equal to '\\', '/' or '.' is
        // never taken as a separator or dot. A lead byte at the very end is treated as an ordinary
        // byte.
        if (IsDBCSLeadByte(c) && i + 1 < path.size()) {
            ++i;
            continue;
        }
        if (c == '\\' || c == '/') {
            nameStart = i + 1;
            // A dot in a folder name does not count, so "dir.x\name" has no extension.
            dot = std::string::npos;
        } else if (c == '.') {
            dot = i;
        }
    }
    out.folder = path.substr(start, nameStart - start);
    if (dot == std::string::npos) {
        out.name = path.substr(nameStart);
    } else {
        out.name = path.substr(nameStart, dot - nameStart);
        out.extension = path.substr(dot);
    }
    return out;
}

// One cache is shared through the interface manager. An instance already published under
// INSTID_ImageCache is reused; otherwise a new one is made, initialised and published. Every new
// manager sets the shared cache's capacity to kCacheCapacity. Without an interface manager there
// is no cache: the cached lookups and AddToCache then fail, and the other cache calls return S_OK.
VeskBgMng::VeskBgMng()
{
    IGInterfaceMng* mng = GetInterfaceMng();
    if (mng != nullptr) {
        if (FAILED(mng->GetInstance(INSTID_ImageCache,
                                    reinterpret_cast<IUnknown**>(m_cache.ReleaseAndGetAddressOf()))) ||
            !m_cache.IsValid()) {
            if (SUCCEEDED(CreateInstance(CLSID_VeskIfCash, &m_cache)) && m_cache.IsValid()) {
                m_cache->Init(0);
                mng->SetInstance(INSTID_ImageCache, m_cache.Get());
            }
        }
    }
    if (m_cache.IsValid())
        m_cache->SetCapacity(kCacheCapacity);
}

VeskBgMng::~VeskBgMng() = default;

// Returns the loader as IUnknown. LoadChecked casts it back to IGBgLoader, so only loaders may be
// handed on.
ref_ptr<IUnknown> VeskBgMng::Probe(IGStream* stream)
{
    for (const LoaderEntry& entry : kLoaders) {
        ref_ptr<IGBgLoader> loader;
        if (FAILED(CreateInstance(*entry.classId, &loader)) || !loader.IsValid())
            continue;
        if (SUCCEEDED(loader->CanLoad(stream)))
            return ref_ptr<IUnknown>(loader);
    }
    return ref_ptr<IUnknown>();
}

// unknown must point at an IGBgLoader. CanLoad is asked again even after Probe has asked it. On
// success the image is registered under key with its pixel weight and param, and the caller gets
// its own reference.
HRESULT VeskBgMng::LoadChecked(IUnknown* unknown, IGStream* stream, IGBg** out, const std::string& key,
                               int32_t param)
{
    IGBgLoader* loader = static_cast<IGBgLoader*>(unknown);
    HRESULT hr = loader->CanLoad(stream);
    if (FAILED(hr)) {
        ReportError(GlobalErrorReporter, "ファイルが異常です CanLoad (%08x)", uint32_t(hr));
        return VESK_E_FAIL;
    }
    ref_ptr<IGBg> image;
    hr = loader->Load(stream, image.ReleaseAndGetAddressOf(), 0);
    if (FAILED(hr) || !image.IsValid()) {
        ReportError(GlobalErrorReporter, "ロード失敗 Load (%08x)", uint32_t(hr));
        return VESK_E_FAIL;
    }
    if (m_cache.IsValid())
        m_cache->Register(key.c_str(), image.Get(), WeightOf(image.Get()), uint32_t(param));
    *out = image.Get();
    (*out)->AddRef();
    return S_OK;
}

HRESULT VeskBgMng::LoadFromStreamCached(IGStream* stream, IGBg** out, const char* key, int32_t param)
{
    if (out == nullptr)
        return VESK_E_FAIL;
    // The cache is purged before each lookup, and a null key stands for "". A cache hit returns
    // before the stream is looked at, so stream may be null when the key is cached.
    PurgeCache();
    const std::string k = key != nullptr ? key : "";
    if (SUCCEEDED(LookupCache(k.c_str(), out)))
        return S_OK;
    if (stream == nullptr)
        return VESK_E_FAIL;
    ref_ptr<IUnknown> loader = Probe(stream);
    if (!loader.IsValid())
        return VESK_E_FAIL;
    return LoadChecked(loader.Get(), stream, out, k, param);
}

// The loader is chosen by the path's extension, not by the file's contents, and the cache key is
// the base folder plus the current path. When the file cannot be opened, the next extension in
// table order is tried: "a.bmp", then "a.jpg", then "a.png"; or "a.pgx", then "a.pgx.bmp",
// "a.pgx.jpg" and "a.pgx.png". The final error names the path without its extension. An extension
// not in the table fails at once with no report.
HRESULT VeskBgMng::LoadBg(const char* path, IGBg** out, int32_t param)
{
    if (out == nullptr)
        return VESK_E_FAIL;
    std::string current = path != nullptr ? path : "";
    for (;;) {
        PurgeCache();
        const std::string key = m_baseFolder + current;
        if (SUCCEEDED(LookupCache(key.c_str(), out)))
            return S_OK;
        const SplitImagePath parts = SplitPathCp932(current);
        int index = -1;
        // The last matching row wins; the four extensions differ, so at most one matches.
        for (int i = 0; i < kLoaderCount; ++i)
            if (SameAsciiNoCase(parts.extension, kLoaders[i].extension))
                index = i;
        if (index < 0)
            return VESK_E_FAIL;
        ref_ptr<IGBgLoader> loader;
        if (FAILED(CreateInstance(*kLoaders[index].classId, &loader)) || !loader.IsValid())
            return VESK_E_FAIL;
        ref_ptr<IGStream> stream = OpenByPath(key);
        // A file that opens but fails to load is not retried under another extension.
        if (stream.IsValid())
            return LoadChecked(loader.Get(), stream.Get(), out, key, param);
        if (index == kLoaderCount - 1) {
            ReportError(GlobalErrorReporter, "ファイルがオープンできません (%s%s%s)", parts.drive.c_str(),
                        parts.folder.c_str(), parts.name.c_str());
            return VESK_E_FAIL;
        }
        // After ".pgx" the extension stays part of the name.
        if (index == 0)
            current += kLoaders[1].extension;
        else
            current = parts.drive + parts.folder + parts.name + kLoaders[index + 1].extension;
    }
}

// Loads by content, with no cache lookup and no registration.
HRESULT VeskBgMng::LoadFromStream(IGStream* stream, IGBg** out)
{
    if (stream == nullptr || out == nullptr)
        return VESK_E_FAIL;
    ref_ptr<IUnknown> unknown = Probe(stream);
    if (!unknown.IsValid())
        return VESK_E_FAIL;
    IGBgLoader* loader = static_cast<IGBgLoader*>(unknown.Get());
    ref_ptr<IGBg> image;
    const HRESULT hr = loader->Load(stream, image.ReleaseAndGetAddressOf(), 0);
    if (FAILED(hr) || !image.IsValid()) {
        ReportError(GlobalErrorReporter, "ロード失敗 Load (%08x)", uint32_t(hr));
        return VESK_E_FAIL;
    }
    *out = image.Get();
    (*out)->AddRef();
    return S_OK;
}

// Prefixes the base folder and loads by content, leaving the cache out.
HRESULT VeskBgMng::LoadFile(const char* path, IGBg** out)
{
    ref_ptr<IGStream> stream = OpenByPath(m_baseFolder + (path != nullptr ? path : ""));
    if (!stream.IsValid())
        return VESK_E_FAIL;
    return LoadFromStream(stream.Get(), out);
}

HRESULT VeskBgMng::ClearCache()
{
    return m_cache.IsValid() ? m_cache->Clear() : S_OK;
}

HRESULT VeskBgMng::SetCacheCapacity(int32_t capacity)
{
    return m_cache.IsValid() ? m_cache->SetCapacity(uint32_t(capacity)) : S_OK;
}

HRESULT VeskBgMng::SetBaseFolder(const char* folder)
{
    m_baseFolder = folder != nullptr ? folder : "";
    return S_OK;
}

HRESULT VeskBgMng::PurgeCache()
{
    return m_cache.IsValid() ? m_cache->Purge() : S_OK;
}

// The image is weighted as a loaded image would be.
HRESULT VeskBgMng::AddToCache(const char* key, IGBg* image, int32_t param)
{
    if (!m_cache.IsValid() || image == nullptr)
        return VESK_E_FAIL;
    return m_cache->Register(key != nullptr ? key : "", image, WeightOf(image), uint32_t(param));
}

// The cache's pointer is handed out as an IGBg. No AddRef is made here, unlike in LoadChecked.
HRESULT VeskBgMng::LookupCache(const char* key, IGBg** out)
{
    if (!m_cache.IsValid() || out == nullptr)
        return VESK_E_FAIL;
    IUnknown* found = nullptr;
    if (FAILED(m_cache->Lookup(key != nullptr ? key : "", &found)) || found == nullptr)
        return VESK_E_FAIL;
    *out = static_cast<IGBg*>(found);
    return S_OK;
}

// Uses the manager published under INSTID_ImageMng without creating one. LoadBg's result is
// dropped, so callers test the returned pointer.
ref_ptr<IGBg> LoadImageByName(const char* path, int32_t cacheFlag)
{
    ref_ptr<IGBg> image;
    IGBgMng* mng = VeskIfSingleton<IGBgMng>::Get(INSTID_ImageMng);
    if (mng != nullptr)
        mng->LoadBg(path, image.ReleaseAndGetAddressOf(), cacheFlag);
    return image;
}
