/*
 * Shows one STX stand. SetFile binds an opened file and takes its frame as the sprite's place and
 * size. STX_SetStand composes a cloth and a face into m_picture and puts the body on a child
 * sprite. Update runs each frame and, for pictures with several face frames, shows the frame the
 * blink table picks on a second child above the body.
 */
#include "director/VeskStxSprite.h"

#include "director/DirectorSeams.h"
#include "kernel/VeskClassGuids.h"
#include "kernel/VeskCreators.h"
#include "platform/CrtRand.h"

VeskStxSprite::VeskStxSprite() = default;

HRESULT VeskStxSprite::SetFile(VeskStxFile* file)
{
    if (file == nullptr || file->GetInfo() == nullptr)
        return VESK_E_FAIL;
    // The size in 64 bits: a frame the file could not open with is refused.
    const RECT& r = file->GetFrameRect();
    const int64_t width = int64_t(r.right) - r.left, height = int64_t(r.bottom) - r.top;
    if (width < INT32_MIN || width > INT32_MAX || height < INT32_MIN || height > INT32_MAX)
        return VESK_E_FAIL;
    // m_recompose is set so the next STX_SetStand composes even for the face the sprite already
    // has.
    m_file = ref_ptr<VeskStxFile>(file);
    SetPosition(r.left, r.top, 0);
    SetSize(int32_t(width), int32_t(height));
    m_recompose = true;
    return S_OK;
}

HRESULT VeskStxSprite::STX_SetStand(const char* cloth, int32_t face, int32_t, uint32_t tint)
{
    if (face == m_face && !m_recompose)
        return S_OK;
    m_face = face;
    if (m_file.IsValid())
        m_file->GetData(cloth, face, &m_picture, false);
    // Example: tint 0xFF000080 fills the colour image with 0xFF0000 and overlays it at opacity
    // 0x80.
    if (tint != 0 && m_picture.baseImage.IsValid()) {
        const SIZE size = *m_picture.baseImage->GetSize();
        ref_ptr<IGBg> colour;
        if (SUCCEEDED(CreateInstance(CLSID_VeskBg, &colour)) && colour.IsValid() &&
            SUCCEEDED(colour->Create(size.cx, size.cy, true, false))) {
            colour->FillRect(tint >> 8, 255, nullptr, nullptr, 0);
            // The body may be the image cache's own picture: tint a copy.
            ref_ptr<IGBg> body;
            if (SUCCEEDED(CreateInstance(CLSID_VeskBg, &body)) && body.IsValid() &&
                SUCCEEDED(body->CopyFrom(m_picture.baseImage.Get()))) {
                body->Blt(colour.Get(), 0, 0, tint & 0xFF, nullptr, nullptr, nullptr, BltOverlay);
                m_picture.baseImage = body;
            }
            // Frames are tinted in place, since GetData made them as new images of their own,
            // unlike the body.
            for (StxFrame& f : m_picture.frames)
                if (f.image.IsValid())
                    f.image->Blt(colour.Get(), 0, 0, tint & 0xFF, nullptr, nullptr, nullptr, BltOverlay);
        }
    }
    // The body sprite is rebuilt at each composition and added at child order 0, below the face
    // frame at 1.
    if (m_base.IsValid())
        m_base->Detach();
    m_base = CreateSpriteBg();
    if (m_base.IsValid()) {
        m_base->SetBg(m_picture.baseImage.Get());
        m_base->SetPosition(m_picture.base.left, m_picture.base.top, 0);
        AddChild(m_base.Get(), 0);
    }
    m_clock.Set(0, 0);
    if (m_picture.option == "eye") {
        // One rand call at a time, in table order.
        m_blink.clear();
        const auto add = [this](int32_t frame, int32_t ms) { m_blink.emplace_back(frame, ms); };
        // Each entry is a frame index and how long it shows, and the closing (0, 0) ends the
        // period. The period is 800 fixed ms plus four random waits, 13800 to 22796 ms in all.
        add(0, 2000 + CrtRand() % 3000);
        add(1, 50);
        add(2, 120);
        add(0, 5000 + CrtRand() % 2000);
        add(2, 120);
        add(1, 50);
        add(2, 120);
        add(0, 2000 + CrtRand() % 2000);
        add(1, 50);
        add(2, 120);
        add(0, 4000 + CrtRand() % 2000);
        add(1, 50);
        add(2, 120);
        add(0, 0);
        m_period = 0;
        for (const auto& entry : m_blink) {
            if (entry.second == 0)
                break;
            m_period += entry.second;
        }
    }
    return S_OK;
}

int32_t VeskStxSprite::BlinkFrameAt(int32_t ms) const
{
    if (m_blink.empty() || m_period <= 0)
        return 0;
    // Example: with a first wait of 3000 ms, 3020 leaves 20 after the first entry, which is under
    // the next entry's 50, so frame 1 is shown. A negative ms wraps into the period.
    int32_t r = ms % m_period;
    if (r < 0)
        r += m_period;
    for (const auto& entry : m_blink) {
        if (r < entry.second)
            return entry.first;
        r -= entry.second;
    }
    return m_blink.back().first;
}

void VeskStxSprite::Update()
{
    // With fewer than two frames the body image already holds the whole picture, so the face
    // sprite is removed.
    if (m_picture.frames.size() < 2) {
        if (m_frame.IsValid()) {
            m_frame->Detach();
            m_frame.Release();
        }
        return;
    }
    if (!m_frame.IsValid()) {
        m_frame = CreateSpriteBg();
        if (!m_frame.IsValid())
            return;
        AddChild(m_frame.Get(), 1);
    }
    const int32_t index = m_blink.empty() ? 0 : BlinkFrameAt(m_clock.Get());
    // The modulo keeps the table's index within the frames, e.g. index 2 with two frames shows
    // frame 0.
    const StxFrame& f = m_picture.frames[size_t(index) % m_picture.frames.size()];
    m_frame->SetBg(f.image.Get());
    m_frame->SetPosition(f.rect.left, f.rect.top, 0);
}

void InstallStxMakers(DirectorSeams& seams)
{
    // Returns false when the file does not open or the sprite refuses it; out is filled only on
    // success.
    seams.openStx = [](const char* path, ref_ptr<VeskSprite>* out) {
        ref_ptr<VeskStxFile> file(new VeskStxFile());
        if (FAILED(file->Open(path)))
            return false;
        ref_ptr<VeskStxSprite> sprite(new VeskStxSprite());
        if (FAILED(sprite->SetFile(file.Get())))
            return false;
        if (out != nullptr)
            *out = ref_ptr<VeskSprite>(sprite);
        return true;
    };
    seams.setStxStand = [](VeskSprite* stand, const char* cloth, int32_t face, int32_t arg) {
        // Sprites not made from STX files are left as they are, and no tint is applied on this
        // path.
        if (auto* stx = dynamic_cast<VeskStxSprite*>(stand))
            stx->STX_SetStand(cloth, face, arg, 0);
    };
}
