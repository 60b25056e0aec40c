// The scrambler classes through IGSecure: round trips, the contract of Encode
// and Decode, the properties that follow from the building blocks (mirror
// classes, identical couples, periods) and frozen known answers.
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "secure/VeskSecure.h"
#include "secure/tests/SecTestSupport.h"

namespace {

using sec_test::Owned;
using sec_test::SecureTest;

std::string Name(int number)
{
    const sec_model::ClassId id = sec_model::ClassOfNumber(number);
    return std::to_string(number) + " <" + std::to_string(id.a) + ", " + std::to_string(id.b) + ", " +
           std::to_string(id.c) + ", " + std::to_string(id.d) + ">";
}

std::vector<uint8_t> FromHex(const std::string& hex)
{
    std::vector<uint8_t> bytes;
    for (size_t p = 0; p + 1 < hex.size(); p += 2)
        bytes.push_back(uint8_t(std::stoul(hex.substr(p, 2), nullptr, 16)));
    return bytes;
}

bool UsesOnly(const sec_model::ClassId& id, std::set<int> scrambles)
{
    return scrambles.count(id.c) != 0 && scrambles.count(id.d) != 0;
}

}  // namespace

class VeskSecureClasses : public SecureTest {};

TEST_F(VeskSecureClasses, KnownAnswersStayFrozen)
{
    // Computed once with an independent model of the formula (a short Python
    // script outside the tree) from the constants of SecBlocks.h. A change
    // of any addresser table or scrambler constant changes one of these, and
    // archives and save files written before could no longer be read.
    const std::vector<uint8_t> input = {0x00, 0x01, 0x7F, 0x80, 0xFF, 0x5A, 0xA5,
                                        0x3C, 0xC3, 0x12, 0xED, 0x96, 0x69};
    struct Case {
        int number;
        bool encode;
        const char* output;
    };
    const Case cases[] = {
        {1, true, "281081BDC1FE529249E092F761"},     // <1, 2, 1, 2>
        {15, true, "4DC636715096BC045A4424A29E"},    // <1, 2, 3, 4>
        {267, true, "C75DDB8D6316D9D2D58ECC0F9E"},   // <2, 1, 3, 4>
        {505, true, "504220FF97F4FDAD941A1C6D61"},   // <3, 1, 1, 2>
        {756, true, "F5180200DA25E1FFFE014B1EB4"},   // <3, 7, 7, 6>
        {908, true, "002CBFF30C1A5B4E1E5035075F"},   // <4, 5, 5, 2>
        {1260, true, "1802F50025E1DAFF014BFE1EB4"},  // <5, 7, 7, 6>
        {1475, true, "100010DF5AFF7896211ED27BB4"},  // <6, 7, 1, 6>
        {1513, true, "FF425020ADF497FD6D1A941C61"},  // <7, 1, 1, 2>
        {1764, true, "10080AFD2DF7E9D2091643F6B4"},  // <7, 6, 7, 6>
        {900, false, "E90343005CF52BAA98317E82D7"},  // <4, 5, 3, 7>
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Name(c.number) + (c.encode ? " Encode" : " Decode"));
        EXPECT_EQ(c.encode ? Encode(c.number, input) : Decode(c.number, input), FromHex(c.output));
    }

    // Past index 256, where SecScramble005 wraps: bytes 252 to 259 of the
    // Encode of <6, 3, 2, 5> over 260 bytes (i * 7) mod 256.
    std::vector<uint8_t> ramp(260);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = uint8_t(i * 7);
    const std::vector<uint8_t> out = Encode(1354, ramp);
    ASSERT_EQ(out.size(), 260u);
    EXPECT_EQ(std::vector<uint8_t>(out.begin() + 252, out.end()), FromHex("7C93BC744D951A0D"));
}

TEST_F(VeskSecureClasses, EveryClassRoundTripsBothWays)
{
    std::vector<std::vector<uint8_t>> inputs;
    for (size_t n : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 1031})
        inputs.push_back(sec_test::RandomBytes(n, uint32_t(n + 17)));
    for (int number = 1; number <= kVeskSecureCount; ++number) {
        SCOPED_TRACE(Name(number));
        Owned<IGSecure> secure = Find(number);
        for (const std::vector<uint8_t>& input : inputs) {
            ASSERT_EQ(Run(secure.get(), false, Run(secure.get(), true, input)), input) << input.size();
            ASSERT_EQ(Run(secure.get(), true, Run(secure.get(), false, input)), input) << input.size();
        }
    }
}

TEST_F(VeskSecureClasses, LongOddBlocksRoundTrip)
{
    // One class for every addresser pair and every scrambler pair (42
    // classes, the two kinds of pair matched one to one), on a block longer
    // than the archive's 128 KiB blocks and of an odd length.
    const std::vector<uint8_t> input = sec_test::RandomBytes(0x20000 + 7, 0xB10C);
    std::vector<std::pair<int, int>> pairs;
    for (int x = 1; x <= 7; ++x)
        for (int y = 1; y <= 7; ++y)
            if (x != y)
                pairs.push_back({x, y});
    for (size_t k = 0; k < pairs.size(); ++k) {
        const auto [a, b] = pairs[k];
        const auto [c, d] = pairs[(k * 11) % pairs.size()];
        const int number = VeskSecureNumber(a, b, c, d);
        SCOPED_TRACE(Name(number));
        const std::vector<uint8_t> encoded = Encode(number, input);
        ASSERT_EQ(encoded.size(), input.size());
        EXPECT_NE(encoded, input);
        EXPECT_EQ(Decode(number, encoded), input);
        EXPECT_EQ(Encode(number, Decode(number, input)), input);
    }
}

TEST_F(VeskSecureClasses, EncodeAndDecodeKeepTheirInputAndHandOutANewBuffer)
{
    const std::vector<uint8_t> bytes = sec_test::RandomBytes(37, 3);
    ref_ptr<IGBuffer> in = MakeBuffer(bytes);
    Owned<IGSecure> secure = Find(777);
    for (bool encode : {true, false}) {
        SCOPED_TRACE(encode ? "Encode" : "Decode");
        Owned<IGBuffer> first;
        Owned<IGBuffer> second;
        ASSERT_EQ(encode ? secure->Encode(in.Get(), first.out()) : secure->Decode(in.Get(), first.out()), 0);
        ASSERT_EQ(encode ? secure->Encode(in.Get(), second.out()) : secure->Decode(in.Get(), second.out()), 0);
        EXPECT_EQ(sec_test::Bytes(in.Get()), bytes);
        // The input keeps its one reference; each output has one, the
        // caller's.
        EXPECT_EQ(in.Get()->AddRef(), 2u);
        EXPECT_EQ(in.Get()->Release(), 1u);
        EXPECT_EQ(first->AddRef(), 2u);
        EXPECT_EQ(first->Release(), 1u);
        EXPECT_NE(first.get(), in.Get());
        EXPECT_NE(first.get(), second.get());
        EXPECT_EQ(sec_test::Bytes(first.get()), sec_test::Bytes(second.get()));
        EXPECT_EQ(first->GetSize(), bytes.size());
    }
}

TEST_F(VeskSecureClasses, EmptyAndShortInputs)
{
    Owned<IGSecure> secure = Find(1000);
    const sec_model::ClassId id = sec_model::ClassOfNumber(1000);

    // An empty input gives a new empty buffer and 0.
    ref_ptr<IGBuffer> empty = MakeBuffer({});
    Owned<IGBuffer> out;
    ASSERT_EQ(secure->Encode(empty.Get(), out.out()), 0);
    ASSERT_NE(out.get(), nullptr);
    EXPECT_EQ(out->GetSize(), 0u);

    // One to three bytes are only a tail: no byte moves and byte i gets the
    // byte transform with index i.
    const std::vector<uint8_t> three = {0x11, 0x22, 0x33};
    for (size_t n = 1; n <= 3; ++n) {
        const std::vector<uint8_t> input(three.begin(), three.begin() + n);
        const std::vector<uint8_t> output = Run(secure.get(), true, input);
        ASSERT_EQ(output.size(), n);
        for (uint32_t i = 0; i < n; ++i)
            EXPECT_EQ(output[i], sec_model::Forward(id.d, sec_model::Forward(id.c, input[i], i), i));
    }
}

TEST_F(VeskSecureClasses, OutIsOverwrittenWithoutARelease)
{
    ref_ptr<IGBuffer> in = MakeBuffer({1, 2, 3, 4, 5});
    ref_ptr<IGBuffer> previous = MakeBuffer({9});
    IGBuffer* out = previous.Get();
    Owned<IGSecure> secure = Find(5);
    ASSERT_EQ(secure->Encode(in.Get(), &out), 0);
    Owned<IGBuffer> result(out);
    EXPECT_NE(out, previous.Get());
    EXPECT_EQ(previous.Get()->AddRef(), 2u);
    EXPECT_EQ(previous.Get()->Release(), 1u);
}

TEST_F(VeskSecureClasses, NullArgumentsFailAndWriteNothing)
{
    Owned<IGSecure> secure = Find(5);
    ref_ptr<IGBuffer> in = MakeBuffer({1, 2});
    IGBuffer* sentinel = reinterpret_cast<IGBuffer*>(uintptr_t(0x1234));
    IGBuffer* out = sentinel;
    EXPECT_EQ(secure->Encode(nullptr, &out), HRESULT(0x80004005u));
    EXPECT_EQ(secure->Decode(nullptr, &out), HRESULT(0x80004005u));
    EXPECT_EQ(out, sentinel);
    EXPECT_EQ(secure->Encode(in.Get(), nullptr), HRESULT(0x80004005u));
    EXPECT_EQ(secure->Decode(in.Get(), nullptr), HRESULT(0x80004005u));
}

TEST_F(VeskSecureClasses, TheMirrorClassesComputeEachOthersInverse)
{
    // SecScramble003 and SecScramble004 are their own inverses, so Encode of
    // <a, b, c, d> equals Decode of <b, a, d, c> when {c, d} is {3, 4}.
    const std::vector<uint8_t> input = sec_test::RandomBytes(1031, 84);
    int mirrors = 0;
    for (int number = 1; number <= kVeskSecureCount; ++number) {
        const sec_model::ClassId id = sec_model::ClassOfNumber(number);
        if (!((id.c == 3 && id.d == 4) || (id.c == 4 && id.d == 3)))
            continue;
        ++mirrors;
        const int mirror = VeskSecureNumber(id.b, id.a, id.d, id.c);
        SCOPED_TRACE(Name(number) + " mirrored by " + Name(mirror));
        EXPECT_EQ(Encode(number, input), Decode(mirror, input));
        EXPECT_EQ(Decode(number, input), Encode(mirror, input));
        EXPECT_EQ(Encode(mirror, Encode(number, input)), input);
    }
    EXPECT_EQ(mirrors, 84);

    // Examples named with the classes: 267 is mirrored by 21, 1485 by 1743.
    EXPECT_EQ(Encode(267, input), Decode(21, input));
    EXPECT_EQ(Decode(273, input), Encode(15, input));
    EXPECT_EQ(Encode(1485, input), Decode(1743, input));
    EXPECT_EQ(Encode(519, input), Decode(VeskSecureNumber(1, 3, 4, 3), input));
}

TEST_F(VeskSecureClasses, OnlyTheRotationCouplesAndSameMovingIndexFreeClassesAreIdentical)
{
    // Group the 1764 classes by their Encode and Decode of one random input.
    // Identical are: the 42 couples <a, b, 1, 6> and <a, b, 6, 1> (two
    // rotations commute), and classes with the same two scramblers that use
    // at most the parity of the index (SecScramble003, 006 and 007) whose
    // addressers move the bytes of a group alike. No other two classes.
    const std::vector<uint8_t> input = sec_test::RandomBytes(1031, 42);
    std::vector<std::pair<std::vector<uint8_t>, std::vector<uint8_t>>> results;
    for (int number = 1; number <= kVeskSecureCount; ++number) {
        Owned<IGSecure> secure = Find(number);
        results.push_back({Run(secure.get(), true, input), Run(secure.get(), false, input)});
    }
    int rotationCouples = 0;
    int others = 0;
    for (int p = 1; p <= kVeskSecureCount; ++p) {
        for (int q = p + 1; q <= kVeskSecureCount; ++q) {
            const bool sameEncode = results[p - 1].first == results[q - 1].first;
            const bool sameDecode = results[p - 1].second == results[q - 1].second;
            EXPECT_EQ(sameEncode, sameDecode) << Name(p) << " " << Name(q);
            if (!sameEncode)
                continue;
            const sec_model::ClassId x = sec_model::ClassOfNumber(p);
            const sec_model::ClassId y = sec_model::ClassOfNumber(q);
            if (x.a == y.a && x.b == y.b && x.c == 1 && x.d == 6 && y.c == 6 && y.d == 1) {
                ++rotationCouples;
                continue;
            }
            ++others;
            SCOPED_TRACE(Name(p) + " and " + Name(q));
            EXPECT_NE(x.a, y.a) << "two classes of one group are identical";
            EXPECT_EQ(x.c, y.c);
            EXPECT_EQ(x.d, y.d);
            EXPECT_TRUE(UsesOnly(x, {3, 6, 7}));
            for (uint32_t k = 0; k < 4; ++k) {
                // The byte read at slot B[k] lands on A[k] in both classes.
                uint32_t l = 0;
                while (sec_model::Table(y.b, l) != sec_model::Table(x.b, k))
                    ++l;
                EXPECT_EQ(sec_model::Table(y.a, l), sec_model::Table(x.a, k));
            }
        }
    }
    EXPECT_EQ(rotationCouples, 42);
    // Characterization of the chosen addresser tables: 33 pairs of addresser
    // pairs move the bytes of a group alike (two classes each, 003 with 006
    // in either order), and one of them also keeps the parity of every slot
    // (four more: 003 or 006 with 007, in either order). 42 addresser pairs
    // among 23 non-identity permutations cannot avoid such pairs.
    EXPECT_EQ(others, 70);
}

TEST_F(VeskSecureClasses, EqualBytesGiveOutputThatRepeatsWithTheScramblersPeriod)
{
    // On an input of equal bytes the main pass repeats every 8 bytes in the
    // classes without SecScramble005 and every 256 bytes, at no shorter
    // power-of-two distance, in the classes with it; the classes of
    // SecScramble003 and 006 give equal bytes throughout.
    for (uint8_t value : {0x00, 0x5A, 0x80, 0xFF}) {
        const std::vector<uint8_t> input(1024, value);
        for (int number = 1; number <= kVeskSecureCount; ++number) {
            const sec_model::ClassId id = sec_model::ClassOfNumber(number);
            SCOPED_TRACE(Name(number) + " value " + std::to_string(value));
            const std::vector<uint8_t> out = Encode(number, input);
            const bool with005 = id.c == 5 || id.d == 5;
            const size_t period = with005 ? 256 : 8;
            for (size_t p = period; p < out.size(); ++p)
                ASSERT_EQ(out[p], out[p - period]) << p;
            if (with005) {
                bool repeats128 = true;
                for (size_t p = 128; p < out.size() && repeats128; ++p)
                    repeats128 = out[p] == out[p - 128];
                EXPECT_FALSE(repeats128);
            }
            if (UsesOnly(id, {3, 6})) {
                EXPECT_EQ(out, std::vector<uint8_t>(out.size(), out[0]));
            }
            if (UsesOnly(id, {1, 3, 6}) && value == 0) {
                EXPECT_EQ(out, input);
            }
        }
    }
}

TEST_F(VeskSecureClasses, OneChangedInputByteChangesOneOutputByte)
{
    const std::vector<uint8_t> input = sec_test::RandomBytes(23, 1);
    for (int number : {1, 300, 700, 1100, 1500, 1764}) {
        SCOPED_TRACE(Name(number));
        const std::vector<uint8_t> base = Encode(number, input);
        for (size_t p = 0; p < input.size(); ++p) {
            std::vector<uint8_t> changed = input;
            changed[p] ^= 0x40;
            const std::vector<uint8_t> out = Encode(number, changed);
            int differing = 0;
            for (size_t q = 0; q < out.size(); ++q)
                differing += out[q] != base[q];
            EXPECT_EQ(differing, 1) << "position " << p;
        }
    }
}

TEST(VeskSecureObject, CountsItsReferencesAndKeepsItsGUID)
{
    // A class constructed on its own, as the registration constructs it.
    auto* secure = new VeskSecure<SecAddresser004, SecAddresser007, SecConvert01, SecScramble005, SecScramble002>();
    IGSecure* object = secure;
    void* out = &secure;
    const IID anyInterface = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
    EXPECT_EQ(object->QueryInterface(anyInterface, &out), HRESULT(0x80004005u));
    EXPECT_EQ(out, static_cast<void*>(&secure));

    const GUID first = kVeskSecureTable[10].guid;
    const GUID second = kVeskSecureTable[20].guid;
    object->SetGUID(first);
    const GUID* where = object->GetGUID();
    EXPECT_TRUE(IsEqualGUID(*where, first));
    object->SetGUID(second);
    EXPECT_EQ(object->GetGUID(), where);
    EXPECT_TRUE(IsEqualGUID(*where, second));

    EXPECT_EQ(object->AddRef(), 1u);
    EXPECT_EQ(object->AddRef(), 2u);
    EXPECT_EQ(object->Release(), 1u);
    EXPECT_EQ(object->Release(), 0u);  // freed here; the leak checker would see otherwise
}

TEST(VeskSecureObject, FailsWithoutABufferClassAndLeavesOutAlone)
{
    auto* secure = new VeskSecure<SecAddresser001, SecAddresser002, SecConvert01, SecScramble001, SecScramble002>();
    secure->AddRef();
    IGBuffer* in = nullptr;
    {
        VeskInterfaceMng manager;
        ref_ptr<IGBuffer> buffer;
        CreateInstance<IGBuffer>(CLSID_VeskBuffer, &buffer);
        in = buffer.Get();
        in->AddRef();
        in->SetSize(6);
    }
    // No interface manager now: no buffer can be made.
    IGBuffer* sentinel = reinterpret_cast<IGBuffer*>(uintptr_t(0x5678));
    IGBuffer* out = sentinel;
    EXPECT_EQ(secure->Encode(in, &out), HRESULT(0x80004005u));
    EXPECT_EQ(secure->Decode(in, &out), HRESULT(0x80004005u));
    EXPECT_EQ(out, sentinel);
    in->Release();
    secure->Release();
}
