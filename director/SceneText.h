// Text helpers of the scene effects: splitting speaker and voice lists at
// the full-width "＠" on character boundaries (a trail byte never starts a
// match, a lead byte at the very end is one character).
#pragma once

#include <string>
#include <vector>

// The parts between the marks; empty parts are kept ("" gives one empty
// part, a final mark a last empty one).
std::vector<std::string> SplitAtSpeakerMark(const std::string& text);

// The same split at any one character mark (one or two bytes), for lists
// with another separator (the history's "|"-separated voices).
std::vector<std::string> SplitAtCharacter(const std::string& text, const std::string& mark);

// The characters of a CP932 text, each one or two bytes.
std::vector<std::string> SplitCharacters(const std::string& text);

// A macro's parameter text split as the C format
// "%[^,],%[^,],%[^,],%[^,],%[^,],%[^,],%[^,],%[^,],%s" would, without any
// length limit: up to eight comma-free fields, then the rest up to the first
// blank; an empty field ends the split. Always nine texts.
std::vector<std::string> SplitMacroArguments(const std::string& text);

// A name that a tree reads as one item: not empty, no '/' or '\' character
// (a trail byte 5C is no separator).
bool IsPlainItemName(const std::string& name);
