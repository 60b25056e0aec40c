/*
 * Init makes an image without alpha at the given size, builds a dirty-cell grid over the image's
 * rect, and keeps both. ClearRect fills an area of that image with the back colour.
 */
#include "graphics/VeskDrawTarget2D.h"

#include "graphics/IGBg.h"
#include "kernel/IGInterfaceMng.h"
#include "kernel/VeskClassGuids.h"

VeskDrawTarget2D::VeskDrawTarget2D() : m_rects(new VeskMultiRects()) {}

VeskDrawTarget2D::~VeskDrawTarget2D()
{
    m_image.Release();
    m_rects.Release();
}

HRESULT VeskDrawTarget2D::Init(const SIZE* size)
{
    if (size == nullptr)
        return VESK_E_FAIL;
    m_size = *size;
    ref_ptr<IGBg> image;
    HRESULT hr = CreateInstance(CLSID_VeskBg, &image);
    // A success code that still leaves no image counts as failure.
    if (FAILED(hr) || !image.IsValid())
        return FAILED(hr) ? hr : VESK_E_FAIL;
    hr = image->Create(size->cx, size->cy, false, true);
    if (FAILED(hr))
        return hr;
    m_image = image;
    const SIZE cells = {16, 32};
    m_rects->Init(m_image->GetRect(), &cells);
    return S_OK;
}

HRESULT VeskDrawTarget2D::ClearRect(const RECT* rect)
{
    // The top byte is the opacity. At opacity 0, or before Init has made an image, nothing is
    // drawn and the call still succeeds.
    const uint32_t opacity = m_backColor >> 24;
    if (opacity == 0 || !m_image.IsValid())
        return S_OK;
    // The low byte and the third byte trade places for the fill, so 0xFF112233 fills with 0x332211
    // at opacity 255.
    const uint32_t red = m_backColor & 0xFF;
    const uint32_t green = (m_backColor >> 8) & 0xFF;
    const uint32_t blue = (m_backColor >> 16) & 0xFF;
    return m_image->FillRect((red << 16) | (green << 8) | blue, opacity, rect, nullptr, BltNormal);
}

IGBg* VeskDrawTarget2D::GetImage()
{
    return m_image.Get();
}
