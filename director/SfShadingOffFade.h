// SfShadingOffFade: a scene transition through blur. Kind 0 blurs the old
// picture away over the new one, kind 1 sharpens the new picture in over
// the old one, kind 2 does both. All blurring is done once, before the fade
// draws: what needs only the old picture in its first frame (Begin), the
// rest when it sees both pictures (BeginEx); each frame only draws whole
// pictures.
#pragma once

#include <cstdint>
#include <vector>

#include "director/ShadingOffBlur.h"
#include "graphics/IGSceneFader.h"
#include "kernel/ref_ptr.h"

class SfShadingOffFade final : public VeskCountWord<SfShadingOffFade, IGFaderPlugin> {
public:
    SfShadingOffFade(int32_t kind, bool flush);
    ~SfShadingOffFade() override;

    int32_t GetCaps() override { return 0x3001; }
    HRESULT Begin(int32_t ms, IGBg* oldPicture) override;
    HRESULT BeginEx(int32_t ms, IGBg* oldPicture, IGBg* newPicture) override;
    HRESULT Update(int32_t total, int32_t elapsed, IGBg* newPicture) override;
    HRESULT End() override;
    HRESULT Draw(IGBg* target, const RECT* clip, IGBg* newPicture) override;

    // For tests.
    size_t GetChainSize() const { return m_chain.size(); }
    IGBg* GetChain(size_t i) { return m_chain[i].Get(); }
    int32_t GetIndex() const { return m_index; }
    uint8_t GetFraction() const { return m_fraction; }
    uint8_t GetAlpha() const { return m_alpha; }
    bool GetFlush() const { return m_flush; }

    // One blur pass over a picture padded by 5 on the left and top and 6 on
    // the right and bottom: the border is refilled from the picture's edge,
    // then each picture pixel becomes the 11 x 11 sum x 541 >> 16.
    static void BlurPass(IGBg* padded);
    // A padded copy of the picture (null on failure).
    static ref_ptr<IGBg> MakePadded(IGBg* picture);

private:
    // A chain under way: the rounds done, the working picture, the
    // pictures made so far.
    struct ChainWork {
        int32_t rounds = 0;
        ref_ptr<IGBg> working;
        std::vector<ref_ptr<IGBg>> chain;
    };

    static void Blur(ShadingOffBlur* blur, IGBg* padded);
    void StartChain(IGBg* picture, ChainWork* work);
    void RunRounds(ChainWork* work, int32_t untilRound);
    static void DropChain(ChainWork* work);
    void MakeChain(IGBg* picture, std::vector<ref_ptr<IGBg>>* chain);
    void BlurOld(IGBg* oldPicture, std::vector<ref_ptr<IGBg>>* steps);
    void DropEarly();

    ref_ptr<IGBg> m_old;
    std::vector<ref_ptr<IGBg>> m_chain;
    // Begun at Begin from m_earlyOld: kind 0's chain, kind 2's old steps
    // (in its pictures).
    ChainWork m_early;
    ref_ptr<IGBg> m_earlyOld;
    ShadingOffBlur m_blur;
    bool m_flush;
    int32_t m_kind;
    int32_t m_index = 0;
    uint8_t m_fraction = 0;
    uint8_t m_alpha = 0;
};
