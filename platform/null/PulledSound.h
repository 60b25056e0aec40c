// The hand-pulled sound back end: the DirectSound shape without a device.
// A test (or the data tool) chooses where Initialize sends the output and,
// in the pulled mode, takes the mixer's exact samples itself.
#pragma once

#include <cstdint>

enum class SoundOutput {
    Device, // the SDL audio device (the program's default)
    Pulled, // no device: PullSoundFrames takes the output
    None,   // no device at all: Initialize fails
};

// Where later DirectSound objects send their output.
void SetSoundOutputForTesting(SoundOutput output);

// Mixes frames stereo 16-bit frames (44.1 kHz) of the pulled device into
// out. False (out untouched) when no pulled device is open.
bool PullSoundFrames(int16_t* out, uint32_t frames);

// Sets the output for the life of a scope.
class ScopedSoundOutput {
public:
    explicit ScopedSoundOutput(SoundOutput output) { SetSoundOutputForTesting(output); }
    ~ScopedSoundOutput() { SetSoundOutputForTesting(SoundOutput::Device); }
    ScopedSoundOutput(const ScopedSoundOutput&) = delete;
    ScopedSoundOutput& operator=(const ScopedSoundOutput&) = delete;
};
