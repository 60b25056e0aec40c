// VeskImageEffector: shadow, border and fill around an image's shape (see
// IGImageEffector.h).
#pragma once

#include "sprite/IGImageEffector.h"

class VeskImageEffector final : public VeskCountWord<VeskImageEffector, IGImageEffector> {
public:
    HRESULT ApplyEffect(const ImageEffectDesc* desc, IGBg* source, IGBg** out) override;
};
