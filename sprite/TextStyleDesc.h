// TextStyleDesc: what a run of text is drawn with: the body and ruby font
// sets of the font maker, a fixed pitch and the gap below each line. The
// game's text styles and the text sprites' attributes hold it by value.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "kernel/VeskGUID.h"
#include "kernel/VeskInstanceGuids.h"

struct TextStyleDesc {
    int32_t fixedPitch = 0;  // 0: proportional
    int32_t lineGap = 10;    // pixels added below each line
    GUID bodySet = GUID_DefaultTextFontSet;
    GUID rubySet = GUID_DefaultRubyFontSet;
    std::string faceName = "ＭＳ Ｐ明朝";
    std::string secondFaceName = "ＭＳ Ｐ明朝";

    // The numbers and the two font sets; the faces are not compared.
    bool Equals(const TextStyleDesc& other) const
    {
        return fixedPitch == other.fixedPitch && lineGap == other.lineGap &&
               std::memcmp(&bodySet, &other.bodySet, sizeof(GUID)) == 0 &&
               std::memcmp(&rubySet, &other.rubySet, sizeof(GUID)) == 0;
    }
};
