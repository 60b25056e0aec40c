// The mixer behind the DirectSound shape (platform internal): a list of
// voices, each a PCM buffer with its play position, rate and gains, summed
// into 44.1 kHz 16-bit stereo. The voices are read by whoever pulls the
// output (the SDL device's thread, or a test) and changed by the buffer
// objects on the main thread, both under the mixer's lock.
//
// A voice at the output rate is mixed sample for sample. Any other rate is
// converted by a band-limited (Kaiser-windowed sinc) interpolator whose
// pass band ends below the lower of the two Nyquist frequencies, so that a
// 22.05 kHz sound leaves no mirror image above 11 kHz and a faster one no
// alias below it.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <vector>

namespace platform_sound {

inline constexpr uint32_t kOutputRate = 44100;

// The source frames around a resampled voice's position, as the converter
// last fetched them. Each frame is stored twice, kSize apart, so that any
// run of taps is contiguous.
struct ResampleWindow {
    static constexpr uint32_t kSize = 512; // a power of two above twice the most taps
    bool valid = false;
    uint32_t taps = 0;      // per side, for the rate it was filled at
    uint32_t head = 0;      // frames fetched so far (the ring's write index)
    int64_t fetchNext = 0;  // source frame fetched next (negative: before the start)
    std::array<float, 2 * kSize> left{};
    std::array<float, 2 * kSize> right{};
};

struct MixVoice {
    std::vector<uint8_t> data;
    uint32_t frames = 0;      // whole frames in data
    uint16_t channels = 1;    // 1 or 2
    uint16_t bits = 16;       // 8 (unsigned) or 16 (signed)
    uint16_t blockAlign = 2;
    uint32_t rate = 44100;    // frames per second as played
    uint64_t position = 0;    // frames, 32.32 fixed point
    bool playing = false;
    bool looping = false;
    float gainLeft = 1.0f;
    float gainRight = 1.0f;
    // Refetched whenever the position jumps (play, seek, stop).
    ResampleWindow window;
};

// Gain of a level in hundredths of a decibel: 10^(level / 2000), with the
// level clamped to [-10000, 0]; exactly 0 at -10000 and 1 at 0.
float GainOfLevel(int64_t level);

class SoundMixer {
public:
    std::mutex& Mutex() { return m_mutex; }
    // Both under the lock. Voices mix in the order they were added.
    void AddVoice(MixVoice* voice);
    void RemoveVoice(MixVoice* voice);
    // Mixes frames stereo frames into out (takes the lock).
    void Mix(int16_t* out, uint32_t frames);

private:
    void MixVoiceInto(MixVoice& voice, float* sum, uint32_t frames);
    void MixVoiceResampled(MixVoice& voice, float* sum, uint32_t frames);

    std::mutex m_mutex;
    std::vector<MixVoice*> m_voices;
    std::vector<float> m_sum;
};

// The SDL output (platform/sdl/): opens the default device pulling mixer;
// null when no device can be opened.
struct SdlOutput;
SdlOutput* OpenSdlOutput(SoundMixer* mixer);
void CloseSdlOutput(SdlOutput* output);

} // namespace platform_sound
