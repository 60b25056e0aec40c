// Spectra of mixed output for the sound tests: the energy of a stretch of
// one channel of 44.1 kHz interleaved stereo, under a Hann window, by a
// plain DFT (slow, and independent of the code under test).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace test_spectrum {

inline constexpr double kMixRate = 44100.0;

struct Bands {
    double total = 0; // every bin but DC
    double above = 0; // bins at or above the given frequency
    double near = 0;  // bins within 200 Hz of the given tone
};

// n frames from firstFrame of channel (0 left, 1 right).
inline Bands MeasureBands(const std::vector<int16_t>& stereo, size_t firstFrame, size_t n, uint32_t channel,
                          double fromHz, double toneHz = -1000.0)
{
    std::vector<double> x(n), cosines(n), sines(n);
    for (size_t i = 0; i < n; ++i) {
        const double turn = 2.0 * M_PI * double(i) / double(n);
        x[i] = stereo[2 * (firstFrame + i) + channel] * (0.5 - 0.5 * std::cos(turn));
        cosines[i] = std::cos(turn);
        sines[i] = std::sin(turn);
    }
    Bands b;
    for (size_t k = 1; k < n / 2; ++k) {
        double re = 0, im = 0;
        for (size_t i = 0; i < n; ++i) {
            const size_t at = (k * i) % n;
            re += x[i] * cosines[at];
            im -= x[i] * sines[at];
        }
        const double power = re * re + im * im;
        const double hz = double(k) * kMixRate / double(n);
        b.total += power;
        if (hz >= fromHz)
            b.above += power;
        if (std::fabs(hz - toneHz) <= 200.0)
            b.near += power;
    }
    return b;
}

// What MeasureBands gives for a pure tone of this amplitude (n frames).
inline double ToneEnergy(double hz, double amplitude, size_t n)
{
    std::vector<int16_t> tone(2 * n);
    for (size_t i = 0; i < n; ++i)
        tone[2 * i] = int16_t(std::lround(amplitude * std::sin(2.0 * M_PI * hz * double(i) / kMixRate)));
    return MeasureBands(tone, 0, n, 0, kMixRate).total;
}

inline double Decibels(double ratio)
{
    return 10.0 * std::log10(std::max(ratio, 1e-30));
}

} // namespace test_spectrum
