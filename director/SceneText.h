// Text helpers of the scene effects: splitting speaker and voice lists at
// the full-width "＠" on character boundaries (a trail byte never starts a
// match, a lead byte at the very end is one character).
#pragma once

#include <string>
#include <vector>

// The parts between the marks; empty parts are kept ("" gives one empty
// part, a final mark a last empty one).
std::vector<std::string> SplitAtSpeakerMark(const std::string& text);

// The characters of a CP932 text, each one or two bytes.
std::vector<std::string> SplitCharacters(const std::string& text);
