// Writes the fuzz seeds of fuzz_wav into a folder: a PCM, an IMA ADPCM and
// an Ogg Vorbis WAVE file, each with a cue labelled "loop".
#include <cstdio>
#include <string>
#include <vector>

#include "platform/null/VorbisTestFiles.h"
#include "sound/tests/SoundFixtures.h"

namespace {

using sound_test::Bytes;
using sound_test::WavBuilder;

void Save(const std::string& path, const Bytes& bytes)
{
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    const std::string dir = argv[1];
    const std::vector<int16_t> tone = sound_test::Tone(2000, 2, 22050, 440);
    Save(dir + "/pcm.wav",
         WavBuilder().Pcm(2, 22050, 16).Cues({{1, 300}}).Labels({{1, "loop"}}).Data(sound_test::AsBytes(tone)).Build());
    Save(dir + "/ima.wav", sound_test::ImaWav(sound_test::EncodeIma(tone, 2, 256), 2, 22050, 256, 2000));
    const std::vector<uint8_t> ogg = EncodeOggVorbis(tone.data(), 2000, 2, 22050, 0.1f);
    Save(dir + "/vorbis.wav", WavBuilder().Format(0x674F, 2, 22050, 8000, 1, 16).Data(Bytes(ogg.begin(), ogg.end())).Build());
    return 0;
}
