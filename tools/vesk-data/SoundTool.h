// vesk-data sound: looking into, decoding and mixing the game's sounds with
// the engine's own decoder, sounds and managers on the hand-pulled output.
//
//   vesk-data sound info FILE          the WAVE file's walk and the decoder's
//                                      output, one fact a line
//   vesk-data sound decode IN OUT      the decoder's output (no loop) as PCM
//   vesk-data sound mix SCRIPT OUT     the mixer's output for a script
//
// A mix script has lines "MS VERB ARGS" (times never going back, '#'
// starts a comment): master L, music PATH LOOP IN OUT START, music-stop
// FADE, music-volume L, music-subvolume L, register ID PATH COUNT, play ID,
// se NAME PATH LOOP, se-volume NAME L, se-pan NAME P, se-stop NAME,
// se-master L, end. Game paths are relative to the script's folder. The
// clock moves in 10 ms steps: the commands due, both managers' steps, the
// feeding pass at each multiple of 50 ms, then 441 frames of output.
// Output files are 16-bit PCM WAVE files with a 44-byte header.
#pragma once

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

// args[0] is "sound". fail(message, status) reports bad input and does not
// return (status 1 bad data, 2 bad command line).
int RunSoundTool(const std::vector<std::string>& args, std::ostream& out,
                 const std::function<void(const std::string&, int)>& fail);
