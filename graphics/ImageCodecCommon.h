// Pieces every image codec shares: the object shape (a count and one option
// string), the size limit checked before an image is made, and small option
// helpers (the stream's bytes left come from storage/StreamRead.h).
#pragma once

#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "graphics/IGBgLoader.h"
#include "kernel/IGInterfaceMng.h"
#include "kernel/MarkupTag.h"
#include "kernel/VeskClassGuids.h"
#include "kernel/VeskResult.h"
#include "kernel/ref_ptr.h"
#include "storage/StreamRead.h"

// The largest image any loader makes: 16384 on a side and 2^26 pixels
// (256 MB of pixels). File headers are trusted for nothing beyond it: a
// 100-byte file may claim 65500 x 65500.
inline constexpr int64_t kImageMaxSide = 16384;
inline constexpr int64_t kImageMaxPixels = int64_t(1) << 26;

inline bool ImageSizeAllowed(int64_t width, int64_t height)
{
    return width >= 1 && height >= 1 && width <= kImageMaxSide && height <= kImageMaxSide &&
           width * height <= kImageMaxPixels;
}

// One option string per object; SetOptions is the same for every codec.
template <class Derived, class Interface>
class VeskCodecBase : public VeskCountWord<Derived, Interface> {
public:
    HRESULT SetOptions(std::string options) override
    {
        m_options = std::move(options);
        return S_OK;
    }
    const std::string& Options() const { return m_options; }

protected:
    std::string m_options;
};

// A new VeskBg of the size (its pixels 0), or a pointer without object.
inline ref_ptr<IGBg> CreateCodecImage(int32_t width, int32_t height, bool hasAlpha, int32_t dibSection)
{
    ref_ptr<IGBg> image;
    if (FAILED(CreateInstance(CLSID_VeskBg, &image)) || !image.IsValid())
        return ref_ptr<IGBg>();
    if (FAILED(image->Create(width, height, hasAlpha, dibSection != 0)))
        return ref_ptr<IGBg>();
    return image;
}

// Runs a loader's work from the stream's current place. A picture the
// memory cannot hold is not loaded: the stream goes back to where it was,
// the result is E_OUTOFMEMORY and the program goes on.
template <class Load>
HRESULT LoadWithinMemory(IGStream* stream, Load load)
{
    const uint32_t pos = stream->Tell();
    try {
        return load(pos);
    } catch (const std::bad_alloc&) {
        stream->Seek(pos);
        return E_OUTOFMEMORY;
    }
}

// Hands the image out counted for the caller.
inline void HandOutImage(const ref_ptr<IGBg>& image, IGBg** out)
{
    if (out == nullptr)
        return;
    *out = image.Get();
    if (*out != nullptr)
        (*out)->AddRef();
}

// The last element of the name in a parsed option string, or null: of
// several elements of one name the last one counts.
inline const MarkupTag* LastOptionTag(const std::vector<MarkupTag>& tags, const char* name)
{
    const MarkupTag* found = nullptr;
    for (const MarkupTag& tag : tags)
        if (tag.name == name)
            found = &tag;
    return found;
}

// An attribute's value; an absent element or attribute reads as "".
inline std::string OptionValue(const MarkupTag* tag, const char* attribute)
{
    if (tag == nullptr)
        return std::string();
    const char* value = tag->GetAttr(attribute);
    return value != nullptr ? std::string(value) : std::string();
}
