// The director's page text rules over outside bytes: the input is cut into
// a page flag, an overlay text, a page text, a voice list, a cg postfix, a
// stand path and a layer name, and each goes through its rule.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "director/PageText.h"

namespace {
// The pieces are separated by 0x01 bytes (missing ones are empty).
std::vector<std::string> Pieces(const uint8_t* data, size_t size)
{
    std::vector<std::string> out(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0x01 && out.size() < 7)
            out.emplace_back();
        else
            out.back().push_back(char(data[i]));
    }
    out.resize(7);
    return out;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096)
        return 0;
    const std::vector<std::string> p = Pieces(data, size);
    const PageFlow flow = ReadPageFlowFrom("readonly", 0, p[0].c_str(), true);
    if (flow.skipLimit > 6 || flow.skippable > 1 || flow.clickWait > 1)
        __builtin_trap();
    const OverlayFields overlay = ParseOverlayText(p[1]);
    (void)overlay;
    for (int32_t speed : {-9, 0, 5})
        (void)AutoPlayTime(p[2], speed);
    size_t total = 0;
    for (const std::string& name : SplitVoiceNames(p[3]))
        total += name.size();
    if (total > p[3].size())
        __builtin_trap();
    (void)InsertPostfix(p[2], p[4]);
    const std::string large = LargeStandPath(p[5]);
    if (large.size() != p[5].size() + 2)
        __builtin_trap();
    // The layer-name rule of the director's registry.
    int32_t slot = 0;
    const bool stand = IsStandLayerName(p[6].c_str(), &slot);
    if (stand != (p[6].size() >= 2 && p[6][0] == 's' && p[6][1] == 't'))
        __builtin_trap();
    return 0;
}
