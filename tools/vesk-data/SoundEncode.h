// vesk-data sound encode: 16-bit PCM WAVE files turned into the kinds of
// WAVE file the game plays, for the demo title's build.
//
//   vesk-data sound encode pcm16|pcm8|ima|vorbis IN.wav OUT.wav
//       [--loop SAMPLE] [--quality Q] [--chunk ID=TEXT]...
//
// IN is read by the engine's own WAVE reader and must be 16-bit PCM, one or
// two channels, 8000 to 96000 Hz. ima writes standard blocks (tag 0x11) with
// a "fact" count; vorbis writes one Ogg Vorbis stream (tag 0x674F, a fixed
// serial, quality Q, default 0.4) as the data chunk. --loop adds cue 1 at
// SAMPLE labelled "loop"; --chunk puts TEXT's bytes in a chunk ID before
// "data" (odd lengths padded). The output is written through a temporary
// file and a rename.
#pragma once

#include <functional>
#include <string>
#include <vector>

// args[0] is "sound", args[1] "encode". fail(message, status) does not
// return (status 1 bad data, 2 bad command line).
int RunSoundEncode(const std::vector<std::string>& args,
                   const std::function<void(const std::string&, int)>& fail);
