// SfCrossFade: the scene transition most screens use. Without a rule map it
// mixes the frozen old picture into the new screen along an easing curve;
// with one, each pixel changes when the falling level passes its rule
// value, with a soft edge `range` values wide. The director's page flow,
// the title and the game screens hand it to the scene fader.
#pragma once

#include <cstdint>

#include "graphics/IGAlphaMap.h"
#include "graphics/IGSceneFader.h"
#include "kernel/ref_ptr.h"

class SfCrossFade final : public VeskCountWord<SfCrossFade, IGFaderPlugin> {
public:
    // A plain cross fade along the easing curve.
    explicit SfCrossFade(int32_t curve);
    // A rule fade over the map (kept counted until Begin). A range of 0 is
    // taken as 1 (a hard edge). offset null: no offset.
    SfCrossFade(IGAlphaMap* rule, uint8_t range, bool invert, const POINT* offset, int32_t curve);
    // The same with the rule map made from a picture's luminance.
    SfCrossFade(IGBg* rulePicture, uint8_t range, bool invert, const POINT* offset, int32_t curve);

    int32_t GetCaps() override { return 0xE001; }
    HRESULT Begin(int32_t ms, IGBg* oldPicture) override;
    HRESULT BeginEx(int32_t, IGBg*, IGBg*) override { return S_OK; }
    HRESULT Update(int32_t total, int32_t elapsed, IGBg* newPicture) override;
    HRESULT End() override;
    HRESULT Draw(IGBg* target, const RECT* clip, IGBg* newPicture) override;
    HRESULT DrawPlain(IGBg* target, const RECT* clip, IGBg* newPicture);
    HRESULT DrawRule(IGBg* target, const RECT* clip, IGBg* newPicture);

    // For tests: the last level (255 old, 0 new) and the weight of the old
    // picture per rule value (0..0x7F80).
    uint8_t GetLevel() const { return m_level; }
    int32_t GetCurve() const { return m_curve; }
    const uint16_t* GetWeightTable() const { return m_table; }
    IGAlphaMap* GetWorkingMap() { return m_map.Get(); }

private:
    void SetRule(IGAlphaMap* rule, uint8_t range, bool invert, const POINT* offset);
    void BuildTable();

    int32_t m_curve;
    uint8_t m_level = 0;
    ref_ptr<IGBg> m_old;
    ref_ptr<IGAlphaMap> m_map;
    ref_ptr<IGAlphaMap> m_source;
    int32_t m_offsetX = 0;
    int32_t m_offsetY = 0;
    uint16_t m_table[256] = {};
    uint8_t m_range = 1;
    bool m_invert = false;
};
