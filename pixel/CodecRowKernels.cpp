// The block-filtered row decoder, the entropy decoders, delta-plane rows,
// the LZSS ring decoder, and the installation of the codec rows.
#include "pixel/CodecRowKernels.h"

#include <cstring>

#include "pixel/BlendTables.h"
#include "pixel/PixelKernels.h"

namespace {

// ---- per-byte helpers (the reference) ----------------------------------------

uint8_t Byte(uint32_t v, int i) { return uint8_t(v >> (8 * i)); }

// Reverses a colour transform on the B, G and R bytes of a residual, chosen by t in 0..15, while
// alpha passes through. Each step adds one channel into another modulo 256. Order matters because
// later steps read channels already restored: in case 4, g adds the new b, not the stored one. Any
// t outside 1..15 returns r unchanged.
uint32_t UndoTransform(uint32_t r, int t)
{
    uint8_t b = Byte(r, 0), g = Byte(r, 1), rr = Byte(r, 2);
    const uint8_t a = Byte(r, 3);
    switch (t) {
    case 1: b += g; rr += g; break;
    case 2: g += b; rr += g; break;
    case 3: g += rr; b += g; break;
    case 4: b += rr; g += b; rr += g; break;
    case 5: b += rr; g += b; break;
    case 6: b += g; break;
    case 7: g += b; break;
    case 8: rr += g; break;
    case 9: rr += b; g += rr; b += g; break;
    case 10: b += rr; g += rr; break;
    case 11: g += b; rr += b; break;
    case 12: rr += b; g += rr; break;
    case 13: b += g; rr += b; g += rr; break;
    case 14: g += rr; b += g; rr += b; break;
    // Both adds use 2 * b cut to a byte, so b = 200 adds 144 (400 mod 256).
    case 15: g += uint8_t(2 * b); rr += uint8_t(2 * b); break;
    default: break;
    }
    return b | (uint32_t(g) << 8) | (uint32_t(rr) << 16) | (uint32_t(a) << 24);
}

// Per-byte rounded-up average worked in int, so 255 + 255 + 1 = 511 cannot wrap before the shift;
// AverageUp must match it.
uint32_t AverageReference(uint32_t l, uint32_t u)
{
    uint32_t out = 0;
    for (int i = 0; i < 4; ++i)
        out |= uint32_t((Byte(l, i) + Byte(u, i) + 1) >> 1) << (8 * i);
    return out;
}

// Per-byte sum modulo 256 with no carry between bytes; AddBytes must match it.
uint32_t AddBytesReference(uint32_t a, uint32_t b)
{
    uint32_t out = 0;
    for (int i = 0; i < 4; ++i)
        out |= uint32_t(uint8_t(Byte(a, i) + Byte(b, i))) << (8 * i);
    return out;
}

// ---- whole-word forms: the same results without per-byte branches ----------

constexpr uint32_t kHigh = 0x80808080u;

// One byte traced: 0xFF + 0x01 adds 0x7F + 0x01 = 0x80 in the low bits, then XORs in the top bits'
// sum 0x80, giving 0x00, and no carry reaches the next byte.
uint32_t AddBytes(uint32_t a, uint32_t b)
{
    // Add the low seven bits of every byte, then the top bits without carry.
    return ((a & ~kHigh) + (b & ~kHigh)) ^ ((a ^ b) & kHigh);
}

// Per-byte difference modulo 256. Setting each top bit of a and clearing it in b keeps each byte's
// subtraction at 0x80 − 0x7F or more, so no borrow crosses bytes; the XOR then restores the true
// top bit. Example: 0x00 − 0x01 is 0x80 − 0x01 = 0x7F, XOR 0x80 = 0xFF.
uint32_t SubBytes(uint32_t a, uint32_t b)
{
    return ((a | kHigh) - (b & ~kHigh)) ^ ((a ^ ~b) & kHigh);
}

// Rounds up: (a + b + 1) >> 1 per byte.
uint32_t AverageUp(uint32_t a, uint32_t b)
{
    // Since a + b = (a | b) + (a & b), the rounded-up mean is (a | b) − ((a ^ b) >> 1). The mask
    // drops the bit each byte's shift pulls down from the byte above. Example: 3 and 4 give 7 − 3
    // = 4.
    return (a | b) - (((a ^ b) >> 1) & ~kHigh);
}

// 0xFF in every byte where a > b (unsigned).
uint32_t GreaterMask(uint32_t a, uint32_t b)
{
    uint32_t m = 0;
    for (int i = 0; i < 4; ++i)
        m |= (uint32_t(-int32_t(Byte(a, i) > Byte(b, i))) & 0xFFu) << (8 * i);
    return m;
}

// Bits set in mask come from a, the rest from b; with byte masks this picks whole bytes.
uint32_t Select(uint32_t mask, uint32_t a, uint32_t b) { return (a & mask) | (b & ~mask); }

// Whole-word form of MedianEdgePredict: hi and lo are the per-byte max and min of u and l. When lo
// < c < hi, u + l − c lies between lo and hi, so the modulo-256 AddBytes and SubBytes give the
// exact value; in the other cases mid is worked out but not chosen.
uint32_t MedianEdgeWord(uint32_t u, uint32_t l, uint32_t c)
{
    const uint32_t uGreater = GreaterMask(u, l);
    const uint32_t hi = Select(uGreater, u, l);
    const uint32_t lo = Select(uGreater, l, u);
    const uint32_t cAtLeastHi = ~GreaterMask(hi, c);
    const uint32_t cAtMostLo = ~GreaterMask(c, lo);
    const uint32_t mid = SubBytes(AddBytes(u, l), c);
    // The outer Select wins, matching the reference's test of c ≥ hi before c ≤ lo; both can hold
    // only when hi equals lo, and then both choose the same byte.
    return Select(cAtLeastHi, lo, Select(cAtMostLo, hi, mid));
}

// Both DecodeBlocks forms undo transforms through the same byte routine, so they agree on this
// step.
uint32_t UndoTransformWord(uint32_t r, int t) { return UndoTransform(r, t); }

// Rebuilds one row from 8-pixel blocks. Each pixel is a prediction from its left, up and
// upper-left neighbours plus a transformed residual, and it becomes the next pixel's left. kWords
// picks the whole-word helpers or the per-byte references. wholeBlocks makes every block 8 pixels,
// so current and previous must then hold 8 * blockLimit pixels.
template <bool kWords>
void DecodeBlocks(const uint32_t* previous, uint32_t* current, int32_t width, int32_t startBlock,
                  int32_t blockLimit, const uint8_t* filters, int32_t blockStride, const uint32_t* residuals,
                  uint32_t initial, int32_t oddSkip, int32_t direction, bool wholeBlocks)
{
    // Block 0 takes initial for both left neighbours. A later start block reads the pixel before
    // it from both rows, so that pixel of current must already be decoded.
    uint32_t left = initial, upperLeft = initial;
    if (startBlock > 0) {
        left = current[8 * startBlock - 1];
        upperLeft = previous[8 * startBlock - 1];
    }
    for (int32_t k = startBlock; k < blockLimit; ++k) {
        // Example with width 20: blocks 0 and 1 take 8 pixels and block 2 takes 4. Block 3 gets −4
        // and ends the row.
        int32_t n = wholeBlocks ? 8 : width - 8 * k;
        if (n > 8)
            n = 8;
        if (n <= 0)
            return;
        // Blocks' residuals start blockStride words apart. Odd blocks start a further oddSkip * n
        // words in, n being that block's pixel count. The product is widened to 64 bits before the
        // pointer add.
        const uint32_t* base = residuals + int64_t(k) * blockStride + ((k & 1) ? int64_t(oddSkip) * n : 0);
        // Bit 0 picks the predictor (1 average, 0 median edge), and bits 1 to 4 pick the transform
        // 0..15. A filter above 31 ends the row and leaves the rest of it untouched.
        const uint8_t f = filters[k];
        if (f > 31)
            return;
        for (int32_t i = 0; i < n; ++i) {
            const int32_t x = 8 * k + i;
            const uint32_t up = previous[x];
            // An odd direction reads the block's residuals forward, an even one from the block's
            // end backward.
            const uint32_t r = UndoTransformWord((direction & 1) ? base[i] : base[n - 1 - i], f >> 1);
            uint32_t p, pixel;
            if (kWords) {
                p = (f & 1) ? AverageUp(left, up) : MedianEdgeWord(up, left, upperLeft);
                pixel = AddBytes(p, r);
            } else {
                p = (f & 1) ? AverageReference(left, up) : MedianEdgePredict(up, left, upperLeft);
                pixel = AddBytesReference(p, r);
            }
            current[x] = pixel;
            left = pixel;
            // The next pixel's upper-left is this pixel's up, as both slide one step right.
            upperLeft = up;
        }
    }
}

// ---- entropy decoding ------------------------------------------------------

constexpr int kMaxGammaZeros = 24;
// Rows of RiceParameterTable, each of four entries indexed by the countdown r; a context sum
// reaching this ends the decode.
constexpr int32_t kContextRows = 1024;

// Little-endian load of the four bytes holding the bit position, shifted so the next unread bit is
// bit 0. Only 25 to 32 of its bits come from the stream, and the top ones are zero fill.
uint32_t Window(const uint8_t* s, uint64_t bit)
{
    const uint8_t* p = s + (bit >> 3);
    return (p[0] | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24)) >> (bit & 7);
}

// Reads n bits at *bit, least significant first, and advances. Any nonzero n loads eight bytes,
// hence the rule that the stream extend eight bytes past its end; n = 0 returns without touching
// the stream.
uint32_t ReadBits(const uint8_t* s, uint64_t* bit, int n)
{
    if (n == 0)
        return 0;
    const uint8_t* p = s + (*bit >> 3);
    uint64_t w = 0;
    for (int i = 0; i < 8; ++i)
        w |= uint64_t(p[i]) << (8 * i);
    const uint32_t v = uint32_t((w >> (*bit & 7)) & ((uint64_t(1) << n) - 1));
    *bit += uint64_t(n);
    return v;
}

// Zeros before the next one bit, the one bit consumed; false for a prefix
// of more than 24 zeros (or a window without a one bit).
template <bool kScan>
bool GammaZeros(const uint8_t* s, uint64_t* bit, int* zeros)
{
    // The scan form counts trailing zeros of one window in one step; a zero window has no one bit
    // in reach and fails.
    if (kScan) {
        const uint32_t w = Window(s, *bit);
        if (w == 0)
            return false;
        const int z = __builtin_ctz(w);
        if (z > kMaxGammaZeros)
            return false;
        *zeros = z;
        *bit += uint64_t(z + 1);
        return true;
    }
    // The table form takes 12 bits at a time. Each all-zero chunk adds 12 zeros, so 24 zeros pass
    // after two chunks and a third empty chunk fails.
    int z = 0;
    for (;;) {
        const uint32_t v = Window(s, *bit) & 0xFFF;
        if (v == 0) {
            z += 12;
            *bit += 12;
            if (z > kMaxGammaZeros)
                return false;
            continue;
        }
        // The code uses t as the lowest set bit's position counted from one: it adds t − 1 zeros
        // and consumes t bits. Example: chunk 0b100 gives t = 3, two zeros and three bits.
        const int t = LowestSetBitTable[v];
        z += t - 1;
        *bit += uint64_t(t);
        if (z > kMaxGammaZeros)
            return false;
        *zeros = z;
        return true;
    }
}

// Decodes alternating runs: zero runs, and literal runs of nonzero signed values, each run length
// gamma-coded. kScan picks the trailing-zero-count paths, kPlane writes every fourth element of
// dst, and kSkipZeros leaves zero-run positions unwritten.
template <bool kScan, bool kPlane, bool kSkipZeros, class Out>
int32_t RiceDecode(Out* dst, int32_t count, const uint8_t* s)
{
    if (count <= 0)
        return 0;
    uint64_t bit = 0;
    // Bit 0 of the stream says whether the first run is literal. Runs then alternate, so no run
    // carries its own type bit.
    bool literal = (s[0] & 1) != 0;
    bit = 1;
    int32_t n = 0, r = 3;
    int32_t written = 0;
    while (written < count) {
        int z = 0;
        if (!GammaZeros<kScan>(s, &bit, &z))
            return written;
        // Length is 2^z plus z further bits, so it is at least 1 and the loop always advances.
        // Example: z = 2 and bits 3 give 4 + 3 = 7.
        const uint32_t length = (uint32_t(1) << z) + ReadBits(s, &bit, z);
        // A run past the row's end is damage: nothing of it is written.
        if (length > uint32_t(count - written))
            return written;
        if (!literal) {
            // With kSkipZeros these positions keep whatever dst held.
            if (!kSkipZeros)
                for (uint32_t i = 0; i < length; ++i)
                    dst[size_t(written + int32_t(i)) * (kPlane ? 4 : 1)] = 0;
            written += int32_t(length);
        } else {
            for (uint32_t i = 0; i < length; ++i) {
                if (n >= kContextRows)
                    return written;
                // n is a decaying sum of magnitudes and r counts down 3..0 within each group of
                // four values; together they index the table's four-entry rows to give the Rice
                // parameter k.
                const int k = RiceParameterTable[n * 4 + r];
                uint32_t q;
                const uint32_t w = Window(s, bit);
                // An all-zero window holds no unary end bit in reach, so the quotient comes from
                // the escape byte; the bit offset within the current byte is dropped.
                if (w == 0) {
                    // Escape: the quotient is the byte four bytes ahead, and
                    // the remainder starts at the byte after it.
                    const uint64_t byte = bit >> 3;
                    q = s[byte + 4];
                    bit = (byte + 5) * 8;
                } else {
                    // The quotient is the number of zeros before the next one bit, which is then
                    // consumed; w is nonzero here, so the loop form ends.
                    const int zeros = kScan ? __builtin_ctz(w) : [&] {
                        int c = 0;
                        uint32_t v = w;
                        while (!(v & 1)) {
                            v >>= 1;
                            ++c;
                        }
                        return c;
                    }();
                    q = uint32_t(zeros);
                    bit += uint64_t(zeros + 1);
                }
                const uint32_t u = (q << k) + ReadBits(s, &bit, k);
                // Signed map with no zero: u = 0, 1, 2, 3 give −1, +1, −2, +2. Only the low byte
                // is stored, so −1 is written as 255.
                const int32_t value = (u & 1) ? int32_t(u >> 1) + 1 : -int32_t(u >> 1) - 1;
                dst[size_t(written) * (kPlane ? 4 : 1)] = static_cast<Out>(uint8_t(value));
                ++written;
                // The context grows by each value's magnitude minus one and halves after every
                // fourth value; for example, n = 10 becomes 5 when r wraps back to 3.
                n += int32_t(u >> 1);
                if (--r < 0) {
                    n >>= 1;
                    r = 3;
                }
            }
        }
        literal = !literal;
    }
    // Equals count when the whole row decoded; anything smaller marks where the row was cut short.
    return written;
}

// Rebuilds pixels from separate byte planes of deltas over a reference row. Each channel keeps a
// running sum across the row, and green's delta is also added into the blue and red sums. Example:
// green deltas 1, 1 and blue deltas 2, 0 give green sums 1, 2 and blue sums 3, 4. Without kAlpha
// the alpha plane is not read and alpha is 255.
template <bool kAlpha>
void DeltaPlanes(uint32_t* dst, const uint32_t* ref, const DeltaPlanesRecord* p, int32_t count)
{
    uint8_t sg = 0, sb = 0, sr = 0, sa = 0;
    for (int32_t i = 0; i < count; ++i) {
        sg = uint8_t(sg + p->green[i]);
        sb = uint8_t(sb + p->blue[i] + p->green[i]);
        sr = uint8_t(sr + p->red[i] + p->green[i]);
        const uint32_t rf = ref[i];
        const uint8_t b = uint8_t(Byte(rf, 0) + sb), g = uint8_t(Byte(rf, 1) + sg), r = uint8_t(Byte(rf, 2) + sr);
        uint8_t a = 255;
        if (kAlpha) {
            sa = uint8_t(sa + p->alpha[i]);
            a = uint8_t(Byte(rf, 3) + sa);
        }
        dst[i] = b | (uint32_t(g) << 8) | (uint32_t(r) << 16) | (uint32_t(a) << 24);
    }
}

// Four pixels a step: the running sums of a group come from packed byte
// prefix sums of its deltas.
template <bool kAlpha>
void DeltaPlanesGrouped(uint32_t* dst, const uint32_t* ref, const DeltaPlanesRecord* p, int32_t count)
{
    // The sums are kept packed as b, g, r, a bytes and advanced with AddBytes; without kAlpha the
    // alpha byte stays 0.
    uint32_t sums = kAlpha ? 0 : 0;  // b, g, r, a running sums packed
    int32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        for (int j = 0; j < 4; ++j) {
            const uint8_t g = p->green[i + j];
            // One pixel's packed delta, with green already folded into blue and red as DeltaPlanes
            // does.
            const uint32_t d = uint8_t(p->blue[i + j] + g) | (uint32_t(g) << 8) |
                               (uint32_t(uint8_t(p->red[i + j] + g)) << 16) |
                               (kAlpha ? uint32_t(p->alpha[i + j]) << 24 : 0);
            sums = AddBytes(sums, d);
            uint32_t px = AddBytes(ref[i + j], sums);
            // Forcing alpha to 255 matches the reference's XRGB output.
            if (!kAlpha)
                px |= 0xFF000000u;
            dst[i + j] = px;
        }
    }
    // Handles a count that is not a multiple of four; count 10 leaves two pixels here after two
    // groups.
    if (i < count) {
        // The rest, from the sums so far.
        for (; i < count; ++i) {
            const uint8_t g = p->green[i];
            const uint32_t d = uint8_t(p->blue[i] + g) | (uint32_t(g) << 8) |
                               (uint32_t(uint8_t(p->red[i] + g)) << 16) | (kAlpha ? uint32_t(p->alpha[i]) << 24 : 0);
            sums = AddBytes(sums, d);
            uint32_t px = AddBytes(ref[i], sums);
            if (!kAlpha)
                px |= 0xFF000000u;
            dst[i] = px;
        }
    }
}

} // namespace

// Per byte, a c at or above both neighbours picks the smaller, a c at or below both picks the
// larger, and otherwise the result is u + l − c. Example: u = 100, l = 50, c = 120 gives 50, and c
// = 70 gives 80.
uint32_t MedianEdgePredict(uint32_t up, uint32_t left, uint32_t upperLeft)
{
    uint32_t out = 0;
    for (int i = 0; i < 4; ++i) {
        const int u = Byte(up, i), l = Byte(left, i), c = Byte(upperLeft, i);
        const int hi = u > l ? u : l, lo = u > l ? l : u;
        const int p = c >= hi ? lo : c <= lo ? hi : u + l - c;
        out |= uint32_t(uint8_t(p)) << (8 * i);
    }
    return out;
}

void DecodeFilteredRowFromReference(const uint32_t* previous, uint32_t* current, int32_t width, int32_t startBlock,
                                    int32_t blockLimit, const uint8_t* filters, int32_t blockStride,
                                    const uint32_t* residuals, uint32_t initial, int32_t oddSkip, int32_t direction)
{
    DecodeBlocks<false>(previous, current, width, startBlock, blockLimit, filters, blockStride, residuals, initial,
                        oddSkip, direction, false);
}

// Differs from DecodeFilteredRowFromReference only in kWords, so the two can be compared pixel for
// pixel.
void DecodeFilteredRowFrom(const uint32_t* previous, uint32_t* current, int32_t width, int32_t startBlock,
                           int32_t blockLimit, const uint8_t* filters, int32_t blockStride,
                           const uint32_t* residuals, uint32_t initial, int32_t oddSkip, int32_t direction)
{
    DecodeBlocks<true>(previous, current, width, startBlock, blockLimit, filters, blockStride, residuals, initial,
                       oddSkip, direction, false);
}

// Starts at block 0 and dispatches through the decodeFilteredRowFrom entry of
// BlendFunctionTable.codec, so it runs whichever routine that entry holds.
void DecodeFilteredRow(const uint32_t* previous, uint32_t* current, int32_t width, int32_t blockLimit,
                       const uint8_t* filters, int32_t blockStride, const uint32_t* residuals, uint32_t initial,
                       int32_t oddSkip, int32_t direction)
{
    BlendFunctionTable.codec.decodeFilteredRowFrom(previous, current, width, 0, blockLimit, filters, blockStride,
                                                   residuals, initial, oddSkip, direction);
}

// Unlike the forms above, it never cuts the last block at width, so width sets no block size here.
void DecodeFilteredRowSSE(const uint32_t* previous, uint32_t* current, int32_t width, int32_t blockLimit,
                          const uint8_t* filters, int32_t blockStride, const uint32_t* residuals, uint32_t initial,
                          int32_t oddSkip, int32_t direction)
{
    DecodeBlocks<true>(previous, current, width, 0, blockLimit, filters, blockStride, residuals, initial, oddSkip,
                       direction, true);
}

// Each value fills a whole uint32_t, a literal's low byte zero-extended.
int32_t RiceRunDecodeRow(uint32_t* dst, int32_t count, const uint8_t* stream)
{
    return RiceDecode<false, false, false>(dst, count, stream);
}

int32_t RiceRunDecodePlane(uint8_t* dst, int32_t count, const uint8_t* stream)
{
    return RiceDecode<false, true, false>(dst, count, stream);
}

int32_t RiceRunDecodeRowScan(uint32_t* dst, int32_t count, const uint8_t* stream)
{
    return RiceDecode<true, false, false>(dst, count, stream);
}

// Unlike RiceRunDecodePlane, this form skips zero runs, so dst must already hold zeros there for
// the same output.
int32_t RiceRunDecodePlaneScan(uint8_t* dst, int32_t count, const uint8_t* stream)
{
    return RiceDecode<true, true, true>(dst, count, stream);
}

int32_t RiceRunDecodeRowScanPrefetch(uint32_t* dst, int32_t count, const uint8_t* stream)
{
    // The prefetch is only a cache hint; the output equals RiceRunDecodeRowScan's.
    __builtin_prefetch(stream + 32);
    return RiceDecode<true, false, false>(dst, count, stream);
}

int32_t RiceRunDecodePlaneScanPrefetch(uint8_t* dst, int32_t count, const uint8_t* stream)
{
    __builtin_prefetch(stream + 32);
    return RiceDecode<true, true, true>(dst, count, stream);
}

void DeltaPlanesToXRGBRow(uint32_t* dst, const uint32_t* reference, const DeltaPlanesRecord* planes, int32_t count)
{
    DeltaPlanes<false>(dst, reference, planes, count);
}

void DeltaPlanesToARGBRow(uint32_t* dst, const uint32_t* reference, const DeltaPlanesRecord* planes, int32_t count)
{
    DeltaPlanes<true>(dst, reference, planes, count);
}

void DeltaPlanesToXRGBRowMMX(uint32_t* dst, const uint32_t* reference, const DeltaPlanesRecord* planes,
                             int32_t count)
{
    DeltaPlanesGrouped<false>(dst, reference, planes, count);
}

void DeltaPlanesToARGBRowMMX(uint32_t* dst, const uint32_t* reference, const DeltaPlanesRecord* planes,
                             int32_t count)
{
    DeltaPlanesGrouped<true>(dst, reference, planes, count);
}

// Decodes LZSS into dst and mirrors each output byte into a 4096-byte ring at position, so later
// matches, in this call or the next, can copy earlier output. Flag bits are read least significant
// first: 0 marks a literal byte, 1 a two-byte match.
int32_t LzssRingDecode(uint8_t* dst, uint32_t capacity, const uint8_t* src, uint32_t srcCount, uint8_t* ring,
                       int32_t position)
{
    uint32_t in = 0, out = 0;
    position &= 4095;
    while (in < srcCount && out < capacity) {
        const uint8_t flags = src[in++];
        for (int item = 0; item < 8 && in < srcCount && out < capacity; ++item) {
            if (!((flags >> item) & 1)) {
                const uint8_t c = src[in++];
                dst[out++] = c;
                ring[position] = c;
                position = (position + 1) & 4095;
                continue;
            }
            // A match cut off by the end of the source is not decoded.
            if (in + 2 > srcCount)
                return position;
            const uint8_t b0 = src[in], b1 = src[in + 1];
            in += 2;
            // The offset is an absolute ring index, not a distance back. Example: bytes 0x34, 0x52
            // give offset 0x234 and length 5 + 3 = 8.
            int32_t offset = b0 + ((b1 & 0x0F) << 8);
            uint32_t length = uint32_t(b1 >> 4) + 3;
            // Nibble 15 takes a third byte, so lengths run 3..17 in two bytes and 18..273 with the
            // extra byte.
            if ((b1 >> 4) == 15) {
                if (in >= srcCount)
                    return position;
                length = 18 + src[in++];
            }
            // When offset trails position closely, the copy reads bytes this match has just
            // written, so a short offset repeats a pattern. Reaching capacity stops mid-match, and
            // the rest of the match is not carried into the next call.
            for (uint32_t i = 0; i < length && out < capacity; ++i) {
                const uint8_t c = ring[offset];
                offset = (offset + 1) & 4095;
                dst[out++] = c;
                ring[position] = c;
                position = (position + 1) & 4095;
            }
        }
    }
    // Only the ring position comes back; the amount of source consumed is not returned.
    return position;
}

// Same stream format and output as LzssRingDecode, walked with pointers.
int32_t LzssRingDecodeFast(uint8_t* dst, uint32_t capacity, const uint8_t* src, uint32_t srcCount, uint8_t* ring,
                           int32_t position)
{
    // The same walk with the flag byte shifted down and a literal fast path.
    const uint8_t* s = src;
    const uint8_t* end = src + srcCount;
    uint8_t* o = dst;
    uint8_t* oEnd = dst + capacity;
    uint32_t pos = uint32_t(position) & 4095;
    while (s < end && o < oEnd) {
        // The 0x100 bit is a sentinel: after eight shifts flags is 1 and the group ends. Example:
        // 0x05 becomes 0x105, and the inner loop stops after its eighth item.
        uint32_t flags = *s++ | 0x100u;
        while (flags != 1 && s < end && o < oEnd) {
            if (!(flags & 1)) {
                const uint8_t c = *s++;
                *o++ = c;
                ring[pos] = c;
                pos = (pos + 1) & 4095;
            } else {
                if (end - s < 2)
                    return int32_t(pos);
                uint32_t offset = s[0] | ((uint32_t(s[1]) & 0x0F) << 8);
                uint32_t length = (uint32_t(s[1]) >> 4) + 3;
                const bool extended = (s[1] >> 4) == 15;
                s += 2;
                if (extended) {
                    if (s >= end)
                        return int32_t(pos);
                    length = 18u + *s++;
                }
                // Clamping the length here lets the copy loop skip a per-byte capacity test.
                if (uint32_t(oEnd - o) < length)
                    length = uint32_t(oEnd - o);
                while (length--) {
                    const uint8_t c = ring[offset];
                    offset = (offset + 1) & 4095;
                    *o++ = c;
                    ring[pos] = c;
                    pos = (pos + 1) & 4095;
                }
            }
            flags >>= 1;
        }
    }
    return int32_t(pos);
}
