// Encode and Decode throughput of the scramblers on one 128 KiB block, the
// archive's block size: one class for each of the 42 scrambler pairs (the
// addressers only change where bytes land), with memcpy of the same block in
// the same run as the ceiling.
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "kernel/IGBuffer.h"
#include "kernel/IGInterfaceMng.h"
#include "kernel/VeskClassGuids.h"
#include "kernel/ref_ptr.h"
#include "secure/IGSecureMng.h"
#include "secure/VeskSecureFactoryRows.h"
#include "secure/VeskSecureTable.h"

namespace {

constexpr uint32_t kBlock = 0x20000;

std::vector<uint8_t> Block()
{
    std::mt19937 random(128);
    std::vector<uint8_t> bytes(kBlock);
    for (uint8_t& b : bytes)
        b = uint8_t(random());
    return bytes;
}

void Memcpy(benchmark::State& state)
{
    const std::vector<uint8_t> src = Block();
    std::vector<uint8_t> dst(kBlock);
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), kBlock);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kBlock);
}

// Encode or Decode of the class with registration number `number`, through
// IGSecure as the archive calls it (one new output buffer per call).
void Scramble(benchmark::State& state, IGSecureMng* registry, int number, bool encode)
{
    IGSecure* secure = nullptr;
    registry->FindSecure(kVeskSecureTable[number - 1].guid, &secure);
    ref_ptr<IGBuffer> in;
    CreateInstance<IGBuffer>(CLSID_VeskBuffer, &in);
    const std::vector<uint8_t> bytes = Block();
    in.Get()->SetSize(kBlock);
    std::memcpy(in.Get()->GetData(), bytes.data(), kBlock);
    for (auto _ : state) {
        IGBuffer* out = nullptr;
        if (encode)
            secure->Encode(in.Get(), &out);
        else
            secure->Decode(in.Get(), &out);
        benchmark::DoNotOptimize(out->GetData());
        out->Release();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kBlock);
    secure->Release();
}

}  // namespace

int main(int argc, char** argv)
{
    AddSecureFactoryRows();
    VeskInterfaceMng manager;
    ref_ptr<IGSecureMng> registry;
    CreateInstance<IGSecureMng>(CLSID_VeskSecureMng, &registry);

    benchmark::RegisterBenchmark("memcpy/128KiB", Memcpy);
    // Class k of the 42 scrambler pairs (c, d) takes addresser pair k too,
    // so that every addresser pair is measured once as well.
    int k = 0;
    std::vector<std::pair<int, int>> addressers;
    for (int a = 1; a <= 7; ++a)
        for (int b = 1; b <= 7; ++b)
            if (a != b)
                addressers.push_back({a, b});
    for (int c = 1; c <= 7; ++c) {
        for (int d = 1; d <= 7; ++d) {
            if (c == d)
                continue;
            const auto [a, b] = addressers[k++];
            const int number = VeskSecureNumber(a, b, c, d);
            const std::string name = "SecScramble00" + std::to_string(c) + "+00" + std::to_string(d) + "/class" +
                                     std::to_string(number);
            benchmark::RegisterBenchmark((name + "/Encode").c_str(), Scramble, registry.Get(), number, true);
            benchmark::RegisterBenchmark((name + "/Decode").c_str(), Scramble, registry.Get(), number, false);
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
