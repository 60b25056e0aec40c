// Multiply tables of the surface drivers.
#include "pixel/AlphaTables.h"

uint8_t AlphaMulTable[65536];
uint8_t AlphaInvMulTable[65536];

void BuildAlphaTables() {
    for (uint32_t i = 0; i < 256; ++i) {
        // Running sums: i added once per row.
        uint32_t mul = 0, inv = i * 255;
        for (uint32_t j = 0; j < 256; ++j) {
            AlphaMulTable[j * 256 + i] = static_cast<uint8_t>(mul / 255);
            AlphaInvMulTable[j * 256 + i] = static_cast<uint8_t>(inv / 255);
            mul += i;
            inv -= i;
        }
    }
}

namespace {
// The tables are also filled before main, so that a driver called before the
// engine's factory registration still reads valid values.
const bool alphaTablesReady = (BuildAlphaTables(), true);
}  // namespace
