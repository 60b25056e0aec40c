#include "director/SfShadingOffFade.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "director/ShadingOffBlur.h"
#include "director/VeskPCount.h"
#include "kernel/VeskClassGuids.h"
#include "kernel/VeskCreators.h"
#include "kernel/VeskEasing.h"

namespace {

constexpr double kPi = 3.141592;
constexpr int32_t kLead = 5;   // padding on the left and top
constexpr int32_t kTrail = 6;  // padding on the right and bottom
constexpr int32_t kPad = kLead + kTrail;

uint32_t* Row(IGBg* image, int32_t y)
{
    return reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(image->GetBits()) + int64_t(y) * image->GetPitch());
}

ref_ptr<IGBg> NewPicture(int32_t width, int32_t height)
{
    ref_ptr<IGBg> image;
    // Working pictures have no alpha, like the screen.
    if (FAILED(CreateInstance(CLSID_VeskBg, &image)) || !image.IsValid() ||
        FAILED(image->Create(width, height, false, false)) || image->GetBits() == nullptr)
        return ref_ptr<IGBg>();
    return image;
}

ref_ptr<IGBg> CopyOf(IGBg* picture)
{
    ref_ptr<IGBg> copy;
    if (picture == nullptr || FAILED(CreateInstance(CLSID_VeskBg, &copy)) || !copy.IsValid() ||
        FAILED(copy->CopyFrom(picture)))
        return ref_ptr<IGBg>();
    return copy;
}

// Both pictures of the same size with the same bytes (or the same picture).
bool SamePixels(IGBg* a, IGBg* b)
{
    if (a == b)
        return a != nullptr;
    if (a == nullptr || b == nullptr || a->GetBits() == nullptr || b->GetBits() == nullptr)
        return false;
    const SIZE sa = *a->GetSize(), sb = *b->GetSize();
    if (sa.cx != sb.cx || sa.cy != sb.cy)
        return false;
    for (int32_t y = 0; y < sa.cy; ++y)
        if (std::memcmp(Row(a, y), Row(b, y), size_t(sa.cx) * 4) != 0)
            return false;
    return true;
}

} // namespace

SfShadingOffFade::SfShadingOffFade(int32_t kind, bool flush) : m_flush(flush), m_kind(kind) {}

SfShadingOffFade::~SfShadingOffFade() = default;

ref_ptr<IGBg> SfShadingOffFade::MakePadded(IGBg* picture)
{
    if (picture == nullptr || picture->GetBits() == nullptr)
        return ref_ptr<IGBg>();
    const SIZE size = *picture->GetSize();
    if (size.cx <= 0 || size.cy <= 0)
        return ref_ptr<IGBg>();
    ref_ptr<IGBg> padded = NewPicture(size.cx + kPad, size.cy + kPad);
    if (!padded.IsValid())
        return padded;
    for (int32_t y = 0; y < size.cy; ++y)
        std::memcpy(Row(padded.Get(), y + kLead) + kLead, Row(picture, y), size_t(size.cx) * 4);
    return padded;
}

void SfShadingOffFade::BlurPass(IGBg* padded)
{
    ShadingOffBlur blur;
    Blur(&blur, padded);
}

void SfShadingOffFade::Blur(ShadingOffBlur* blur, IGBg* padded)
{
    if (padded == nullptr || padded->GetBits() == nullptr)
        return;
    blur->Pass(padded->GetBits(), padded->GetPitch(), padded->GetSize()->cx, padded->GetSize()->cy);
}

// The chain of a picture: the padded picture after 3, 11 and 19 passes,
// made in six rounds of 1, 2, 4, 4, 4 and 4 passes. A chain can be made a
// few rounds at a time; the working picture itself becomes the last one.
void SfShadingOffFade::StartChain(IGBg* picture, ChainWork* work)
{
    DropChain(work);
    work->working = MakePadded(picture);
}

void SfShadingOffFade::RunRounds(ChainWork* work, int32_t untilRound)
{
    static const int32_t kPasses[6] = {1, 2, 4, 4, 4, 4};
    for (; work->working.IsValid() && work->rounds < untilRound && work->rounds < 6; ++work->rounds) {
        for (int32_t i = 0; i < kPasses[work->rounds]; ++i)
            Blur(&m_blur, work->working.Get());
        if (work->rounds == 5) {
            work->chain.push_back(work->working);
            work->working.Release();
        } else if (work->rounds % 2 == 1) {
            ref_ptr<IGBg> copy = CopyOf(work->working.Get());
            if (copy.IsValid())
                work->chain.push_back(copy);
        }
    }
}

void SfShadingOffFade::DropChain(ChainWork* work)
{
    work->chain.clear();
    work->working.Release();
    work->rounds = 0;
}

void SfShadingOffFade::MakeChain(IGBg* picture, std::vector<ref_ptr<IGBg>>* chain)
{
    ChainWork work;
    StartChain(picture, &work);
    RunRounds(&work, 6);
    chain->swap(work.chain);
}

// Kind 2's pictures of the old screen: padded and blurred 1, then 2 more,
// then 6 more passes, a picture after each step (the working one last).
// Empty when a picture cannot be made.
void SfShadingOffFade::BlurOld(IGBg* oldPicture, std::vector<ref_ptr<IGBg>>* steps)
{
    steps->clear();
    ref_ptr<IGBg> blurred = MakePadded(oldPicture);
    if (!blurred.IsValid())
        return;
    static const int32_t kSteps[3] = {1, 2, 6};
    for (int32_t e = 0; e < 3; ++e) {
        for (int32_t i = 0; i < kSteps[e]; ++i)
            Blur(&m_blur, blurred.Get());
        ref_ptr<IGBg> step = e == 2 ? blurred : CopyOf(blurred.Get());
        if (!step.IsValid()) {
            steps->clear();
            return;
        }
        steps->push_back(step);
    }
}

HRESULT SfShadingOffFade::Begin(int32_t, IGBg* oldPicture)
{
    // What needs only the old picture is begun now, in the fade's first
    // frame: kind 0's chain up to its second picture, kind 2's old steps.
    // BeginEx, two frames later, goes on from there when it is given the
    // same picture, and starts again otherwise.
    DropEarly();
    if (m_kind == 0) {
        StartChain(oldPicture, &m_early);
        RunRounds(&m_early, 4);
    } else if (m_kind == 2) {
        BlurOld(oldPicture, &m_early.chain);
    }
    if (m_early.working.IsValid() || !m_early.chain.empty())
        m_earlyOld = ref_ptr<IGBg>(oldPicture);
    return S_OK;
}

void SfShadingOffFade::DropEarly()
{
    DropChain(&m_early);
    m_earlyOld.Release();
}

HRESULT SfShadingOffFade::BeginEx(int32_t, IGBg* oldPicture, IGBg* newPicture)
{
    m_old = ref_ptr<IGBg>(oldPicture);
    m_chain.clear();
    VeskPCount count("バッファ作成");
    if (m_earlyOld.IsValid() && !SamePixels(m_earlyOld.Get(), oldPicture))
        DropEarly();
    m_earlyOld.Release();
    if (m_kind == 0) {
        if (m_early.working.IsValid() || !m_early.chain.empty()) {
            RunRounds(&m_early, 6);
            m_chain.swap(m_early.chain);
            DropChain(&m_early);
        } else {
            MakeChain(oldPicture, &m_chain);
        }
    } else if (m_kind == 1) {
        MakeChain(newPicture, &m_chain);
    } else if (m_kind == 2) {
        // The old picture after 1, 3 and 9 passes, with the new picture's
        // chain after 19, 11 and 3 passes drawn over it at 63, 127 and 191.
        // The new picture is blurred once, and each of its steps drawn
        // over its old picture when it is reached.
        std::vector<ref_ptr<IGBg>> early;
        early.swap(m_early.chain);
        if (early.empty())
            BlurOld(oldPicture, &early);
        ref_ptr<IGBg> sharp = MakePadded(newPicture);
        if (early.size() != 3 || !sharp.IsValid()) {
            early.clear();
            sharp.Release();
            return S_OK;
        }
        static const int32_t kPasses[6] = {1, 2, 4, 4, 4, 4};
        for (int32_t round = 0; round < 6; ++round) {
            for (int32_t i = 0; i < kPasses[round]; ++i)
                Blur(&m_blur, sharp.Get());
            if (round % 2 == 1) {
                const int32_t e = 2 - round / 2;
                early[size_t(e)]->Blt(sharp.Get(), 0, 0, uint32_t((e + 1) * 255 / 4), nullptr, nullptr, nullptr,
                                      BltNormal);
            }
        }
        m_chain.swap(early);
        sharp.Release();
    }
    return S_OK;
}

HRESULT SfShadingOffFade::Update(int32_t total, int32_t elapsed, IGBg*)
{
    const uint32_t span = uint32_t(total < 0 ? 0 : total);
    const uint32_t d = m_kind == 2 ? span / 4 : span / 3;
    const double t = total > 0 ? double(elapsed) / double(total) : 1.0;
    if (elapsed >= total)
        m_alpha = 255;
    else if (elapsed < 0)
        m_alpha = 0;
    else if (m_kind == 0)
        m_alpha = uint8_t(int32_t(255.0 * (1.0 + std::cos(kPi - t * kPi)) / 2.0));
    else
        m_alpha = uint8_t(int32_t(255.0 * (1.0 - (1.0 - t) * (1.0 - t))));
    if (d == 0) {
        // Too short to step through the chain: finished, the new picture
        // shown whole.
        m_index = m_kind == 2 ? 4 : 3;
        m_fraction = 0;
        m_alpha = 255;
        return S_OK;
    }
    const int32_t curve = m_kind == 0 ? 3 : m_kind == 1 ? 1 : 4;
    const uint32_t e = EaseUInt(curve, span, elapsed, 0, span);
    m_index = int32_t(e / d);
    m_fraction = uint8_t(uint64_t(e % d) * 255 / d);
    return S_OK;
}

HRESULT SfShadingOffFade::End()
{
    m_old.Release();
    m_chain.clear();
    DropEarly();
    return S_OK;
}

HRESULT SfShadingOffFade::Draw(IGBg* target, const RECT*, IGBg* newPicture)
{
    if (target == nullptr)
        return S_OK;
    const auto draw = [target](IGBg* picture, uint32_t opacity, int32_t at) {
        if (picture != nullptr)
            target->Blt(picture, at, at, opacity, nullptr, nullptr, nullptr, BltNormal);
    };
    const int32_t n = int32_t(m_chain.size());
    const auto chain = [this, n](int32_t i) { return i >= 0 && i < n ? m_chain[size_t(i)].Get() : nullptr; };
    const uint32_t fraction = m_fraction;
    if (m_kind == 0) {
        if (m_index == 0) {
            draw(m_old.Get(), 255, 0);
            draw(chain(0), fraction, -kLead);
        } else if (m_index == 1 || m_index == 2) {
            draw(chain(m_index - 1), 255, -kLead);
            draw(chain(m_index), fraction, -kLead);
        }
        draw(newPicture, m_alpha, 0);
    } else if (m_kind == 1) {
        if (m_index < n - 1) {
            draw(chain(n - 1 - m_index), 255, -kLead);
            draw(chain(n - 2 - m_index), fraction, -kLead);
        } else if (m_index == n - 1) {
            draw(chain(0), 255, -kLead);
            draw(newPicture, fraction, 0);
        } else {
            draw(newPicture, 255, 0);
        }
        draw(m_old.Get(), 255 - m_alpha, 0);
    } else if (m_kind == 2) {
        if (m_index == 0) {
            draw(m_old.Get(), 255, 0);
            draw(chain(0), fraction, -kLead);
        } else if (m_index >= 1 && m_index <= n - 1) {
            draw(chain(m_index - 1), 255, -kLead);
            draw(chain(m_index), fraction, -kLead);
        } else if (m_index == n) {
            draw(chain(n - 1), 255, -kLead);
            draw(newPicture, fraction, 0);
        } else {
            draw(newPicture, 255, 0);
        }
    }
    return S_OK;
}
