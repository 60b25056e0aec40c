// The codec rows of the kernel table: each installed variant against its
// scalar reference over seeded random inputs, the worked values of the
// formats, and damaged entropy streams stopped without writing past the
// row. Streams are built by a small encoder here, written from the format's
// description (gamma run lengths, Rice literals, the escape form).
#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <vector>

#include "pixel/BlendTables.h"
#include "pixel/CodecRowKernels.h"
#include "pixel/PixelKernels.h"

namespace {

// Each test here reads kernel entries that InitPixelKernels fills in, and SetUpTestSuite runs it
// once before the first test of the suite.
class CodecRows : public ::testing::Test {
protected:
    static void SetUpTestSuite() { InitPixelKernels(); }
};

// ---- a bit writer for the entropy format ------------------------------------

class BitWriter {
public:
    // Bits are packed least significant first within each byte, and a zero byte is appended
    // whenever m_bit reaches a byte boundary, so m_bytes.back() always holds the current bit;
    // writing 1, 0, 1 from the start gives the byte 0x05.
    void Bit(int b)
    {
        if (m_bit % 8 == 0)
            m_bytes.push_back(0);
        if (b)
            m_bytes.back() |= uint8_t(1 << (m_bit % 8));
        ++m_bit;
    }
    // Writes the n low bits of v, lowest first; n of 0 writes nothing, which Literal relies on
    // when k is 0.
    void Bits(uint32_t v, int n)
    {
        for (int i = 0; i < n; ++i)
            Bit((v >> i) & 1);
    }
    // The loop leaves z as floor(log2(length)); then come z zeros, a one, and length minus 2^z in
    // z bits. For length 5, z is 2, giving 0, 0, 1 and then 1 in two bits. A length of 0 writes
    // the same single one bit as length 1, so callers pass lengths of at least 1.
    void Gamma(uint32_t length)
    {
        int z = 0;
        while ((uint32_t(2) << z) <= length)
            ++z;
        for (int i = 0; i < z; ++i)
            Bit(0);
        Bit(1);
        Bits(length - (uint32_t(1) << z), z);
    }
    // A literal with the decoder's context rule; the escape form when asked
    // or when the quotient would not fit the window.
    void Literal(int value, int32_t* n, int32_t* r, bool escape = false)
    {
        // Positive values map to odd codes and negative ones to even codes: +1 gives 1, -1 gives
        // 0, +2 gives 3, -2 gives 2. A value of 0 has no code here, which is why RandomRow never
        // produces one.
        const uint32_t u = value > 0 ? uint32_t(2 * (value - 1) + 1) : uint32_t(2 * (-value - 1));
        // k comes from the running context: n is a sum of past codes and r counts down 3, 2, 1, 0
        // within each group of four literals.
        const int k = RiceParameterTable[*n * 4 + *r];
        // The quotient is sent in unary (q zeros then a one) and the remainder as k plain bits.
        const uint32_t q = u >> k;
        const uint64_t byte = m_bit / 8;
        // windowBits is what is left of the 32-bit window that starts at the current byte; at
        // m_bit 13 the window starts at byte 1 and has 27 bits left.
        const uint64_t windowBits = 32 - m_bit % 8;
        // The escape fills the rest of the window with zeros, so no one bit ends the unary
        // quotient, and then sends q in 8 bits; only quotients below 256 survive that form.
        // Otherwise q is below windowBits, so the terminating one still falls inside the window.
        if (escape || q >= windowBits) {
            while (m_bit < (byte + 4) * 8)
                Bit(0);
            Bits(q, 8);
        } else {
            for (uint32_t i = 0; i < q; ++i)
                Bit(0);
            Bit(1);
        }
        // The mask keeps the k low bits of u; with k 0 it is 0 and Bits writes nothing.
        Bits(u & ((1u << k) - 1), k);
        *n += int32_t(u >> 1);
        if (--*r < 0) {
            *n >>= 1;
            *r = 3;
        }
    }
    // Returns a padded copy, so the writer's own bytes stay unpadded; the trailing zero bytes
    // contain no one bit for the decoder to find.
    std::vector<uint8_t> Bytes() const
    {
        std::vector<uint8_t> out = m_bytes;
        out.resize(out.size() + 8, 0);  // the decoder reads 8 bytes past the end
        return out;
    }

private:
    std::vector<uint8_t> m_bytes;
    // A count of every bit written so far; m_bit / 8 is the index of the byte now being filled.
    uint64_t m_bit = 0;
};

// A row of runs: alternating zero runs and literal runs.
struct Row {
    // The encoded bytes, already padded by Bytes().
    std::vector<uint8_t> stream;
    // One expected value per pixel: the literal for literal runs, 0 for zero runs.
    std::vector<int> values;
};

// The first bit says whether the first run is literal, and the runs then alternate. Each run is a
// gamma length from 1 to min(left, 12), so the runs add up to exactly count. The context n, r is
// carried across all runs, as Literal needs.
Row RandomRow(std::mt19937& rng, int count)
{
    Row row;
    BitWriter w;
    bool literal = rng() & 1;
    w.Bit(literal);
    int32_t n = 0, r = 3;
    int left = count;
    while (left > 0) {
        const int length = 1 + int(rng() % uint32_t(std::min(left, 12)));
        w.Gamma(uint32_t(length));
        for (int i = 0; i < length; ++i) {
            if (literal) {
                // Literals lie in -128..128, and 0 is moved to 1 because it has no code.
                int v = int(rng() % 257) - 128;
                if (v == 0)
                    v = 1;
                // About one literal in sixteen takes the escape form, so both quotient forms
                // appear in every long row.
                w.Literal(v, &n, &r, rng() % 16 == 0);
                row.values.push_back(v);
            } else {
                row.values.push_back(0);
            }
        }
        left -= length;
        literal = !literal;
    }
    row.stream = w.Bytes();
    return row;
}

} // namespace

// After InitPixelKernels, the codec entries must be these variants. Both BGR24 entries point at
// the same MMX row, while the filtered-row entry that takes a start block stays the portable
// routine.
TEST_F(CodecRows, InstalledEntriesAreTheKernelSetOnes)
{
    const CodecRowEntries& e = BlendFunctionTable.codec;
    EXPECT_EQ(e.riceRunDecodeRow, &RiceRunDecodeRowScanPrefetch);
    EXPECT_EQ(e.riceRunDecodePlane, &RiceRunDecodePlaneScanPrefetch);
    EXPECT_EQ(e.lzssRingDecode, &LzssRingDecodeFast);
    EXPECT_EQ(e.decodeFilteredRowFrom, &DecodeFilteredRowFrom);
    EXPECT_EQ(e.decodeFilteredRow, &DecodeFilteredRowSSE);
    EXPECT_EQ(e.bgr24ToARGBRow, &BGR24ToARGBRowMMX);
    EXPECT_EQ(e.bgr24ToARGBRowAlias, &BGR24ToARGBRowMMX);
    EXPECT_EQ(e.deltaPlanesToARGBRow, &DeltaPlanesToARGBRowMMX);
    EXPECT_EQ(e.applyCurvesPremulRow, &ApplyCurvesPremulRowMMX);
}

// Each of 300 seeded rows is decoded by both row decoders and both plane decoders. The results
// must match each other and the encoded values, and the word just past the row must keep its
// 0xDEADBEEF sentinel.
TEST_F(CodecRows, RiceDecodersGiveTheEncodedValuesInEveryVariant)
{
    std::mt19937 rng(12345);
    for (int trial = 0; trial < 300; ++trial) {
        SCOPED_TRACE(trial);
        const int count = 1 + int(rng() % 200);
        const Row row = RandomRow(rng, count);
        std::vector<uint32_t> words(size_t(count) + 1, 0xDEADBEEF);
        std::vector<uint32_t> wordsScan(size_t(count) + 1, 0xDEADBEEF);
        ASSERT_EQ(RiceRunDecodeRow(words.data(), count, row.stream.data()), count);
        ASSERT_EQ(RiceRunDecodeRowScanPrefetch(wordsScan.data(), count, row.stream.data()), count);
        EXPECT_EQ(words, wordsScan);
        EXPECT_EQ(words[size_t(count)], 0xDEADBEEFu);
        // Plane decoders write one byte every four bytes; both buffers start at 0xCC so that
        // skipped or stray bytes show.
        std::vector<uint8_t> plane(size_t(count) * 4, 0xCC), planeScan(size_t(count) * 4, 0xCC);
        ASSERT_EQ(RiceRunDecodePlane(plane.data(), count, row.stream.data()), count);
        ASSERT_EQ(RiceRunDecodePlaneScan(planeScan.data(), count, row.stream.data()), count);
        for (int i = 0; i < count; ++i) {
            // Values are compared as their low byte: -1 is expected as 255, and both 128 and -128
            // as 128.
            const uint8_t expected = uint8_t(row.values[size_t(i)]);
            EXPECT_EQ(words[size_t(i)], expected);
            EXPECT_EQ(plane[size_t(i) * 4], expected);
            // The installed plane decoders skip zero runs: the byte keeps
            // what was there.
            EXPECT_EQ(planeScan[size_t(i) * 4], row.values[size_t(i)] == 0 ? 0xCC : expected);
            // Only byte 0 of each 4-byte pixel may change.
            EXPECT_EQ(plane[size_t(i) * 4 + 1], 0xCC);
        }
    }
}

TEST_F(CodecRows, RiceWorkedValues)
{
    // One zero run of the whole row.
    BitWriter zeros;
    // A leading 0 makes the first run a zero run, and its gamma length of 100 covers the whole
    // row.
    zeros.Bit(0);
    zeros.Gamma(100);
    std::vector<uint32_t> out(100, 7);
    // The temporary from Bytes() lives until the end of the full expression, so the pointer stays
    // valid for the call. Unlike the plane scan decoder, the row scan decoder writes the zeros.
    EXPECT_EQ(RiceRunDecodeRowScan(out.data(), 100, zeros.Bytes().data()), 100);
    EXPECT_EQ(out, std::vector<uint32_t>(100, 0));
    // +1, -1, +2, -2 give 1, 255, 2, 254.
    BitWriter lit;
    // A leading 1 makes the first run a literal run of four values.
    lit.Bit(1);
    lit.Gamma(4);
    int32_t n = 0, r = 3;
    for (int v : {1, -1, 2, -2})
        lit.Literal(v, &n, &r);
    std::vector<uint32_t> four(4);
    ASSERT_EQ(RiceRunDecodeRow(four.data(), 4, lit.Bytes().data()), 4);
    EXPECT_EQ(four, (std::vector<uint32_t>{1, 255, 2, 254}));
}

TEST_F(CodecRows, DamagedRiceStreamsStopInsideTheRow)
{
    // Every row decoder gets a buffer with four sentinel words past count, and every plane decoder
    // gets 16 spare bytes. From count * 4 - 3 onward, which is bytes 1..3 of the last pixel and
    // the spare (byte 37 on for count 10), nothing may change.
    auto check = [](const char* name, const std::vector<uint8_t>& stream, int count, int expectedWritten) {
        SCOPED_TRACE(name);
        for (auto decode : {&RiceRunDecodeRow, &RiceRunDecodeRowScan}) {
            std::vector<uint32_t> out(size_t(count) + 4, 0xA5A5A5A5u);
            EXPECT_EQ(decode(out.data(), count, stream.data()), expectedWritten);
            for (size_t i = size_t(count); i < out.size(); ++i)
                EXPECT_EQ(out[i], 0xA5A5A5A5u) << "nothing past the row";
        }
        std::vector<uint8_t> plane(size_t(count) * 4 + 16, 0x5A);
        for (auto decode : {&RiceRunDecodePlane, &RiceRunDecodePlaneScan}) {
            EXPECT_EQ(decode(plane.data(), count, stream.data()), expectedWritten);
            for (size_t i = size_t(count) * 4 - 3; i < plane.size(); ++i)
                EXPECT_EQ(plane[i], 0x5A);
        }
    };
    {
        BitWriter w;
        w.Bit(0);
        w.Gamma(50);
        // A zero run of 50 in a 10-pixel row is refused as a whole: nothing is written and 0 is
        // returned.
        check("run past the end", w.Bytes(), 10, 0);
    }
    {
        BitWriter w;
        w.Bit(0);
        w.Gamma(3);
        // No flag bit sits between runs because they alternate, so this second length belongs to a
        // literal run. The 3 zeros of the first run stay written.
        w.Gamma(20);  // the literal run passes the end
        check("second run past the end", w.Bytes(), 10, 3);
    }
    // Sixty-four zero bytes give the gamma prefix no terminating one bit.
    check("all zero: no one bit to find", std::vector<uint8_t>(64, 0), 10, 0);
    {
        BitWriter w;
        w.Bit(0);
        for (int i = 0; i < 28; ++i)
            w.Bit(0);
        w.Bit(1);
        w.Bits(0, 28);
        // This is the bit pattern of a gamma length of 2^28, far past a 10-pixel row, so nothing
        // is written.
        check("gamma prefix of 28 zeros", w.Bytes(), 10, 0);
    }
    {
        // Escaped quotients of 255 push the context sum past the table.
        BitWriter w;
        w.Bit(1);
        w.Gamma(10);
        int32_t n = 0, r = 3;
        // Writing stops once n reaches 1024, so fewer than ten literals may be in the stream.
        for (int i = 0; i < 10 && n < 1024; ++i) {
            const int k = RiceParameterTable[n * 4 + r];
            // This value gives a code of (255 << k) + 1, or 255 when k is 0, so the quotient is
            // always 255; with k 0 the value is 128, u is 255, and n grows by 127.
            w.Literal(int(((255u << k) >> 1) + 1), &n, &r, true);
        }
        std::vector<uint32_t> out(16);
        const int32_t written = RiceRunDecodeRow(out.data(), 10, w.Bytes().data());
        // The decoder has to stop before the row is full.
        EXPECT_LT(written, 10);
        // The scan variant has to stop at the same place.
        EXPECT_EQ(RiceRunDecodeRowScan(out.data(), 10, w.Bytes().data()), written);
    }
}

TEST_F(CodecRows, DeltaPlanes)
{
    std::mt19937 rng(7);
    // Every count from 0 to 19, including the empty row, is checked for agreement between the
    // portable and MMX XRGB and ARGB rows.
    for (int count = 0; count < 20; ++count) {
        SCOPED_TRACE(count);
        std::vector<uint8_t> b(static_cast<size_t>(count)), g(static_cast<size_t>(count)), r(static_cast<size_t>(count)), a(static_cast<size_t>(count));
        std::vector<uint32_t> ref(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            b[size_t(i)] = uint8_t(rng()), g[size_t(i)] = uint8_t(rng()), r[size_t(i)] = uint8_t(rng());
            a[size_t(i)] = uint8_t(rng()), ref[size_t(i)] = rng();
        }
        const DeltaPlanesRecord planes{b.data(), g.data(), r.data(), a.data()};
        std::vector<uint32_t> x1(static_cast<size_t>(count)), x2(static_cast<size_t>(count)), a1(static_cast<size_t>(count)), a2(static_cast<size_t>(count));
        DeltaPlanesToXRGBRow(x1.data(), ref.data(), &planes, count);
        DeltaPlanesToXRGBRowMMX(x2.data(), ref.data(), &planes, count);
        DeltaPlanesToARGBRow(a1.data(), ref.data(), &planes, count);
        DeltaPlanesToARGBRowMMX(a2.data(), ref.data(), &planes, count);
        EXPECT_EQ(x1, x2);
        EXPECT_EQ(a1, a2);
        // By hand for the last pixel: running sums of the deltas.
        if (count > 0) {
            // Green is a running sum of g, while blue and red sum their own plane plus g, each
            // wrapping at 256. The last pixel is the reference word plus these sums per channel,
            // with alpha forced to 0xFF.
            uint8_t sg = 0, sb = 0, sr = 0;
            for (int i = 0; i < count; ++i) {
                sg = uint8_t(sg + g[size_t(i)]);
                sb = uint8_t(sb + b[size_t(i)] + g[size_t(i)]);
                sr = uint8_t(sr + r[size_t(i)] + g[size_t(i)]);
            }
            const uint32_t rf = ref.back();
            EXPECT_EQ(x1.back(), 0xFF000000u | (uint32_t(uint8_t((rf >> 16) + sr)) << 16) |
                                     (uint32_t(uint8_t((rf >> 8) + sg)) << 8) | uint8_t(rf + sb));
        }
    }
    // With all deltas zero, the XRGB row is the reference with alpha forced to 0xFF, so 0x00112233
    // becomes 0xFF112233.
    const std::vector<uint8_t> zero(5, 0);
    const std::vector<uint32_t> ref = {0x00112233, 0x44556677, 0x8899AABB, 0xCCDDEEFF, 0x01020304};
    const DeltaPlanesRecord planes{zero.data(), zero.data(), zero.data(), zero.data()};
    std::vector<uint32_t> out(5);
    DeltaPlanesToXRGBRow(out.data(), ref.data(), &planes, 5);
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(out[i], ref[i] | 0xFF000000u);
}

TEST_F(CodecRows, LzssRingDecodersAgreeAndStayInTheirCapacity)
{
    // From ring position 0: a literal 'x', then a match at offset 0 (the
    // literal) of length 18 + 255, which repeats it 273 times.
    std::vector<uint8_t> ring2(4096, 0), out2(300, 0);
    const std::vector<uint8_t> src2 = {0x02, 'x', 0x00, 0xF0, 255};
    // 274 bytes come out: the literal plus its 273 copies.
    EXPECT_EQ(LzssRingDecode(out2.data(), 300, src2.data(), uint32_t(src2.size()), ring2.data(), 0), 274);
    EXPECT_EQ(std::vector<uint8_t>(out2.begin(), out2.begin() + 274), std::vector<uint8_t>(274, 'x'));

    std::mt19937 rng(99);
    for (int trial = 0; trial < 500; ++trial) {
        SCOPED_TRACE(trial);
        // Random bytes of 0..299 long act as damaged streams, and capacity runs from 0 to 1999.
        std::vector<uint8_t> s(rng() % 300);
        for (auto& c : s)
            c = uint8_t(rng());
        const uint32_t capacity = rng() % 2000;
        std::vector<uint8_t> ringA(4096), ringB(4096);
        for (size_t i = 0; i < 4096; ++i)
            ringA[i] = ringB[i] = uint8_t(i * 7);
        std::vector<uint8_t> a(capacity + 8, 0xEE), b(capacity + 8, 0xEE);
        const int32_t start = int32_t(rng() % 4096);
        // Both decoders must return the same value, produce the same output and ring, and leave
        // the eight 0xEE bytes past capacity untouched.
        EXPECT_EQ(LzssRingDecode(a.data(), capacity, s.data(), uint32_t(s.size()), ringA.data(), start),
                  LzssRingDecodeFast(b.data(), capacity, s.data(), uint32_t(s.size()), ringB.data(), start));
        EXPECT_EQ(a, b);
        EXPECT_EQ(ringA, ringB);
        for (size_t i = capacity; i < a.size(); ++i)
            EXPECT_EQ(a[i], 0xEE);
    }
}

TEST_F(CodecRows, FilteredRowDecoderVariantsAgreeWithTheReference)
{
    std::mt19937 rng(2024);
    for (int trial = 0; trial < 400; ++trial) {
        SCOPED_TRACE(trial);
        const int32_t width = 1 + int32_t(rng() % 40);
        // Blocks are 8 pixels, rounded up, so width 13 gives 2 blocks, the last holding 5.
        const int32_t blocks = (width + 7) / 8;
        const int32_t stride = 16 + int32_t(rng() % 4);
        const int32_t oddSkip = int32_t(rng() % 2);
        const int32_t direction = int32_t(rng() % 4);
        // The residual buffer has 64 spare words beyond blocks * stride.
        std::vector<uint32_t> prev(size_t(blocks) * 8), residuals(size_t(blocks) * size_t(stride) + 64);
        std::vector<uint8_t> filters(static_cast<size_t>(blocks));
        for (auto& p : prev)
            p = rng();
        for (auto& r : residuals)
            r = rng();
        for (auto& f : filters)
            f = uint8_t(rng() % 32);
        if (trial % 10 == 0)
            filters[rng() % size_t(blocks)] = uint8_t(32 + rng() % 200);
        const uint32_t initial = rng();
        std::vector<uint32_t> ref(prev.size(), 0x11111111), word(prev.size(), 0x11111111);
        DecodeFilteredRowFromReference(prev.data(), ref.data(), width, 0, blocks, filters.data(), stride,
                                       residuals.data(), initial, oddSkip, direction);
        DecodeFilteredRowFrom(prev.data(), word.data(), width, 0, blocks, filters.data(), stride, residuals.data(),
                              initial, oddSkip, direction);
        EXPECT_EQ(ref, word);
        // In two calls.
        const int32_t split = int32_t(rng() % uint32_t(blocks + 1));
        std::vector<uint32_t> two(prev.size(), 0x11111111);
        DecodeFilteredRowFrom(prev.data(), two.data(), width, 0, split, filters.data(), stride, residuals.data(),
                              initial, oddSkip, direction);
        DecodeFilteredRowFrom(prev.data(), two.data(), width, split, blocks, filters.data(), stride,
                              residuals.data(), initial, oddSkip, direction);
        bool stopped = false;
        for (int32_t k = 0; k < split; ++k)
            stopped = stopped || filters[size_t(k)] > 31;
        // If a stop byte lies before the split, the single call ends there but the second call
        // still decodes from split on, so the two results are compared only without one.
        if (!stopped) {
            EXPECT_EQ(two, ref);
        }
        // Whole blocks: the installed processor-specific entry agrees.
        if (width % 8 == 0) {
            std::vector<uint32_t> sse(prev.size(), 0x11111111);
            BlendFunctionTable.codec.decodeFilteredRow(prev.data(), sse.data(), width, blocks, filters.data(), stride,
                                                       residuals.data(), initial, oddSkip, direction);
            EXPECT_EQ(sse, ref);
        }
    }
}

TEST_F(CodecRows, FilteredRowWorkedCases)
{
    // Filter 1 (average, no transform), residuals 0: (left + up + 1) >> 1.
    const std::vector<uint32_t> prev = {0x10203040, 0x11213141, 0xFF00FF00, 0, 0, 0, 0, 0};
    const std::vector<uint32_t> zero(64, 0);
    const uint8_t f1[1] = {1};
    std::vector<uint32_t> row(8);
    // With initial 0, row[0] averages 0 with the up pixel byte by byte: (0x10 + 1) >> 1 is 0x08,
    // and so on, giving 0x08101820. For row[1], (0x08 + 0x11 + 1) >> 1 is 0x0D.
    DecodeFilteredRowFrom(prev.data(), row.data(), 3, 0, 1, f1, 8, zero.data(), 0x00000000, 0, 1);
    EXPECT_EQ(row[0], 0x08101820u);
    EXPECT_EQ(row[1], 0x0D192531u);
    // Transform 15 adds twice the blue residual to green and red; alpha stays.
    std::vector<uint32_t> residual(8, 0x80000003u);
    const uint8_t f30[1] = {30};  // median, transform 15
    std::vector<uint32_t> flat(8, 0);
    DecodeFilteredRowFrom(flat.data(), row.data(), 1, 0, 1, f30, 8, residual.data(), 0, 0, 1);
    // With a flat previous row and initial 0 the prediction is 0, so blue is 3, green and red are
    // 6, and alpha is 0x80.
    EXPECT_EQ(row[0], 0x80060603u);
    // Width 13: the odd block holds 5 pixels, its residuals oddSkip * 5 in.
    std::vector<uint32_t> res(64, 0);
    // Block 1 is the odd block; its residuals start at stride 16 plus oddSkip * 5, so index 21 is
    // its first pixel, out16[8].
    res[16 + 5] = 0x01010101u;
    const uint8_t f0[2] = {0, 0};
    std::vector<uint32_t> prev16(16, 0), out16(16, 0);
    DecodeFilteredRowFromReference(prev16.data(), out16.data(), 13, 0, 2, f0, 16, res.data(), 0, 1, 1);
    EXPECT_EQ(out16[8], 0x01010101u);
    // A filter byte of 32 stops the row there.
    const uint8_t stop[2] = {0, 32};
    std::vector<uint32_t> stopped(16, 0x77777777u);
    // Block 0 decodes from zero residuals, while block 1 keeps its 0x77777777 fill.
    DecodeFilteredRowFrom(prev16.data(), stopped.data(), 16, 0, 2, stop, 16, res.data(), 0, 0, 1);
    EXPECT_EQ(stopped[8], 0x77777777u);
    EXPECT_EQ(stopped[0], 0u);
}

TEST_F(CodecRows, ConversionWorkedValues)
{
    const uint16_t words[3] = {0x7FFF, 0x1234, 0xFFFF};
    uint32_t argb[3];
    // 0x1234 holds red 4, green 17 and blue 20. Each widens as (v << 3) | (v >> 2), giving 0x21,
    // 0x8C and 0xA5.
    RGB555ToARGBRow(argb, words, 3);
    EXPECT_EQ(argb[0], 0xFFFFFFFFu);
    EXPECT_EQ(argb[1], 0xFF218CA5u);
    EXPECT_EQ(argb[2], 0xFFFFFFFFu) << "bit 15 has no effect";
    uint8_t grey[1];
    RGB555ToGreyRow(grey, words, 1);
    EXPECT_EQ(grey[0], 255);
    uint32_t white = 0x80FFFFFFu;
    GreyRow(&white, 1);
    EXPECT_EQ(white, 0x80FFFFFFu);
    const uint32_t hidden[1] = {0x00FF8040u};
    uint32_t un[1];
    // A pixel with alpha 0 comes out entirely 0, colour included.
    UnpremultiplyCopyRow(un, hidden, 1);
    EXPECT_EQ(un[0], 0u);
    const uint8_t nibbles[2] = {0x12, 0x34};
    uint8_t bytes[4] = {9, 9, 9, 9};
    // The high nibble comes first, and only three nibbles are unpacked, so the fourth byte keeps
    // its 9.
    Unpack4To8(bytes, nibbles, 3);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 4), (std::vector<uint8_t>{1, 2, 3, 9}));
    uint8_t table[64];
    for (int i = 0; i < 64; ++i)
        table[i] = uint8_t(100 + i);
    uint8_t mapped[4] = {9, 9, 9, 9};
    Expand4To8Table(mapped, nibbles, 3, table);
    // Nibble v maps to table[v * 4], so 1, 2 and 3 give 104, 108 and 112.
    EXPECT_EQ(std::vector<uint8_t>(mapped, mapped + 4), (std::vector<uint8_t>{104, 108, 112, 9}));
    // 300 bytes exchanged in pieces; equal pointers change nothing.
    std::vector<uint8_t> a(300), b(300);
    for (int i = 0; i < 300; ++i)
        a[size_t(i)] = uint8_t(i), b[size_t(i)] = uint8_t(255 - i);
    const auto a0 = a, b0 = b;
    SwapBytesRow(a.data(), b.data(), 300);
    EXPECT_EQ(a, b0);
    EXPECT_EQ(b, a0);
    // Swapping a row with itself leaves it as it was.
    SwapBytesRow(a.data(), a.data(), 300);
    EXPECT_EQ(a, b0);
}

TEST_F(CodecRows, TwinsAgreeWithThePortableRows)
{
    std::mt19937 rng(5);
    uint8_t curves[768];
    // Non-trivial gamma and level ranges make the portable and MMX curve rows disagree if any
    // entry or rounding differs.
    const LevelCurveParams params{1.7f, 10, 240, 0.6f, 0, 255, 1.0f, 30, 200};
    BuildLevelCurves(curves, &params);
    for (int count = 0; count < 40; ++count)
        for (int x = 0; x < 4; ++x) {
            SCOPED_TRACE(count * 4 + x);
            std::vector<uint32_t> px(static_cast<size_t>(count));
            for (auto& p : px) {
                // Alpha is 255 for about a third of the pixels, so the opaque path is exercised
                // often.
                const uint32_t a = rng() % 3 == 0 ? 255 : rng() & 255;
                p = (a << 24) | (rng() & 0xFFFFFF);
            }
            std::vector<uint8_t> bgr(size_t(count) * 3);
            for (auto& c : bgr)
                c = uint8_t(rng());
            std::vector<uint32_t> o1(static_cast<size_t>(count)), o2(static_cast<size_t>(count));
            BGR24ToARGBRow(o1.data(), bgr.data(), count);
            BGR24ToARGBRowMMX(o2.data(), bgr.data(), count);
            EXPECT_EQ(o1, o2);
            std::vector<uint16_t> w1(static_cast<size_t>(count)), w2(static_cast<size_t>(count));
            // The last two arguments are the loop's x and a fixed 3, or 2 for the 555 row; each of
            // the four x values gives a different dither.
            ARGBToRGB565DitherRow(w1.data(), px.data(), count, x, 3);
            ARGBToRGB565DitherRowMMX(w2.data(), px.data(), count, x, 3);
            EXPECT_EQ(w1, w2);
            ARGBToRGB555DitherRow(w1.data(), px.data(), count, x, 2);
            ARGBToRGB555DitherRowMMX(w2.data(), px.data(), count, x, 2);
            EXPECT_EQ(w1, w2);
            std::vector<uint32_t> c1 = px, c2 = px;
            ApplyCurvesPremulRow(c1.data(), count, curves);
            ApplyCurvesPremulRowMMX(c2.data(), count, curves);
            EXPECT_EQ(c1, c2);
        }
    // Dithering keeps the ends: 255 always the top level, 0 always 0.
    const uint32_t ends[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0, 0};
    uint16_t w[4];
    for (int y = 0; y < 4; ++y) {
        // Across four values of the last two arguments, white has to stay 0xFFFF and black 0.
        ARGBToRGB565DitherRow(w, ends, 4, y, y);
        EXPECT_EQ(w[0], 0xFFFF);
        EXPECT_EQ(w[1], 0xFFFF);
        EXPECT_EQ(w[2], 0);
    }
}

TEST_F(CodecRows, CurvesKeepTheirRangeAndTheExcessOverAlpha)
{
    uint8_t curves[768];
    const LevelCurveParams identity{1.0f, 0, 255, 1.0f, 0, 255, 1.0f, 0, 255};
    BuildLevelCurves(curves, &identity);
    for (int i = 0; i < 256; ++i) {
        // Identity parameters map every value to itself in the curves at 0 and at 512.
        EXPECT_EQ(curves[i], i);
        EXPECT_EQ(curves[512 + i], i);
    }
    // Gamma 0, negative or not a number: clamped, never converted from an
    // infinity (the sanitizer build checks the conversion).
    for (float gamma : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()}) {
        // The second range runs backwards and outside 0..255; the check is only that building does
        // not trip the sanitizer.
        const LevelCurveParams odd{gamma, 0, 255, gamma, 300, -50, gamma, 0, 255};
        BuildLevelCurves(curves, &odd);
    }
    // A channel equal to its alpha maps to the top of its curve; one above
    // it keeps the excess.
    const LevelCurveParams half{1.0f, 0, 128, 1.0f, 0, 128, 1.0f, 0, 128};
    BuildLevelCurves(curves, &half);
    for (uint32_t a : {1u, 2u, 64u, 128u, 200u, 254u}) {
        SCOPED_TRACE(a);
        // a2 scales 0..255 up to 0..256 where a is at least 128: 200 gives 201, and 64 stays 64.
        const uint32_t a2 = a + (a >> 7);
        // Red equals alpha, green exceeds it by 5 (by 1 at a 254, where it clamps to 255), and
        // blue is 0.
        uint32_t p = (a << 24) | (a << 16) | (std::min(a + 5, 255u) << 8) | 0;
        ApplyCurvesPremulRow(&p, 1, curves);
        // Red reads the top of the curve at 512, and green, on the next line, the top of the curve
        // at 256.
        EXPECT_EQ((p >> 16) & 255, (curves[512 + 255] * a2) >> 8);
        EXPECT_EQ((p >> 8) & 255, ((curves[256 + 255] * a2) >> 8) + (std::min(a + 5, 255u) - a));
    }
}

TEST_F(CodecRows, ProcessorSpecificFilteredRowTakesWholeBlocks)
{
    // Width 13: the portable routine decodes a last block of 5 pixels, the
    // processor-specific one decodes 8 as if the row were 16 wide.
    std::mt19937 rng(31);
    std::vector<uint32_t> prev(16), residuals(64);
    for (auto& p : prev)
        p = rng();
    for (auto& r : residuals)
        r = rng();
    const uint8_t filters[2] = {6, 13};
    for (int32_t direction : {0, 1}) {
        SCOPED_TRACE(direction);
        std::vector<uint32_t> sse(16, 0), wide(16, 0);
        // The width-13 call with oddSkip 1 has to match the portable decode of a 16-wide row.
        DecodeFilteredRowSSE(prev.data(), sse.data(), 13, 2, filters, 24, residuals.data(), 0x01020304, 1,
                             direction);
        DecodeFilteredRowFromReference(prev.data(), wide.data(), 16, 0, 2, filters, 24, residuals.data(),
                                       0x01020304, 1, direction);
        EXPECT_EQ(sse, wide);
    }
}

TEST_F(CodecRows, SpreadMaskSpreadsAboutTheSourceValue)
{
    // Radius 0: one offset of weight 2^18, so a source value of 64 gives 64.
    const uint8_t one[1] = {64};
    uint8_t dst[1] = {9};
    SpreadMask65(dst, 1, 0, 1, one, 1, 1, 1, 0, 256);
    EXPECT_EQ(dst[0], 64);
    // Radius 2 around one pixel of 40: the spread adds up to at most 40
    // (each share rounds down) and stays inside width + 4 by height + 4.
    const uint8_t src[1] = {40};
    std::vector<uint8_t> out(5 * 5, 0xFF);
    // The 5-by-5 output is the 1-pixel source grown by the radius of 2 on every side; out[12] is
    // its centre.
    SpreadMask65(out.data(), 5, 0, 5, src, 1, 1, 1, 2, 256);
    int sum = 0;
    for (uint8_t v : out)
        sum += v;
    EXPECT_LE(sum, 40);
    // The bounds allow shares to round down but not to be lost wholesale.
    EXPECT_GT(sum, 20);
    EXPECT_GT(out[12], out[0]) << "the centre gets the largest share";
}
