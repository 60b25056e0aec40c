/*
 * Turns a text sound recipe into interleaved 16-bit samples and can wrap them as a WAVE file.
 * MakeSoundRecipe reads the lines in order. Setting commands (wave, volume, pan, env, and rate and
 * channels before any sound) change state that the later sound commands use. Each sound command
 * turns its milliseconds into frames through a running total capped at ten minutes, then appends
 * samples through one writer that applies the fade envelope, volume and pan. The helpers in the
 * anonymous namespace give one waveform value, the pitch of a note name, and one voiced-vowel
 * sample. SoundToWav serialises the finished result.
 */
#include "tools/demo-build/SoundRecipe.h"

#include <algorithm>
#include <cmath>

#include "tools/demo-build/DemoSource.h"

namespace fs = std::filesystem;

namespace {

// Ten minutes in milliseconds, compared against the sum of all lengths in the recipe.
constexpr int64_t kMaxMs = 10 * 60 * 1000;
constexpr double kPi = 3.14159265358979323846;

// Only the fractional part of the phase matters, so any phase value works. Any kind other than the
// three named ones gives a sine. For the triangle, f = 0, 0.25, 0.5 and 0.75 give -1, 0, 1 and 0.
double Wave(const std::string& kind, double phase) // phase in cycles
{
    const double f = phase - std::floor(phase);
    if (kind == "square")
        return f < 0.5 ? 1.0 : -1.0;
    if (kind == "saw")
        return 2.0 * f - 1.0;
    if (kind == "triangle")
        return f < 0.5 ? 4.0 * f - 1.0 : 3.0 - 4.0 * f;
    return std::sin(2.0 * kPi * f);
}

// Semitones from A4 for a note name, or false.
bool NoteOffset(const std::string& name, int* semitones)
{
    // Indexed by letter minus 'A', the table holds semitones above C in the same octave. "A4"
    // gives 9 + 48 - 57 = 0, "C4" gives -9, and "Bb5" gives 11 - 1 + 60 - 57 = 13.
    static const int base[7] = {9, 11, 0, 2, 4, 5, 7}; // A B C D E F G from C
    if (name.size() < 2 || name[0] < 'A' || name[0] > 'G')
        return false;
    int n = base[name[0] - 'A'];
    size_t i = 1;
    if (name[i] == '#')
        ++n, ++i;
    else if (name[i] == 'b')
        --n, ++i;
    // Exactly one octave digit, 0 to 8, must end the name, so "C", "C10" and "Cx4" are refused.
    if (i + 1 != name.size() || name[i] < '0' || name[i] > '8')
        return false;
    *semitones = n + 12 * (name[i] - '0') - (9 + 12 * 4);
    return true;
}

// The first two formants of the five vowels, in Hz.
bool VowelFormants(char vowel, double* f1, double* f2)
{
    switch (vowel) {
    case 'a': *f1 = 800, *f2 = 1200; return true;
    case 'i': *f1 = 300, *f2 = 2300; return true;
    case 'u': *f1 = 350, *f2 = 1400; return true;
    case 'e': *f1 = 500, *f2 = 1900; return true;
    case 'o': *f1 = 500, *f2 = 800; return true;
    default: return false;
    }
}

// A voiced vowel: the harmonics of the pitch, each weighted by how near it
// lies to the vowel's formants.
double VowelSample(double pitch, double f1, double f2, double t)
{
    double v = 0, norm = 0;
    // Only harmonics below 4000 Hz are summed. With pitch held to 60..600 Hz, at least six are
    // summed.
    for (int h = 1; h * pitch < 4000.0; ++h) {
        const double f = h * pitch;
        // A harmonic's weight is 1 when it sits on f1 and falls to half 90 Hz away. The second
        // term adds up to 0.6 near f2, falling to half 120 Hz away.
        const double a = 1.0 / (1.0 + std::pow((f - f1) / 90.0, 2)) + 0.6 / (1.0 + std::pow((f - f2) / 120.0, 2));
        v += a * std::sin(2.0 * kPi * f * t);
        norm += a;
    }
    // Dividing by the summed weights keeps the mix within ±1 before the 1.6 gain. The writer
    // clamps anything beyond 16 bits.
    return norm > 0 ? v / norm * 1.6 : 0.0;
}

} // namespace

SoundRecipeResult MakeSoundRecipe(const fs::path& demoDir, const std::string& name)
{
    const fs::path path = DemoSourcePath(demoDir, name, name, 0);
    const std::vector<std::string> lines = SplitLines(ReadWholeFile(path, name));
    SoundRecipeResult out;
    std::string wave = "sine";
    double volume = 0.5, pan = 0.0;
    int64_t attackMs = 5, releaseMs = 5;
    int64_t totalMs = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        const int line = int(i + 1);
        const std::vector<std::string> w = SplitWords(lines[i]);
        // A word starting with '#' makes a comment even when indented.
        if (w.empty() || w[0][0] == '#')
            continue;
        // The count includes the command word, so need(3) reports "takes 2 values".
        auto need = [&](size_t count) {
            if (w.size() != count)
                FailAt(name, line, "\"" + w[0] + "\" takes " + std::to_string(count - 1) + " values");
        };
        auto num = [&](const std::string& s, int64_t low, int64_t high, const char* what) {
            return ParseNumber(s, low, high, name, line, what);
        };
        // The length is added to the running total before it is converted, using the rate at the
        // time of the call. At 22050 Hz, 100 ms gives 2205 frames; fractions of a frame are
        // dropped.
        auto frames = [&](int64_t ms) {
            totalMs += ms;
            if (totalMs > kMaxMs)
                FailAt(name, line, "the sound is longer than 10 minutes");
            return int64_t(out.rate) * ms / 1000;
        };
        auto put = [&](int64_t count, auto sampleAt) {
            // Attack and release in frames are recomputed for each sound. At 22050 Hz, 5 ms gives
            // 110 frames. Where the fade-in and fade-out overlap in a short sound, the smaller
            // gain wins.
            const int64_t a = int64_t(out.rate) * attackMs / 1000, r = int64_t(out.rate) * releaseMs / 1000;
            for (int64_t k = 0; k < count; ++k) {
                double env = 1.0;
                if (a > 0 && k < a)
                    env = double(k) / double(a);
                if (r > 0 && count - k < r)
                    env = std::min(env, double(count - k) / double(r));
                const double v = sampleAt(k) * env * volume * 32767.0;
                if (out.channels == 1) {
                    // The value is clamped before rounding, so out-of-range values saturate
                    // instead of wrapping in the int16_t cast.
                    out.samples.push_back(int16_t(std::lround(std::clamp(v, -32768.0, 32767.0))));
                } else {
                    // Pan only turns down the side away from it. Pan 0.5 gives left 0.5 and right
                    // 1.0; pan -0.5 gives left 1.0 and right 0.5. In mono, pan is not read.
                    const double left = pan > 0 ? 1.0 - pan : 1.0, right = pan < 0 ? 1.0 + pan : 1.0;
                    out.samples.push_back(int16_t(std::lround(std::clamp(v * left, -32768.0, 32767.0))));
                    out.samples.push_back(int16_t(std::lround(std::clamp(v * right, -32768.0, 32767.0))));
                }
            }
        };
        const std::string& c = w[0];
        if (c == "rate" || c == "channels") {
            need(2);
            // Frame counts and the loop point depend on rate and channels, so these are refused
            // once any sample exists, including samples from a rest.
            if (!out.samples.empty())
                FailAt(name, line, "\"" + c + "\" after the first sound");
            if (c == "rate")
                out.rate = uint32_t(num(w[1], 8000, 96000, "rate"));
            else
                out.channels = uint32_t(num(w[1], 1, 2, "channels"));
        } else if (c == "wave") {
            need(2);
            if (w[1] != "sine" && w[1] != "square" && w[1] != "saw" && w[1] != "triangle")
                FailAt(name, line, "unknown wave \"" + w[1] + "\"");
            wave = w[1];
        } else if (c == "volume") {
            need(2);
            volume = double(num(w[1], 0, 100, "volume")) / 100.0;
        } else if (c == "pan") {
            need(2);
            pan = double(num(w[1], -100, 100, "pan")) / 100.0;
        } else if (c == "env") {
            need(3);
            attackMs = num(w[1], 0, 60000, "attack");
            releaseMs = num(w[2], 0, 60000, "release");
        } else if (c == "tone" || c == "note") {
            need(3);
            double hz = 0;
            if (c == "tone") {
                hz = double(num(w[1], 1, 20000, "frequency"));
            } else {
                int semis = 0;
                if (!NoteOffset(w[1], &semis))
                    FailAt(name, line, "\"" + w[1] + "\" is no note name");
                // Equal temperament from A4 = 440 Hz: "C4" (-9 semitones) gives 440 × 2^(-0.75),
                // about 261.6 Hz.
                hz = 440.0 * std::pow(2.0, semis / 12.0);
            }
            const double rate = out.rate;
            // The phase comes from the frame index, so each tone starts at phase 0.
            put(frames(num(w[2], 0, kMaxMs, "length")), [&](int64_t k) { return Wave(wave, hz * double(k) / rate); });
        } else if (c == "slide") {
            need(4);
            const double from = double(num(w[1], 1, 20000, "frequency")), to = double(num(w[2], 1, 20000, "frequency"));
            const int64_t count = frames(num(w[3], 0, kMaxMs, "length"));
            // The phase is accumulated so the changing frequency never jumps the waveform. max(1,
            // count) guards the division, and a zero-length slide writes nothing.
            double phase = 0;
            const double rate = out.rate;
            put(count, [&](int64_t k) {
                const double hz = from + (to - from) * double(k) / double(std::max<int64_t>(1, count));
                const double v = Wave(wave, phase);
                phase += hz / rate;
                return v;
            });
        } else if (c == "voice") {
            need(4);
            // Each vowel makes its own frames() call, so each vowel's length counts toward the
            // ten-minute cap.
            const int64_t each = num(w[2], 1, 5000, "length");
            const double pitch = double(num(w[3], 60, 600, "pitch"));
            const double rate = out.rate;
            const std::string& vowels = w[1];
            for (size_t v = 0; v < vowels.size(); ++v) {
                double f1 = 0, f2 = 0;
                if (!VowelFormants(vowels[v], &f1, &f2))
                    FailAt(name, line, std::string("\"") + vowels[v] + "\" is not one of the vowels a i u e o");
                // The pitch falls a little through the phrase, as speech does.
                const double p = pitch * (1.0 - 0.15 * double(v) / double(vowels.size()));
                // With pitch 200 and vowels "aiu", the vowels sound at 200, 190 and 180 Hz. put
                // runs before the loop moves on, so the lambda's references to p, f1 and f2 stay
                // valid.
                put(frames(each), [&](int64_t k) { return VowelSample(p, f1, f2, double(k) / rate); });
            }
        } else if (c == "noise") {
            need(3);
            const int64_t count = frames(num(w[1], 0, kMaxMs, "length"));
            // Any 32-bit seed is taken. The state starts afresh for each noise command, so the
            // same seed repeats the same noise.
            uint32_t state = uint32_t(num(w[2], 0, 0xFFFFFFFFll, "seed"));
            put(count, [&](int64_t) {
                // A linear congruential step with unsigned wraparound. The 16 bits above the
                // lowest 8 map to [-1, 1).
                state = state * 1103515245u + 12345u;
                return double(int32_t((state >> 8) & 0xFFFF) - 32768) / 32768.0;
            });
        } else if (c == "rest") {
            need(2);
            const int64_t count = frames(num(w[1], 0, kMaxMs, "length"));
            // Silence skips the envelope, volume and pan but still counts toward the ten-minute
            // total.
            out.samples.insert(out.samples.end(), size_t(count) * out.channels, int16_t(0));
        } else if (c == "loop") {
            need(1);
            // The loop point is the current end in frames; a later "loop" replaces an earlier one.
            out.loop = int64_t(out.samples.size() / out.channels);
        } else {
            FailAt(name, line, "unknown command \"" + c + "\"");
        }
    }
    // A recipe with only settings fails here, but one made only of rests passes.
    if (out.samples.empty())
        FailAt(name, 0, "no sound in the recipe");
    // A loop point with nothing after it is refused. Without a loop, -1 always passes.
    if (out.loop >= int64_t(out.samples.size() / out.channels))
        FailAt(name, 0, "the loop point is at the end of the sound");
    return out;
}

std::string SoundToWav(const SoundRecipeResult& s)
{
    std::string b;
    // Values are written little-endian, as RIFF expects.
    auto put = [&](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            b.push_back(char((v >> (8 * i)) & 0xFF));
    };
    // Two bytes per sample. Ten minutes of 96000 Hz stereo is 115,200,000 bytes, which fits in 32
    // bits.
    const uint32_t data = uint32_t(s.samples.size() * 2);
    b += "RIFF";
    // The RIFF size counts everything after its own 8-byte header: 36 bytes of header fields plus
    // the data.
    put(36 + data, 4);
    b += "WAVEfmt ";
    // fmt chunk: length 16, format 1 (integer PCM), channels, rate, then bytes per second. Mono at
    // 22050 Hz gives 44100 bytes per second and a block align of 2.
    put(16, 4), put(1, 2), put(s.channels, 2), put(s.rate, 4), put(s.rate * 2 * s.channels, 4);
    put(2 * s.channels, 2), put(16, 2);
    b += "data";
    put(data, 4);
    // The uint16_t cast keeps the two's-complement bits of negative samples.
    for (int16_t v : s.samples)
        put(uint16_t(v), 2);
    return b;
}
