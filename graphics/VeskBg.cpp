// VeskBg storage: the pixel store and its row table, flags, tag, named
// buffers and the "info" node.
#include "graphics/VeskBg.h"
#include "graphics/ImageFactoryRows.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <iterator>
#include <mutex>

#include "graphics/VeskDisplayDx9.h"
#include "kernel/IGInterfaceMng.h"
#include "kernel/VeskBuffer.h"
#include "kernel/VeskClassGuids.h"
#include "kernel/VeskEngineFactoryTable.h"
#include "kernel/VeskFactory.h"
#include "pixel/AlphaTables.h"
#include "pixel/PixelKernels.h"

// GCC says an address-sanitizer build by __SANITIZE_ADDRESS__, clang (the
// fuzz harnesses) only through __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define VESK_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VESK_ADDRESS_SANITIZER 1
#endif
#endif
#ifndef VESK_ADDRESS_SANITIZER
#define VESK_ADDRESS_SANITIZER 0
#endif

namespace {

constexpr HRESULT kBadSize = static_cast<HRESULT>(0x80010001u);

// A new buffer holding a copy of size bytes, counted once for the caller.
HRESULT CopyToNewBuffer(const void* data, uint32_t size, IGBuffer** out) {
    ref_ptr<IGBuffer> buffer = CreateBuffer();
    if (!buffer.IsValid()) return VESK_E_FAIL;
    buffer->SetSize(size);
    if (size > 0) std::memcpy(buffer->GetData(), data, size);
    return buffer.CopyTo(out);
}

// Pixel stores of images that went, kept for new images of the same size.
// The engine makes and drops screen-sized images all the time (captures for
// fades, transitions' working pictures, save thumbnails), and memory the
// system hands out afresh can be slow to touch the first time: on some
// machines slower than decoding a picture into it. Only larger stores are
// kept, the newest first, 32 MB at most. A sanitizer build keeps none, so
// that a store used after its image went is still caught.
class SpareStores {
public:
    std::unique_ptr<uint8_t[]> Take(size_t bytes) {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto it = m_stores.rbegin(); it != m_stores.rend(); ++it) {
            if (it->bytes != bytes) continue;
            std::unique_ptr<uint8_t[]> block = std::move(it->block);
            m_kept -= bytes;
            m_stores.erase(std::next(it).base());
            return block;
        }
        return std::unique_ptr<uint8_t[]>(new uint8_t[bytes]);
    }

    void Keep(std::unique_ptr<uint8_t[]> block, size_t bytes) {
#if VESK_ADDRESS_SANITIZER
        return;
#endif
        if (!block || bytes < kSmallest || bytes > kMostKept) return;
        std::lock_guard<std::mutex> lock(m_mutex);
        while (!m_stores.empty() && m_kept + bytes > kMostKept) {
            m_kept -= m_stores.front().bytes;
            m_stores.pop_front();
        }
        m_stores.push_back(Store{bytes, std::move(block)});
        m_kept += bytes;
    }

private:
    static constexpr size_t kSmallest = 64 * 1024;
    static constexpr size_t kMostKept = size_t{32} << 20;
    struct Store {
        size_t bytes;
        std::unique_ptr<uint8_t[]> block;
    };
    std::mutex m_mutex;
    std::deque<Store> m_stores;  // oldest first
    size_t m_kept = 0;
};

// Never destroyed: images may still go after the static objects have.
SpareStores& Spares() {
    static SpareStores* spares = new SpareStores();
    return *spares;
}

}  // namespace

// The file's own flag ends with it.
#undef VESK_ADDRESS_SANITIZER

VeskBg::VeskBg() {
    // The first image of the process sets up the pixel pipeline.
    InitPixelKernels();
}

VeskBg::~VeskBg() { Free(); }

HRESULT VeskBg::Create(int32_t width, int32_t height, bool hasAlpha, bool useDIB) {
    Free();
    m_hasAlpha = hasAlpha ? 1 : 0;
    m_useDIB = useDIB ? 1 : 0;
    // The pitch is a 32-bit byte count: wider images are refused like empty ones.
    if (width < 1 || height < 1 || width > 0x1FFFFFFF) return kBadSize;
    // The store is plain memory in every case; the port draws the frame from
    // the pixels themselves.
    const size_t bytes = size_t(width) * size_t(height) * 4;
    m_blockBytes = bytes + 7;
    m_block = Spares().Take(m_blockBytes);
    m_pixels = reinterpret_cast<uint32_t*>((reinterpret_cast<uintptr_t>(m_block.get()) + 7) & ~uintptr_t{7});
    m_rect = RECT{0, 0, width, height};
    m_size = SIZE{width, height};
    m_pitch = width * 4;
    m_rows.resize(size_t(height));
    for (int32_t i = 0; i < height; ++i) m_rows[size_t(i)] = m_pixels + size_t(i) * size_t(width);
    return Fill(0, nullptr);
}

HRESULT VeskBg::Resize(int32_t width, int32_t height) {
    if (width == m_rect.right && height == m_rect.bottom) return S_OK;
    return Create(width, height, m_hasAlpha != 0, m_useDIB != 0);
}

HRESULT VeskBg::SetAlpha(bool hasAlpha) {
    const size_t count = size_t(m_size.cx) * size_t(m_size.cy);
    if (m_pixels && m_hasAlpha && !hasAlpha)
        for (size_t i = 0; i < count; ++i) m_pixels[i] &= 0x00FFFFFFu;
    else if (m_pixels && !m_hasAlpha && hasAlpha)
        for (size_t i = 0; i < count; ++i) m_pixels[i] |= 0xFF000000u;
    m_hasAlpha = hasAlpha ? 1 : 0;
    return S_OK;
}

HRESULT VeskBg::Fill(uint32_t colour, const RECT* rect) {
    if (!m_pixels) return VESK_E_FAIL;
    if (!rect) {
        std::fill(m_pixels, m_pixels + size_t(m_size.cx) * size_t(m_size.cy), colour);
        return S_OK;
    }
    // Cut to the image: callers pass rectangles inside it, but nothing is
    // written outside whatever they pass.
    RECT r;
    if (!IntersectRects(&r, rect, &m_rect)) return S_OK;
    for (int32_t y = r.top; y < r.bottom; ++y) std::fill(m_rows[size_t(y)] + r.left, m_rows[size_t(y)] + r.right, colour);
    return S_OK;
}

HRESULT VeskBg::CopyFrom(IGBg* source) {
    if (!source || source == this) return S_OK;
    int32_t w = 0, h = 0;
    source->GetSize(&w, &h);
    if (w != m_rect.right || h != m_rect.bottom) Create(w, h, false, false);
    if (m_pixels && source->GetBits())
        std::memcpy(m_pixels, source->GetBits(), size_t(m_size.cx) * size_t(m_size.cy) * 4);
    m_hasAlpha = source->HasAlpha() ? 1 : 0;
    return S_OK;
}

void VeskBg::Free() {
    Spares().Keep(std::move(m_block), m_blockBytes);
    m_blockBytes = 0;
    m_pixels = nullptr;
    m_rows.clear();
    m_rect = RECT{0, 0, 0, 0};
    m_size = SIZE{0, 0};
    m_pitch = 0;
}

HRESULT VeskBg::GetSize(int32_t* width, int32_t* height) {
    if (width) *width = m_pixels ? m_rect.right : 0;
    if (height) *height = m_pixels ? m_rect.bottom : 0;
    return S_OK;
}

HRESULT VeskBg::GetNamedBufferAt(int32_t index, IGBuffer** name, IGBuffer** data) {
    if (index < 0 || size_t(index) >= m_named.size() || !name || !data) return VESK_E_FAIL;
    auto it = m_named.begin();
    std::advance(it, index);
    ref_ptr<IGBuffer> nameBuffer;
    if (FAILED(CopyToNewBuffer(it->first.c_str(), uint32_t(it->first.size() + 1), nameBuffer.ReleaseAndGetAddressOf())))
        return VESK_E_FAIL;
    IGBuffer* stored = it->second.Get();
    IGBuffer* copy = nullptr;
    if (FAILED(CopyToNewBuffer(stored ? stored->GetData() : nullptr, stored ? stored->GetSize() : 0, &copy)))
        return VESK_E_FAIL;
    *data = copy;
    return nameBuffer.CopyTo(name);
}

HRESULT VeskBg::GetNamedBuffer(const char* name, IGBuffer** out) {
    if (!name || !out) return VESK_E_FAIL;
    auto it = m_named.find(name);
    if (it == m_named.end()) return VESK_E_FAIL;
    IGBuffer* stored = it->second.Get();
    // An entry set without data reads as an empty buffer.
    return CopyToNewBuffer(stored ? stored->GetData() : nullptr, stored ? stored->GetSize() : 0, out);
}

HRESULT VeskBg::SetNamedBuffer(const char* name, IGBuffer* buffer) {
    if (!name) return VESK_E_FAIL;
    if (std::strcmp(name, "info") == 0) {
        CreateInstance(CLSID_VeskCDBNode, &m_info);
        if (m_info.IsValid() && buffer) m_info->LoadFromBuffer(buffer);
    }
    m_named[name] = ref_ptr<IGBuffer>(buffer);
    return S_OK;
}

HRESULT VeskBg::ClearNamedBuffers() {
    m_named.clear();
    return S_OK;
}

HRESULT VeskBg::GetNamedBufferCount(int32_t* out) {
    if (out) *out = int32_t(m_named.size());
    return S_OK;
}

void AddGraphicsFactoryRows() {
    static const EngineFactoryRow rows[] = {
        {kRowVeskBg, &CLSID_VeskBg, &MakeEngineFactory<VeskFactory<VeskBg>>, nullptr},
        {kRowBuildAlphaTables, nullptr, nullptr, &BuildAlphaTables},
    };
    AddEngineFactoryRows(rows, sizeof rows / sizeof rows[0]);
    AddDisplayFactoryRows();
    AddImageFactoryRows();
}
