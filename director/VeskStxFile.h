// VeskStxFile: a character's STX file, an archive holding an "info" tree
// and the layer images from which a stand picture is put together for one
// cloth and one face. The director's stand loading opens one per stand and
// binds it to a VeskStxSprite; the data tool reads it too.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "graphics/IGBg.h"
#include "kernel/ref_ptr.h"
#include "storage/IGArchive.h"
#include "storage/IGCDBNode.h"
#include "storage/IGStream.h"

// One face picture and where it lies in stand space.
struct StxFrame {
    ref_ptr<IGBg> image;
    RECT rect{0, 0, 0, 0};
};

// A composed stand.
struct StxPicture {
    RECT frame{0, 0, 0, 0};
    RECT base{0, 0, 0, 0};
    ref_ptr<IGBg> baseImage;
    std::vector<StxFrame> frames;
    std::string option;
};

// The largest composed picture: 16384 pixels a side and 2^26 pixels in all
// (frames together), checked before anything is allocated.
constexpr int32_t kStxMaxSide = 16384;
constexpr int64_t kStxMaxPixels = int64_t(1) << 26;

class VeskStxFile final : public VeskCountWord<VeskStxFile, IUnknown> {
public:
    VeskStxFile() = default;
    virtual ~VeskStxFile() = default;

    // Opens the path through the stream manager; E_FAIL when nothing opens.
    HRESULT Open(const char* path);
    // Reads the archive and its "info" tree: 0, or the first negative
    // result; E_FAIL (reported) for a tree without "StxInfo", E_FAIL for a
    // frame rectangle whose width or height does not fit int32.
    HRESULT OpenStream(IGStream* stream);
    // Composes the picture of a cloth and a face into out: 0 or E_FAIL (out
    // untouched). single: the first face frame drawn into the body.
    HRESULT GetData(const char* cloth, int32_t face, StxPicture* out, bool single);
    // One layer's image (decoded through the image cache when the file has
    // a path) and its rectangle, with whether the layer has a "rect"; 0 and
    // nothing set for an absent layer. E_FAIL for an entry that cannot be
    // opened or a rectangle whose width or height does not fit int32.
    HRESULT LoadBg(const char* layer, int32_t index, ref_ptr<IGBg>* image, RECT* rect, bool* hasRect = nullptr);
    // The "option" text of the layer, or "".
    std::string GetLayerOption(const char* layer);

    IGCDBNode* GetInfo() { return m_info.Get(); }
    const RECT& GetFrameRect() const { return m_frame; }
    const std::string& GetPath() const { return m_path; }

private:
    ref_ptr<IGArchive> m_archive;
    ref_ptr<IGCDBNode> m_info;
    RECT m_frame{0, 0, 0, 0};
    std::string m_path;
};
