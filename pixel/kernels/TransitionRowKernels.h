// Transition row kernels: two whole images (A outgoing, B incoming) mixed
// into a destination row, by one level for the whole row (cross-fade) or by
// a level per pixel looked up from a ramp by the byte of a rule image. The
// ramp builders sit in the kernel table beside the rows; a caller builds
// the ramp for a rule row through the builder entry that matches it.
//
// One ramp record serves both ramp formats: 256 signed 32-bit slots. The
// 32-bit builder stores the level of B (0..255), the other builder the
// weight of A in units of 1/32768 (128 * (255 - level), 0..32640); the
// rows of each format read their own meaning, and no row reads past the
// record whichever builder filled it.
#pragma once

#include <cstdint>

struct RuleRamp {
    int32_t value[256];
};

using CrossFadeRowFn = void (*)(uint32_t* d, const uint32_t* a, const uint32_t* b, int32_t n, int32_t t);
using RuleFadeRowFn = void (*)(uint32_t* d, const uint32_t* a, const uint32_t* b, const uint8_t* rule, const RuleRamp* ramp,
                               int32_t n);
using RuleFadeRowBandedFn = void (*)(uint32_t* d, const uint32_t* a, const uint32_t* b, const uint8_t* rule,
                                     const RuleRamp* ramp, int32_t n, int32_t high, int32_t low);
using BuildRuleRampFn = void (*)(RuleRamp* ramp, int32_t p, int32_t w);

struct TransitionRowEntries {
    CrossFadeRowFn crossFadeRowXRGB, crossFadeRowLinear, crossFadeRowARGB;
    RuleFadeRowFn ruleFadeRowXRGB;
    RuleFadeRowBandedFn ruleFadeRowXRGBBanded;
    RuleFadeRowFn ruleFadeRowARGB;
    RuleFadeRowBandedFn ruleFadeRowARGBOverBanded;
    RuleFadeRowFn ruleFadeRowLinear;
    RuleFadeRowBandedFn ruleFadeRowLinearBanded;
    // The ramp builders: the first matches ruleFadeRowXRGB and its banded
    // form (16-bit weights once the vector rows are installed), the other
    // two the straight-alpha and linear rule rows.
    BuildRuleRampFn buildRuleRampXRGB, buildRuleRamp, buildRuleRampForward;
};

void InstallPortableTransitionRows(TransitionRowEntries& t);
void SelectTransitionRows(TransitionRowEntries& t, uint32_t features);

void CrossFadeRowXRGB(uint32_t* d, const uint32_t* a, const uint32_t* b, int32_t n, int32_t t);
void CrossFadeRowLinear(uint32_t* d, const uint32_t* a, const uint32_t* b, int32_t n, int32_t t);
void CrossFadeRowARGB(uint32_t* d, const uint32_t* a, const uint32_t* b, int32_t n, int32_t t);
void RuleFadeRowXRGB(uint32_t* d, const uint32_t* a, const uint32_t* b, const uint8_t* rule, const RuleRamp* ramp, int32_t n);
void RuleFadeRowXRGBBanded(uint32_t* d, const uint32_t* a, const uint32_t* b, const uint8_t* rule, const RuleRamp* ramp,
                           int32_t n, int32_t high, int32_t low);
void RuleFadeRowARGB(uint32_t* d, const uint32_t* a, const uint32_t* b, const uint8_t* rule, const RuleRamp* ramp, int32_t n);
void RuleFadeRowARGBOverBanded(uint32_t* d, const uint32_t* a, const uint32_t* b, const uint8_t* rule, const RuleRamp* ramp,
                               int32_t n, int32_t high, int32_t low);
void RuleFadeRowLinear(uint32_t* d, const uint32_t* a, const uint32_t* b, const uint8_t* rule, const RuleRamp* ramp, int32_t n);
void RuleFadeRowLinearBanded(uint32_t* d, const uint32_t* a, const uint32_t* b, const uint8_t* rule, const RuleRamp* ramp,
                             int32_t n, int32_t high, int32_t low);
void BuildRuleRamp(RuleRamp* ramp, int32_t p, int32_t w);
void BuildRuleRampTable(RuleRamp* ramp, int32_t p, int32_t w);

// Twins with results of their own (they read the weights of A that
// BuildRuleRampTable stores).
void CrossFadeRowMMX(uint32_t* d, const uint32_t* a, const uint32_t* b, int32_t n, int32_t t);
void RuleFadeRowMMX(uint32_t* d, const uint32_t* a, const uint32_t* b, const uint8_t* rule, const RuleRamp* ramp, int32_t n);
void RuleFadeRowBandedMMX(uint32_t* d, const uint32_t* a, const uint32_t* b, const uint8_t* rule, const RuleRamp* ramp,
                          int32_t n, int32_t high, int32_t low);
// RuleFadeRowMMX with one weight of A for every pixel (a ramp holding u
// wherever the rule points): the same words, without a rule row.
void RuleFadeRowMMXUniform(uint32_t* d, const uint32_t* a, const uint32_t* b, int32_t u, int32_t n);
// The same two rows one pixel at a time; the rows above run four pixels at a
// time (SSE2) where the build has it and give the same words.
void CrossFadeRowMMXPlain(uint32_t* d, const uint32_t* a, const uint32_t* b, int32_t n, int32_t t);
void RuleFadeRowMMXPlain(uint32_t* d, const uint32_t* a, const uint32_t* b, const uint8_t* rule, const RuleRamp* ramp,
                         int32_t n);
