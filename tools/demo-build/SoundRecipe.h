// Sound recipes of the demo title (sound/*.snd): a command a line, '#'
// starting a comment line; sounds follow one another in time.
//
//   rate HZ                 8000 to 96000 (default 22050), before any sound
//   channels 1|2            (default 1), before any sound
//   wave sine|square|saw|triangle
//   volume PERCENT          0 to 100 (default 50)
//   pan PERCENT             -100 (left) to 100 (right), stereo only
//   env ATTACK_MS RELEASE_MS  linear fade in and out of each tone
//   tone HZ MS              a tone
//   slide FROM_HZ TO_HZ MS  a tone gliding between two pitches
//   note NAME MS            a tone by note name (C4, F#3, Bb5; A4 = 440 Hz)
//   voice VOWELS MS PITCH   a spoken phrase: each vowel (a i u e o) MS long,
//                           its harmonics shaped by the vowel's formants
//   noise MS SEED           seeded white noise
//   rest MS                 silence
//   loop                    the loop point: the sample the sound is at
// A sound lasts at most 10 minutes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct SoundRecipeResult {
    uint32_t rate = 22050;
    uint32_t channels = 1;
    std::vector<int16_t> samples; // interleaved
    int64_t loop = -1;            // sample frame, -1 without
};

// Throws DemoBuildError.
SoundRecipeResult MakeSoundRecipe(const std::filesystem::path& demoDir, const std::string& name);

// A 16-bit PCM WAVE file of the result.
std::string SoundToWav(const SoundRecipeResult& sound);
