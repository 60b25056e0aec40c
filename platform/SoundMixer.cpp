#include "platform/SoundMixer.h"

#include <algorithm>
#include <cmath>

namespace platform_sound {

float GainOfLevel(int64_t level)
{
    if (level <= -10000)
        return 0.0f;
    if (level >= 0)
        return 1.0f;
    return std::pow(10.0f, float(level) / 2000.0f);
}

void SoundMixer::AddVoice(MixVoice* voice)
{
    m_voices.push_back(voice);
}

void SoundMixer::RemoveVoice(MixVoice* voice)
{
    std::erase(m_voices, voice);
}

namespace {

inline float SampleAt(const MixVoice& v, uint32_t frame, uint32_t channel)
{
    const uint32_t i = frame * v.blockAlign;
    if (v.bits == 8)
        return float((int32_t(v.data[i + channel]) - 128) << 8);
    const uint32_t at = i + channel * 2;
    return float(int16_t(uint16_t(v.data[at] | (v.data[at + 1] << 8))));
}

} // namespace

void SoundMixer::MixVoiceInto(MixVoice& v, float* sum, uint32_t frames)
{
    if (!v.playing || v.frames == 0)
        return;
    const uint64_t end = uint64_t(v.frames) << 32;
    const uint64_t step = (uint64_t(v.rate) << 32) / kOutputRate;
    const uint32_t right = v.channels == 2 ? 1 : 0;
    for (uint32_t f = 0; f < frames; ++f) {
        if (v.position >= end) {
            if (!v.looping) {
                v.playing = false;
                v.position = 0;
                return;
            }
            v.position %= end;
        }
        const uint32_t index = uint32_t(v.position >> 32);
        uint32_t next = index + 1;
        if (next >= v.frames)
            next = v.looping ? 0 : index;
        const float frac = float(uint32_t(v.position)) * (1.0f / 4294967296.0f);
        const float l0 = SampleAt(v, index, 0);
        const float l1 = SampleAt(v, next, 0);
        const float r0 = SampleAt(v, index, right);
        const float r1 = SampleAt(v, next, right);
        const float l = l0 + (l1 - l0) * frac;
        const float r = r0 + (r1 - r0) * frac;
        sum[2 * f] += l * v.gainLeft;
        sum[2 * f + 1] += r * v.gainRight;
        v.position += step;
    }
    // A one-shot sound whose last frame has been played has stopped.
    if (!v.looping && v.position >= end) {
        v.playing = false;
        v.position = 0;
    }
}

void SoundMixer::Mix(int16_t* out, uint32_t frames)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_sum.assign(size_t(frames) * 2, 0.0f);
    for (MixVoice* v : m_voices)
        MixVoiceInto(*v, m_sum.data(), frames);
    for (size_t i = 0; i < m_sum.size(); ++i) {
        const long value = std::lround(std::nearbyint(m_sum[i]));
        out[i] = int16_t(std::clamp<long>(value, -32768, 32767));
    }
}

} // namespace platform_sound
