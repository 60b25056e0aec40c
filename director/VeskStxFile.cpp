/*
 * Reads a character's STX archive. OpenStream loads the "info" tree and settles the stand frame,
 * LoadBg fetches one layer's image and rectangle, and GetData builds a stand picture for a cloth
 * and a face from them. In the tree a face number leads to a base number; that base's cloth list
 * names the body layer and its face list names the face layers. Open or OpenStream has to succeed
 * first: without a tree GetData fails and LoadBg finds no layer.
 */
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
    // A null node or a missing path gives null, and the type check keeps the cast from treating an
    // item as another kind.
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

// The text is cut to fit 64 bytes; callers pass short path formats with one number, e.g.
// "StxInfo/face/%d" with 3 gives "StxInfo/face/3".
std::string Format(const char* format, int32_t a)
{
    char text[64];
    std::snprintf(text, sizeof text, format, a);
    return text;
}

// A failure at any step, making the object or its pixels, gives an empty reference, which callers
// test with IsValid.
ref_ptr<IGBg> NewImage(int32_t width, int32_t height, bool alpha)
{
    ref_ptr<IGBg> image;
    if (FAILED(CreateInstance(CLSID_VeskBg, &image)) || !image.IsValid() ||
        FAILED(image->Create(width, height, alpha, false)))
        return ref_ptr<IGBg>();
    return image;
}

bool FitsInt32(int64_t v)
{
    return v >= INT32_MIN && v <= INT32_MAX;
}

// Rectangles come from the file as any four int32: their width and height
// are computed in 64 bits and must fit int32 again.
bool RectFits(const RECT& r)
{
    return FitsInt32(int64_t(r.right) - r.left) && FitsInt32(int64_t(r.bottom) - r.top);
}

// a - b when it fits int32 (an offset between two places in stand space).
bool Difference(int32_t a, int32_t b, int32_t* out)
{
    const int64_t d = int64_t(a) - b;
    if (!FitsInt32(d))
        return false;
    *out = int32_t(d);
    return true;
}

} // namespace

HRESULT VeskStxFile::Open(const char* path)
{
    // The path is kept even when no stream opens, and a non-empty path later routes LoadBg through
    // the image cache.
    m_path = path != nullptr ? path : "";
    ref_ptr<IGStream> stream = OpenStreamByName(m_path.c_str());
    if (!stream.IsValid())
        return VESK_E_FAIL;
    return OpenStream(stream.Get());
}

HRESULT VeskStxFile::OpenStream(IGStream* stream)
{
    // Releasing first means a failed reopen keeps no tree from an earlier file, so GetData fails
    // and LoadBg finds nothing instead of mixing two files.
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
    // Load reports failure as a negative number, which is passed back as the result; m_info takes
    // the tree only once it has loaded.
    const int32_t loaded = info->Load(infoStream.Get());
    if (loaded < 0)
        return loaded;
    m_info = info;
    IGCDBNode* stx = m_info->GetNode("StxInfo");
    if (stx == nullptr) {
        ReportError(GlobalErrorReporter, "stxファイルが異常です");
        return VESK_E_FAIL;
    }
    // The frame starts as StxInfo's rect, or all zero without one, and a rect of layer set 0 with
    // both width and height replaces it. For example StxInfo {0,0,800,600} with a set rect
    // {10,20,10,400} keeps {0,0,800,600}, since that set rect has no width.
    RECT frame{0, 0, 0, 0};
    if (IGCDBDataLongArray* rect = Typed<IGCDBDataLongArray>(stx, "rect", CDB_TYPE_LONG_ARRAY))
        frame = RectOf(rect);
    // The path is looked up as written, with both percent signs.
    if (IGCDBNode* set = m_info->GetNode("LayerInfo/%%set/0"))
        if (IGCDBDataLongArray* rect = Typed<IGCDBDataLongArray>(set, "rect", CDB_TYPE_LONG_ARRAY)) {
            const RECT r = RectOf(rect);
            if (r.left != r.right && r.top != r.bottom)
                frame = r;
        }
    // The stand sprite takes the frame's size.
    if (!RectFits(frame))
        return VESK_E_FAIL;
    m_frame = frame;
    return S_OK;
}

HRESULT VeskStxFile::LoadBg(const char* layer, int32_t index, ref_ptr<IGBg>* image, RECT* rect, bool* hasRect)
{
    // Cleared first so that an absent layer, or a layer without "rect", reports false.
    if (hasRect != nullptr)
        *hasRect = false;
    const std::string path = "LayerInfo/" + std::string(layer != nullptr ? layer : "") + "/" + std::to_string(index);
    IGCDBNode* node = m_info.IsValid() ? m_info->GetNode(path.c_str()) : nullptr;
    if (node == nullptr)
        return S_OK;
    if (IGCDBDataString* name = Typed<IGCDBDataString>(node, "filename", CDB_TYPE_STRING)) {
        ref_ptr<IGStream> stream;
        if (!m_archive.IsValid() || FAILED(m_archive->OpenEntry(name->Get(), stream.ReleaseAndGetAddressOf())) ||
            !stream.IsValid())
            return VESK_E_FAIL;
        // Without the image manager nothing is decoded and *image becomes an empty reference.
        IGBgMng* images = VeskIfSingleton<IGBgMng>::Get(INSTID_ImageMng);
        ref_ptr<IGBg> decoded;
        if (images != nullptr) {
            if (!m_path.empty()) {
                // The key joins the file path and the layer name, not the index.
                const std::string key = "[" + m_path + ":" + (layer != nullptr ? layer : "") + "]";
                images->LoadFromStreamCached(stream.Get(), decoded.ReleaseAndGetAddressOf(), key.c_str(), 5);
            } else {
                images->LoadFromStream(stream.Get(), decoded.ReleaseAndGetAddressOf());
            }
        }
        if (image != nullptr)
            *image = decoded;
    }
    // The rect is read whether or not the layer has a "filename", so a layer can give a place
    // without an image.
    if (IGCDBDataLongArray* r = Typed<IGCDBDataLongArray>(node, "rect", CDB_TYPE_LONG_ARRAY)) {
        const RECT read = RectOf(r);
        if (!RectFits(read))
            return VESK_E_FAIL;
        if (rect != nullptr)
            *rect = read;
        if (hasRect != nullptr)
            *hasRect = true;
    }
    return S_OK;
}

std::string VeskStxFile::GetLayerOption(const char* layer)
{
    IGCDBNode* node =
        m_info.IsValid() ? m_info->GetNode(("LayerInfo/" + std::string(layer != nullptr ? layer : "") + "/0").c_str()) : nullptr;
    // A missing tree or layer gives a null node, which Typed turns into null, so the result is "".
    IGCDBDataString* option = Typed<IGCDBDataString>(node, "option", CDB_TYPE_STRING);
    return option != nullptr ? option->Get() : "";
}

HRESULT VeskStxFile::GetData(const char* cloth, int32_t face, StxPicture* out, bool single)
{
    if (!m_info.IsValid() || out == nullptr)
        return VESK_E_FAIL;
    StxPicture picture;
    picture.frame = m_frame;
    // The face number picks a base number, and that number indexes both the cloth lists and the
    // face lists below.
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
    // The body is the first layer of the cloth list; when that layer has no "rect", the base
    // rectangle stays all zero.
    if (FAILED(LoadBg(body->Get(0), 0, &picture.baseImage, &picture.base)))
        return VESK_E_FAIL;
    IGCDBDataStringArray* faces = Typed<IGCDBDataStringArray>(
        m_info.Get(), (Format("StxInfo/base/%d", base) + Format("/face/%d", face)).c_str(), CDB_TYPE_STRING_ARRAY);
    if (faces == nullptr)
        return VESK_E_FAIL;
    const int32_t count = faces->GetCount();
    // Only the first face layer's option is read, and it stands for the whole picture.
    if (count >= 1)
        picture.option = GetLayerOption(faces->Get(0));
    for (int32_t i = 0; i < count; ++i) {
        StxFrame frame;
        bool hasRect = false;
        if (FAILED(LoadBg(faces->Get(i), 0, &frame.image, &frame.rect, &hasRect)))
            return VESK_E_FAIL;
        if (!hasRect) {
            // A face layer without a rectangle sits at the body's corner,
            // the size of its image.
            const SIZE* size = frame.image.IsValid() ? frame.image->GetSize() : nullptr;
            // Example: a body at (100, 0) and a 64x48 face image give the rect {100,0,164,48}.
            const int64_t right = int64_t(picture.base.left) + (size ? size->cx : 0);
            const int64_t bottom = int64_t(picture.base.top) + (size ? size->cy : 0);
            if (!FitsInt32(right) || !FitsInt32(bottom))
                return VESK_E_FAIL;
            frame.rect = RECT{picture.base.left, picture.base.top, int32_t(right), int32_t(bottom)};
        }
        picture.frames.push_back(frame);
    }
    // An empty face list gives the plain body.
    if (picture.frames.size() == 1 || (single && !picture.frames.empty())) {
        const StxFrame& first = picture.frames.front();
        ref_ptr<IGBg> composed;
        if (picture.baseImage.IsValid()) {
            int32_t x = 0, y = 0;
            if (!Difference(first.rect.left, picture.base.left, &x) || !Difference(first.rect.top, picture.base.top, &y))
                return VESK_E_FAIL;
            // The body is copied, not drawn on, so the image LoadBg returned, which may come from
            // the image cache, is left unchanged.
            if (FAILED(CreateInstance(CLSID_VeskBg, &composed)) || !composed.IsValid() ||
                FAILED(composed->CopyFrom(picture.baseImage.Get())))
                return VESK_E_FAIL;
            if (first.image.IsValid())
                composed->Blt(first.image.Get(), x, y, 255, nullptr, nullptr, nullptr, BltNormal);
            picture.baseImage = composed;
        }
        picture.frames.clear();
    } else if (picture.frames.size() > 1) {
        // Sizes are checked for all frames before any picture is made.
        int64_t pixels = 0;
        for (const StxFrame& f : picture.frames) {
            const int64_t w = int64_t(f.rect.right) - f.rect.left, h = int64_t(f.rect.bottom) - f.rect.top;
            // The body is drawn at its offset from the frame.
            if (w < 0 || h < 0 || w > kStxMaxSide || h > kStxMaxSide ||
                !FitsInt32(int64_t(picture.base.left) - f.rect.left) || !FitsInt32(int64_t(picture.base.top) - f.rect.top))
                return VESK_E_FAIL;
            // The pixels of all frames are added up: four 4096x4096 frames reach exactly 2^26 and
            // pass, while a fifth goes over and fails.
            pixels += w * h;
            if (pixels > kStxMaxPixels)
                return VESK_E_FAIL;
        }
        for (StxFrame& f : picture.frames) {
            // Each frame becomes a full picture of its own rectangle, with the body drawn at its
            // offset and the face on top at 0,0. Example: frame {130,40,230,140} with the body at
            // (100,0) gives a 100x100 image with the body drawn at (-30,-40). The checks above
            // keep both sides within kStxMaxSide.
            ref_ptr<IGBg> composed = NewImage(f.rect.right - f.rect.left, f.rect.bottom - f.rect.top, true);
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
