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

// The rate converter's low-pass filter: sin(pi u) / (pi u) under a Kaiser
// window, u counted in zero crossings. The pass band ends at kCutoff of the
// lower Nyquist frequency; with 28 zero crossings a side and beta 9 the
// transition is about 0.09 of that rate wide and the stop band lies some
// 90 dB down, so it begins just below the Nyquist frequency itself.
constexpr int kZeroCrossings = 28;
constexpr int kTableSteps = 512; // table points per zero crossing
constexpr double kCutoff = 0.9;
constexpr double kKaiserBeta = 9.0;
constexpr int kTableSize = kZeroCrossings * kTableSteps;

double BesselI0(double x)
{
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 64; ++k) {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
        if (term < sum * 1e-17)
            break;
    }
    return sum;
}

// The filter at u = i / kTableSteps for i below kTableSize, then zeros (the
// interpolation's last step ends on one).
const std::vector<float>& FilterTable()
{
    static const std::vector<float> table = [] {
        constexpr double pi = 3.14159265358979323846;
        std::vector<float> t(kTableSize + 2, 0.0f);
        const double norm = BesselI0(kKaiserBeta);
        for (int i = 0; i < kTableSize; ++i) {
            const double u = double(i) / kTableSteps;
            const double x = u / kZeroCrossings;
            const double window = BesselI0(kKaiserBeta * std::sqrt(1.0 - x * x)) / norm;
            const double sinc = i == 0 ? 1.0 : std::sin(pi * u) / (pi * u);
            t[size_t(i)] = float(sinc * window);
        }
        return t;
    }();
    return table;
}

// The filter's cutoff in source frames: the pass band of the lower of the
// two rates, as a fraction of the source's own.
double CutoffOf(uint32_t rate)
{
    return kCutoff * std::min(1.0, double(kOutputRate) / double(rate));
}

// Taps on each side of the position for a source rate.
uint32_t TapsOf(uint32_t rate)
{
    return uint32_t(std::ceil(kZeroCrossings / CutoffOf(rate)));
}

// The filter's weight for a tap t source frames from the position, the
// cutoff given in source frames.
inline float WeightAt(float t, float cutoff)
{
    const std::vector<float>& table = FilterTable();
    const float a = std::fabs(t) * cutoff * kTableSteps;
    const int32_t i = int32_t(a);
    if (i >= kTableSize)
        return 0.0f;
    return (table[size_t(i)] + (table[size_t(i) + 1] - table[size_t(i)]) * (a - float(i))) * cutoff;
}

// Sources at or below the output rate all use the same filter, so its
// weights are worked out once at kPhases + 1 evenly spaced positions
// between two frames and interpolated between the two nearest. Row p holds
// the 2 * kBankTaps weights for the position p / kPhases of the way from
// frame index to index + 1.
constexpr uint32_t kPhases = 256;
const uint32_t kBankTaps = TapsOf(kOutputRate);

const std::vector<float>& PhaseBank()
{
    static const std::vector<float> bank = [] {
        const uint32_t n = 2 * kBankTaps;
        const float cutoff = float(CutoffOf(kOutputRate));
        std::vector<float> b(size_t(kPhases + 1) * n);
        for (uint32_t p = 0; p <= kPhases; ++p)
            for (uint32_t k = 0; k < n; ++k)
                b[size_t(p) * n + k] =
                    WeightAt(float(int32_t(k) + 1 - int32_t(kBankTaps)) - float(p) / float(kPhases), cutoff);
        return b;
    }();
    return bank;
}

// Sum of x[k] * w[k] over n taps (n a multiple of 8), in eight lanes.
inline float Dot(const float* x, const float* w, uint32_t n)
{
    float lane[8] = {};
    for (uint32_t k = 0; k < n; k += 8)
        for (uint32_t j = 0; j < 8; ++j)
            lane[j] += x[k + j] * w[k + j];
    return ((lane[0] + lane[4]) + (lane[1] + lane[5])) + ((lane[2] + lane[6]) + (lane[3] + lane[7]));
}

inline float SampleAt(const MixVoice& v, uint32_t frame, uint32_t channel)
{
    const uint32_t i = frame * v.blockAlign;
    if (v.bits == 8)
        return float((int32_t(v.data[i + channel]) - 128) << 8);
    const uint32_t at = i + channel * 2;
    return float(int16_t(uint16_t(v.data[at] | (v.data[at + 1] << 8))));
}

// Fetches the next source frame into the window: a looping voice wraps
// round its buffer; a one-shot voice has silence before its start and
// after its end.
void FetchFrame(MixVoice& v)
{
    ResampleWindow& w = v.window;
    float l = 0.0f, r = 0.0f;
    const int64_t f = w.fetchNext;
    if (f >= 0 && f < int64_t(v.frames)) {
        l = SampleAt(v, uint32_t(f), 0);
        r = v.channels == 2 ? SampleAt(v, uint32_t(f), 1) : l;
    }
    ++w.fetchNext;
    if (v.looping && w.fetchNext >= int64_t(v.frames))
        w.fetchNext = 0;
    const uint32_t at = w.head & (ResampleWindow::kSize - 1);
    w.left[at] = w.left[at + ResampleWindow::kSize] = l;
    w.right[at] = w.right[at + ResampleWindow::kSize] = r;
    ++w.head;
}

// Fills the window with the frames around the voice's position.
void FillWindow(MixVoice& v, uint32_t taps)
{
    ResampleWindow& w = v.window;
    w.taps = taps;
    w.head = 0;
    int64_t first = int64_t(v.position >> 32) - int64_t(taps) + 1;
    if (v.looping) {
        first %= int64_t(v.frames);
        if (first < 0)
            first += int64_t(v.frames);
    }
    w.fetchNext = first;
    for (uint32_t k = 0; k < 2 * taps; ++k)
        FetchFrame(v);
    w.valid = true;
}

} // namespace

void SoundMixer::MixVoiceInto(MixVoice& v, float* sum, uint32_t frames)
{
    if (!v.playing || v.frames == 0)
        return;
    const uint64_t step = (uint64_t(v.rate) << 32) / kOutputRate;
    if (step != (uint64_t(1) << 32) || uint32_t(v.position) != 0) {
        MixVoiceResampled(v, sum, frames);
        return;
    }
    // At the output rate on a whole frame: the samples as they are.
    v.window.valid = false;
    const uint64_t end = uint64_t(v.frames) << 32;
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
        sum[2 * f] += SampleAt(v, index, 0) * v.gainLeft;
        sum[2 * f + 1] += SampleAt(v, index, right) * v.gainRight;
        v.position += step;
    }
    // A one-shot sound whose last frame has been played has stopped.
    if (!v.looping && v.position >= end) {
        v.playing = false;
        v.position = 0;
    }
}

void SoundMixer::MixVoiceResampled(MixVoice& v, float* sum, uint32_t frames)
{
    const uint64_t end = uint64_t(v.frames) << 32;
    const uint64_t step = (uint64_t(v.rate) << 32) / kOutputRate;
    const uint32_t taps = TapsOf(v.rate);
    ResampleWindow& w = v.window;
    if (!w.valid || w.taps != taps) {
        if (v.position >= end)
            v.position = v.looping ? v.position % end : end;
        FillWindow(v, taps);
    }
    const uint32_t n = 2 * taps;
    const uint32_t padded = (n + 7) & ~7u; // the weights past n are zero
    const bool fromBank = v.rate <= kOutputRate;
    const float* bank = PhaseBank().data();
    const float cutoff = float(CutoffOf(v.rate));
    const bool stereo = v.channels == 2;
    float weights[ResampleWindow::kSize] = {};
    for (uint32_t f = 0; f < frames; ++f) {
        if (v.position >= end) {
            if (!v.looping) {
                v.playing = false;
                v.position = 0;
                w.valid = false;
                return;
            }
            v.position %= end;
        }
        // The window holds frames index - taps + 1 .. index + taps.
        const uint32_t frac = uint32_t(v.position);
        if (fromBank) {
            const uint32_t p = frac >> 24;
            const float between = float(frac & 0xFFFFFF) * (1.0f / 16777216.0f);
            const float* a = bank + size_t(p) * n;
            const float* b = a + n;
            for (uint32_t k = 0; k < n; ++k)
                weights[k] = a[k] + (b[k] - a[k]) * between;
        } else {
            const float at = float(frac) * (1.0f / 4294967296.0f);
            for (uint32_t k = 0; k < n; ++k)
                weights[k] = WeightAt(float(int32_t(k) + 1 - int32_t(taps)) - at, cutoff);
        }
        const uint32_t start = (w.head - n) & (ResampleWindow::kSize - 1);
        const float l = Dot(w.left.data() + start, weights, padded);
        const float r = stereo ? Dot(w.right.data() + start, weights, padded) : l;
        sum[2 * f] += l * v.gainLeft;
        sum[2 * f + 1] += r * v.gainRight;
        const uint64_t before = v.position >> 32;
        v.position += step;
        for (uint64_t k = before; k < (v.position >> 32); ++k)
            FetchFrame(v);
    }
    if (!v.looping && v.position >= end) {
        v.playing = false;
        v.position = 0;
        w.valid = false;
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
