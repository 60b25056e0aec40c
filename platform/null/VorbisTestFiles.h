// Ogg Vorbis helpers for tests, benchmarks and the data tool's checks: an
// encoder that makes a stream from 16-bit PCM in memory (libvorbisenc) and
// the reference decode of a stream through vorbisfile's 16-bit reader.
#pragma once

#include <cstdint>
#include <vector>

// Interleaved 16-bit samples to one Ogg Vorbis stream (variable bit rate
// at the quality given, -0.1 to 1.0). Empty on failure.
std::vector<uint8_t> EncodeOggVorbis(const int16_t* samples, uint32_t frames, uint32_t channels, uint32_t rate,
                                     float quality, uint32_t serial = 1);

// The whole stream through ov_read (16-bit little-endian signed), as
// interleaved samples. False when vorbisfile cannot open it.
bool DecodeWithOvRead(const std::vector<uint8_t>& stream, std::vector<int16_t>* samples);
