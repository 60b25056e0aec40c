// The sound mixer and the Vorbis path of the decoder, each beside a peer in
// the same run:
//   one second of output from 16 voices (8 at 44.1 kHz 16-bit stereo, 8 at
//   22.05 kHz 8-bit mono, resampled), each with its own volume and pan,
//   beside SDL_MixAudioFormat of the same voices already in the output
//   format, beside SDL's audio streams converting the 22.05 kHz ones and
//   SDL_MixAudioFormat summing all, and memcpy of the bytes moved;
//   30 s of Ogg Vorbis through VeskPcmDecorder::Read beside a plain ov_read
//   loop over the same stream.
// Real time for the mixer is one second per iteration.
#include <SDL2/SDL.h>
#include <vorbis/vorbisfile.h>

#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>

#include "kernel/IGInterfaceMng.h"
#include "kernel/VeskGlobals.h"
#include "platform/DirectSound.h"
#include "platform/null/PulledSound.h"
#include "platform/null/VorbisTestFiles.h"
#include "secure/VeskSecureFactoryRows.h"
#include "sound/VeskPcmDecorder.h"
#include "sound/VeskPcmDevice.h"
#include "sound/tests/SoundFixtures.h"
#include "storage/VeskArchive2.h"

namespace {

using sound_test::Bytes;
using sound_test::WavBuilder;

// One second of output at 44.1 kHz; every mixer benchmark produces exactly this many stereo frames
// per iteration.
constexpr uint32_t kFrames = 44100;
// Voices 0 to 7 are 44.1 kHz 16-bit stereo and voices 8 to 15 are 22.05 kHz 8-bit mono, split at
// kVoices / 2.
constexpr int kVoices = 16;

// Each voice is held twice. `native` is loaded into the mixer's buffers. `converted` is what the
// SDL and memcpy peers read. `volumes` and `pans` go to SetVolume and SetPan.
struct Voices {
    std::vector<std::vector<uint8_t>> native;   // as the buffers hold them
    std::vector<std::vector<int16_t>> converted; // 44.1 kHz stereo 16-bit
    std::vector<LONG> volumes;
    std::vector<LONG> pans;
};

const Voices& MakeVoices()
{
    // Built once on the first call and shared by every mixer benchmark, so setup never counts in
    // their timings.
    static Voices v = [] {
        Voices out;
        for (int i = 0; i < kVoices; ++i) {
            // Volumes run 0, -200, ... down to -3000 for voice 15.
            out.volumes.push_back(-200 * i);
            // Pans cycle through -3000, -1500, 0, 1500, 3000: voice 0 gets -3000, voice 4 gets
            // 3000, and voice 5 starts over at -3000.
            out.pans.push_back((i % 5 - 2) * 1500);
            // The stereo tone is already in the output format, so the same samples serve as both
            // the native and the converted form.
            if (i < kVoices / 2) {
                const std::vector<int16_t> tone = sound_test::Tone(kFrames, 2, 44100, 200 + 50 * i, 6000);
                out.native.push_back(sound_test::AsBytes(tone));
                out.converted.push_back(tone);
            } else {
                // 22050 mono bytes make one second at 22.05 kHz. They form a square wave of 168
                // and 88 (128 ± 40) whose half-period is 20 + i frames, for example 28 frames for
                // voice 8.
                std::vector<uint8_t> bytes(kFrames / 2);
                std::vector<int16_t> stereo(size_t(kFrames) * 2);
                for (uint32_t f = 0; f < kFrames / 2; ++f)
                    bytes[f] = uint8_t(128 + 40 * ((f / (20 + i)) % 2 ? 1 : -1));
                // Each source byte fills two output frames and both channels. The unsigned byte is
                // recentred and shifted, so 168 becomes 10240 and 88 becomes -10240.
                for (uint32_t f = 0; f < kFrames; ++f)
                    stereo[2 * f] = stereo[2 * f + 1] = int16_t((bytes[f / 2] - 128) << 8);
                out.native.push_back(bytes);
                out.converted.push_back(stereo);
            }
        }
        return out;
    }();
    return v;
}

void BM_MixerSixteenVoices(benchmark::State& state)
{
    ScopedSoundOutput output(SoundOutput::Pulled);
    IDirectSound* ds = nullptr;
    CreateDirectSound(&ds);
    ds->Initialize(nullptr);
    const Voices& v = MakeVoices();
    std::vector<IDirectSoundBuffer*> buffers;
    for (int i = 0; i < kVoices; ++i) {
        WAVEFORMATEX f{};
        f.wFormatTag = WAVE_FORMAT_PCM;
        f.nChannels = i < kVoices / 2 ? 2 : 1;
        f.nSamplesPerSec = i < kVoices / 2 ? 44100 : 22050;
        f.wBitsPerSample = i < kVoices / 2 ? 16 : 8;
        // Stereo 16-bit gives a block of 4 bytes and 176400 bytes per second; mono 8-bit gives 1
        // byte and 22050 bytes per second.
        f.nBlockAlign = WORD(f.nChannels * f.wBitsPerSample / 8);
        f.nAvgBytesPerSec = f.nSamplesPerSec * f.nBlockAlign;
        // The buffer size is the native data length, so each buffer holds exactly one second and
        // looping playback repeats it.
        DSBUFFERDESC desc{20, DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN, DWORD(v.native[size_t(i)].size()), 0, &f};
        IDirectSoundBuffer* b = nullptr;
        ds->CreateSoundBuffer(&desc, &b, nullptr);
        void* p = nullptr;
        DWORD n = 0;
        // The whole buffer is locked, the n bytes the lock returns are filled, and the buffer is
        // unlocked before Play.
        b->Lock(0, desc.dwBufferBytes, &p, &n, nullptr, nullptr, 0);
        std::memcpy(p, v.native[size_t(i)].data(), n);
        b->Unlock(p, n, nullptr, 0);
        b->SetVolume(v.volumes[size_t(i)]);
        b->SetPan(v.pans[size_t(i)]);
        b->Play(0, 0, DSBPLAY_LOOPING);
        buffers.push_back(b);
    }
    // Interleaved stereo: 88200 samples for one second.
    std::vector<int16_t> out(size_t(kFrames) * 2);
    for (auto _ : state) {
        // Pulled in chunks of 882 frames (20 ms). Since 44100 / 882 = 50, every chunk is full and
        // std::min trims nothing.
        for (uint32_t at = 0; at < kFrames; at += 882)
            PullSoundFrames(out.data() + size_t(at) * 2, std::min<uint32_t>(882, kFrames - at));
        benchmark::DoNotOptimize(out.data());
    }
    // Output-format bytes: 16 × 44100 × 4 = 2,822,400 per iteration. The same figure is used in
    // all four mixer benchmarks, so their rates compare directly.
    state.SetBytesProcessed(int64_t(state.iterations()) * kVoices * kFrames * 4);
    // The buffers are released before the device that created them.
    for (IDirectSoundBuffer* b : buffers)
        b->Release();
    ds->Release();
}
BENCHMARK(BM_MixerSixteenVoices)->Unit(benchmark::kMillisecond);

void BM_SdlMixAudioFormatSixteenVoices(benchmark::State& state)
{
    const Voices& v = MakeVoices();
    std::vector<int16_t> out(size_t(kFrames) * 2);
    for (auto _ : state) {
        // SDL_MixAudioFormat adds into the destination, so it is cleared each iteration;
        // out.size() * 2 is 176400 bytes.
        std::memset(out.data(), 0, out.size() * 2);
        // SDL volumes fall from 100 for voice 0 to 40 for voice 15.
        for (int i = 0; i < kVoices; ++i)
            SDL_MixAudioFormat(reinterpret_cast<Uint8*>(out.data()),
                               reinterpret_cast<const Uint8*>(v.converted[size_t(i)].data()), AUDIO_S16SYS,
                               Uint32(out.size() * 2), 100 - 4 * i);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kVoices * kFrames * 4);
}
BENCHMARK(BM_SdlMixAudioFormatSixteenVoices)->Unit(benchmark::kMillisecond);

// The same voices the way SDL alone would play them: each 22.05 kHz voice
// converted by an SDL audio stream (SDL's own rate conversion), then all
// sixteen summed by SDL_MixAudioFormat.
void BM_SdlStreamAndMixSixteenVoices(benchmark::State& state)
{
    const Voices& v = MakeVoices();
    std::vector<int16_t> out(size_t(kFrames) * 2);
    // Headroom of 64 samples beyond one second leaves room for any extra frames the stream yields.
    // SDL_AudioStreamGet takes its size in bytes.
    std::vector<int16_t> converted(size_t(kFrames) * 2 + 64);
    for (auto _ : state) {
        std::memset(out.data(), 0, out.size() * 2);
        for (int i = 0; i < kVoices; ++i) {
            const int16_t* source = v.converted[size_t(i)].data();
            // A new stream is made for each 22.05 kHz voice on every iteration, so stream setup is
            // timed too. Flush is needed so that the last input frames come out of Get.
            if (i >= kVoices / 2) {
                SDL_AudioStream* stream = SDL_NewAudioStream(AUDIO_U8, 1, 22050, AUDIO_S16SYS, 2, 44100);
                const std::vector<uint8_t>& bytes = v.native[size_t(i)];
                SDL_AudioStreamPut(stream, bytes.data(), int(bytes.size()));
                SDL_AudioStreamFlush(stream);
                SDL_AudioStreamGet(stream, converted.data(), int(converted.size() * 2));
                SDL_FreeAudioStream(stream);
                source = converted.data();
            }
            SDL_MixAudioFormat(reinterpret_cast<Uint8*>(out.data()), reinterpret_cast<const Uint8*>(source),
                               AUDIO_S16SYS, Uint32(out.size() * 2), 100 - 4 * i);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kVoices * kFrames * 4);
}
BENCHMARK(BM_SdlStreamAndMixSixteenVoices)->Unit(benchmark::kMillisecond);

// The ceiling: the same bytes moved with no arithmetic, each voice copied over the same output.
void BM_MemcpySixteenVoices(benchmark::State& state)
{
    const Voices& v = MakeVoices();
    std::vector<int16_t> out(size_t(kFrames) * 2);
    for (auto _ : state) {
        for (int i = 0; i < kVoices; ++i)
            std::memcpy(out.data(), v.converted[size_t(i)].data(), out.size() * 2);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kVoices * kFrames * 4);
}
BENCHMARK(BM_MemcpySixteenVoices)->Unit(benchmark::kMillisecond);

const std::vector<uint8_t>& ThirtySecondsOfVorbis()
{
    // Encoded once per process, because both Vorbis benchmarks decode these same bytes.
    static const std::vector<uint8_t> ogg = [] {
        const std::vector<int16_t> tone = sound_test::Tone(44100 * 30, 2, 44100, 330, 9000);
        return EncodeOggVorbis(tone.data(), 44100 * 30, 2, 44100, 0.4f);
    }();
    return ogg;
}

void BM_DecoderVorbisThirtySeconds(benchmark::State& state)
{
    // Factory registration and the interface manager run once, on the first run of this benchmark
    // only, not on each repetition.
    static const bool ready = [] {
        AddSecureFactoryRows();
        AddStorageFactoryRows();
        AddSoundFactoryRows();
        CreateInterfaceMng();
        GlobalErrorReporter.enabled = false;
        return true;
    }();
    (void)ready;
    const std::vector<uint8_t>& ogg = ThirtySecondsOfVorbis();
    // The Ogg bytes become the data chunk of a WAV file the builder writes, so the decoder opens
    // them the way it opens a file.
    const Bytes file =
        WavBuilder().Format(0x674F, 2, 44100, 16000, 1, 16).Data(Bytes(ogg.begin(), ogg.end())).Build();
    std::vector<uint8_t> block(4096);
    for (auto _ : state) {
        // A fresh decoder and stream are made each iteration, so Open is timed along with the
        // decoding.
        ref_ptr<VeskPcmDecorder> decoder(new VeskPcmDecorder);
        ref_ptr<IGStream> stream = sound_test::StreamOf(file);
        decoder->Open(stream.Get());
        size_t total = 0;
        // Reads 4096-byte blocks until Read returns 0. The total is kept alive so the loop cannot
        // be dropped.
        while (const uint32_t got = decoder->Read(block.data(), uint32_t(block.size())))
            total += got;
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_DecoderVorbisThirtySeconds)->Unit(benchmark::kMillisecond);

// The peer decodes the bare Ogg bytes, with no WAV wrapper, through DecodeWithOvRead into samples.
void BM_OvReadThirtySeconds(benchmark::State& state)
{
    const std::vector<uint8_t>& ogg = ThirtySecondsOfVorbis();
    std::vector<int16_t> samples;
    for (auto _ : state) {
        DecodeWithOvRead(ogg, &samples);
        benchmark::DoNotOptimize(samples.data());
    }
}
BENCHMARK(BM_OvReadThirtySeconds)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
