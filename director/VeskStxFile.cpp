#include "director/VeskStxFile.h"

#include <cstdio>

#include "graphics/IGBgMng.h"
#include "kernel/VeskClassGuids.h"
#include "kernel/VeskCreators.h"
#include "kernel/VeskDiagnostics.h"
#include "kernel/VeskGlobals.h"
#include "kernel/VeskIfSingleton.h"
#include "kernel/VeskInstanceGuids.h"
#include "storage/StorageCreators.h"

namespace {

// The item at path when it has the type, else null.
template <class T>
T* Typed(IGCDBNode* node, const char* path, int32_t type)
{
    IGCDBData* data = node != nullptr ? node->GetData(path) : nullptr;
    return data != nullptr && data->GetType() == type ? static_cast<T*>(data) : nullptr;
}

// A rectangle from a LongArray; elements the array lacks read 0 (and are
// not read, which would grow the array).
RECT RectOf(IGCDBDataLongArray* array)
{
    int32_t v[4] = {0, 0, 0, 0};
    const int32_t count = array->GetCount();
    for (int32_t i = 0; i < 4 && i < count; ++i)
        v[i] = array->Get(i);
    return RECT{v[0], v[1], v[2], v[3]};
}

std::string Format(const char* format, int32_t a)
{
    char text[64];
    std::snprintf(text, sizeof text, format, a);
    return text;
}

ref_ptr<IGBg> NewImage(int32_t width, int32_t height, bool alpha)
{
    ref_ptr<IGBg> image;
    if (FAILED(CreateInstance(CLSID_VeskBg, &image)) || !image.IsValid() ||
        FAILED(image->Create(width, height, alpha, false)))
        return ref_ptr<IGBg>();
    return image;
}

int32_t Width(const RECT& r)
{
    return r.right - r.left;
}
int32_t Height(const RECT& r)
{
    return r.bottom - r.top;
}

} // namespace

HRESULT VeskStxFile::Open(const char* path)
{
    m_path = path != nullptr ? path : "";
    ref_ptr<IGStream> stream = OpenStreamByName(m_path.c_str());
    if (!stream.IsValid())
        return VESK_E_FAIL;
    return OpenStream(stream.Get());
}

HRESULT VeskStxFile::OpenStream(IGStream* stream)
{
    m_archive.Release();
    m_info.Release();
    if (FAILED(CreateInstance(CLSID_VeskArchive2, &m_archive)) || !m_archive.IsValid())
        return VESK_E_FAIL;
    ref_ptr<IGCDBNode> info;
    if (FAILED(CreateInstance(CLSID_VeskCDBNode, &info)) || !info.IsValid())
        return VESK_E_FAIL;
    HRESULT hr = m_archive->Open(stream);
    if (FAILED(hr))
        return hr;
    ref_ptr<IGStream> infoStream;
    hr = m_archive->OpenEntry("info", infoStream.ReleaseAndGetAddressOf());
    if (FAILED(hr) || !infoStream.IsValid())
        return FAILED(hr) ? hr : VESK_E_FAIL;
    const int32_t loaded = info->Load(infoStream.Get());
    if (loaded < 0)
        return loaded;
    m_info = info;
    IGCDBNode* stx = m_info->GetNode("StxInfo");
    if (stx == nullptr) {
        ReportError(GlobalErrorReporter, "stxファイルが異常です");
        return VESK_E_FAIL;
    }
    m_frame = RECT{0, 0, 0, 0};
    if (IGCDBDataLongArray* rect = Typed<IGCDBDataLongArray>(stx, "rect", CDB_TYPE_LONG_ARRAY))
        m_frame = RectOf(rect);
    // The path is looked up as written, with both percent signs.
    if (IGCDBNode* set = m_info->GetNode("LayerInfo/%%set/0"))
        if (IGCDBDataLongArray* rect = Typed<IGCDBDataLongArray>(set, "rect", CDB_TYPE_LONG_ARRAY)) {
            const RECT r = RectOf(rect);
            if (r.left != r.right && r.top != r.bottom)
                m_frame = r;
        }
    return S_OK;
}

HRESULT VeskStxFile::LoadBg(const char* layer, int32_t index, ref_ptr<IGBg>* image, RECT* rect)
{
    const std::string path = "LayerInfo/" + std::string(layer != nullptr ? layer : "") + "/" + std::to_string(index);
    IGCDBNode* node = m_info.IsValid() ? m_info->GetNode(path.c_str()) : nullptr;
    if (node == nullptr)
        return S_OK;
    if (IGCDBDataString* name = Typed<IGCDBDataString>(node, "filename", CDB_TYPE_STRING)) {
        ref_ptr<IGStream> stream;
        if (!m_archive.IsValid() || FAILED(m_archive->OpenEntry(name->Get(), stream.ReleaseAndGetAddressOf())) ||
            !stream.IsValid())
            return VESK_E_FAIL;
        IGBgMng* images = VeskIfSingleton<IGBgMng>::Get(INSTID_ImageMng);
        ref_ptr<IGBg> decoded;
        if (images != nullptr) {
            if (!m_path.empty()) {
                const std::string key = "[" + m_path + ":" + (layer != nullptr ? layer : "") + "]";
                images->LoadFromStreamCached(stream.Get(), decoded.ReleaseAndGetAddressOf(), key.c_str(), 5);
            } else {
                images->LoadFromStream(stream.Get(), decoded.ReleaseAndGetAddressOf());
            }
        }
        if (image != nullptr)
            *image = decoded;
    }
    if (IGCDBDataLongArray* r = Typed<IGCDBDataLongArray>(node, "rect", CDB_TYPE_LONG_ARRAY))
        if (rect != nullptr)
            *rect = RectOf(r);
    return S_OK;
}

std::string VeskStxFile::GetLayerOption(const char* layer)
{
    IGCDBNode* node =
        m_info.IsValid() ? m_info->GetNode(("LayerInfo/" + std::string(layer != nullptr ? layer : "") + "/0").c_str()) : nullptr;
    IGCDBDataString* option = Typed<IGCDBDataString>(node, "option", CDB_TYPE_STRING);
    return option != nullptr ? option->Get() : "";
}

HRESULT VeskStxFile::GetData(const char* cloth, int32_t face, StxPicture* out, bool single)
{
    if (!m_info.IsValid() || out == nullptr)
        return VESK_E_FAIL;
    StxPicture picture;
    picture.frame = m_frame;
    IGCDBDataLong* baseNo = Typed<IGCDBDataLong>(m_info.Get(), Format("StxInfo/face/%d", face).c_str(), CDB_TYPE_LONG);
    if (baseNo == nullptr)
        return VESK_E_FAIL;
    const int32_t base = baseNo->Get();
    IGCDBDataStringArray* body = Typed<IGCDBDataStringArray>(
        m_info.Get(), (Format("StxInfo/base/%d/cloth/", base) + (cloth != nullptr ? cloth : "")).c_str(),
        CDB_TYPE_STRING_ARRAY);
    // An empty list names no body.
    if (body == nullptr || body->GetCount() < 1)
        return VESK_E_FAIL;
    if (FAILED(LoadBg(body->Get(0), 0, &picture.baseImage, &picture.base)))
        return VESK_E_FAIL;
    IGCDBDataStringArray* faces = Typed<IGCDBDataStringArray>(
        m_info.Get(), (Format("StxInfo/base/%d", base) + Format("/face/%d", face)).c_str(), CDB_TYPE_STRING_ARRAY);
    if (faces == nullptr)
        return VESK_E_FAIL;
    const int32_t count = faces->GetCount();
    if (count >= 1)
        picture.option = GetLayerOption(faces->Get(0));
    for (int32_t i = 0; i < count; ++i) {
        StxFrame frame;
        bool hasRect = false;
        RECT rect{INT32_MIN, 0, 0, 0};
        if (FAILED(LoadBg(faces->Get(i), 0, &frame.image, &rect)))
            return VESK_E_FAIL;
        hasRect = rect.left != INT32_MIN;
        if (hasRect) {
            frame.rect = rect;
        } else {
            // A face layer without a rectangle sits at the body's corner,
            // the size of its image.
            const SIZE* size = frame.image.IsValid() ? frame.image->GetSize() : nullptr;
            frame.rect = RECT{picture.base.left, picture.base.top, picture.base.left + (size ? size->cx : 0),
                              picture.base.top + (size ? size->cy : 0)};
        }
        picture.frames.push_back(frame);
    }
    // An empty face list gives the plain body.
    if (picture.frames.size() == 1 || (single && !picture.frames.empty())) {
        const StxFrame& first = picture.frames.front();
        ref_ptr<IGBg> composed;
        if (picture.baseImage.IsValid()) {
            if (FAILED(CreateInstance(CLSID_VeskBg, &composed)) || !composed.IsValid() ||
                FAILED(composed->CopyFrom(picture.baseImage.Get())))
                return VESK_E_FAIL;
            if (first.image.IsValid())
                composed->Blt(first.image.Get(), first.rect.left - picture.base.left, first.rect.top - picture.base.top,
                              255, nullptr, nullptr, nullptr, BltNormal);
            picture.baseImage = composed;
        }
        picture.frames.clear();
    } else if (picture.frames.size() > 1) {
        // Sizes are checked for all frames before any picture is made.
        int64_t pixels = 0;
        for (const StxFrame& f : picture.frames) {
            const int64_t w = int64_t(f.rect.right) - f.rect.left, h = int64_t(f.rect.bottom) - f.rect.top;
            if (w < 0 || h < 0 || w > kStxMaxSide || h > kStxMaxSide)
                return VESK_E_FAIL;
            pixels += w * h;
            if (pixels > kStxMaxPixels)
                return VESK_E_FAIL;
        }
        for (StxFrame& f : picture.frames) {
            ref_ptr<IGBg> composed = NewImage(Width(f.rect), Height(f.rect), true);
            if (!composed.IsValid())
                return VESK_E_FAIL;
            if (picture.baseImage.IsValid())
                composed->Blt(picture.baseImage.Get(), picture.base.left - f.rect.left, picture.base.top - f.rect.top,
                              255, nullptr, nullptr, nullptr, BltNormal);
            if (f.image.IsValid())
                composed->Blt(f.image.Get(), 0, 0, 255, nullptr, nullptr, nullptr, BltNormal);
            f.image = composed;
        }
    }
    *out = picture;
    return S_OK;
}
