// A small JSON reader for "vesk-data cdb build": objects, arrays, strings
// (with the usual escapes, \uXXXX included), numbers, true/false/null.
// Object members keep their order. Errors carry the byte offset.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct JsonValue {
  enum class Kind { Null, Bool, Number, String, Array, Object };
  Kind kind = Kind::Null;
  bool boolean = false;
  double number = 0;
  bool integral = false;  // the number had no fraction or exponent
  std::string text;        // UTF-8
  std::vector<JsonValue> items;
  std::vector<std::pair<std::string, JsonValue>> members;
};

// Parses the whole text; false with a one-line message on error.
bool ParseJson(const std::string& text, JsonValue& out, std::string& error);
