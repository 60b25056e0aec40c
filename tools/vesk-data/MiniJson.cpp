// A small JSON reader (see MiniJson.h).
#include "tools/vesk-data/MiniJson.h"

#include <cmath>
#include <cstdlib>

namespace {

// Recursive-descent reader over a borrowed text. Each Value/Object/Array/String/Number call starts
// at pos_ and, on success, leaves pos_ just past what it read. The first failure sets error_ and
// every caller returns false until Parse copies that message out.
class Parser {
public:
  // Only a reference is kept, so the text must outlive the parser; ParseJson's argument does for
  // the whole call.
  explicit Parser(const std::string& text) : s_(text) {}

  // After the value only whitespace may follow: "1 2" fails with "unexpected text after the value
  // at byte 2".
  bool Parse(JsonValue& out, std::string& error) {
    if (!Value(out, 0)) {
      error = error_;
      return false;
    }
    Skip();
    if (pos_ != s_.size()) {
      error = At("unexpected text after the value");
      return false;
    }
    return true;
  }

private:
  // Each object member or array item is read one level deeper. A document nested past 200 levels
  // fails before recursing further, which keeps the C++ stack bounded.
  static constexpr int kMaxDepth = 200;

  std::string At(const std::string& what) { return what + " at byte " + std::to_string(pos_); }
  // Keeps only the first message, because outer calls that see the false must not replace the
  // cause. It always returns false, so callers can write "return Fail(...)".
  bool Fail(const std::string& what) {
    if (error_.empty()) error_ = At(what);
    return false;
  }
  void Skip() {
    while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\n' || s_[pos_] == '\r')) ++pos_;
  }
  // compare() clamps the count at the end of the text, so a shorter tail never matches. Only a
  // prefix is tested: "trux" matches nothing, but "truex" reads true and then fails on the 'x'.
  bool Literal(const char* word) {
    size_t n = std::char_traits<char>::length(word);
    if (s_.compare(pos_, n, word) != 0) return false;
    pos_ += n;
    return true;
  }

  // Dispatches on the first non-space byte. null and false only set what differs from a default
  // JsonValue, so v must arrive default-constructed; ParseJson and the fresh member/item locals
  // ensure that.
  bool Value(JsonValue& v, int depth) {
    if (depth > kMaxDepth) return Fail("nesting too deep");
    Skip();
    if (pos_ >= s_.size()) return Fail("unexpected end");
    char c = s_[pos_];
    if (c == '{') return Object(v, depth);
    if (c == '[') return Array(v, depth);
    if (c == '"') {
      v.kind = JsonValue::Kind::String;
      return String(v.text);
    }
    if (Literal("true")) {
      v.kind = JsonValue::Kind::Bool;
      v.boolean = true;
      return true;
    }
    if (Literal("false")) {
      v.kind = JsonValue::Kind::Bool;
      return true;
    }
    // Kind stays Null from the default-constructed value.
    if (Literal("null")) return true;
    if (c == '-' || (c >= '0' && c <= '9')) return Number(v);
    return Fail("unexpected character");
  }

  // Members are appended in text order and duplicate names are all kept. "{}" returns before the
  // loop, and a trailing comma as in {"a":1,} fails with "expected a member name".
  bool Object(JsonValue& v, int depth) {
    v.kind = JsonValue::Kind::Object;
    ++pos_;
    Skip();
    if (pos_ < s_.size() && s_[pos_] == '}') {
      ++pos_;
      return true;
    }
    for (;;) {
      Skip();
      if (pos_ >= s_.size() || s_[pos_] != '"') return Fail("expected a member name");
      std::string name;
      if (!String(name)) return false;
      Skip();
      if (pos_ >= s_.size() || s_[pos_] != ':') return Fail("expected ':'");
      ++pos_;
      JsonValue member;
      if (!Value(member, depth + 1)) return false;
      v.members.emplace_back(std::move(name), std::move(member));
      Skip();
      if (pos_ < s_.size() && s_[pos_] == ',') {
        ++pos_;
        continue;
      }
      if (pos_ < s_.size() && s_[pos_] == '}') {
        ++pos_;
        return true;
      }
      return Fail("expected ',' or '}'");
    }
  }

  // "[]" returns before the loop. "[1,]" fails inside Value with "unexpected character" at the
  // ']'.
  bool Array(JsonValue& v, int depth) {
    v.kind = JsonValue::Kind::Array;
    ++pos_;
    Skip();
    if (pos_ < s_.size() && s_[pos_] == ']') {
      ++pos_;
      return true;
    }
    for (;;) {
      JsonValue item;
      if (!Value(item, depth + 1)) return false;
      v.items.push_back(std::move(item));
      Skip();
      if (pos_ < s_.size() && s_[pos_] == ',') {
        ++pos_;
        continue;
      }
      if (pos_ < s_.size() && s_[pos_] == ']') {
        ++pos_;
        return true;
      }
      return Fail("expected ',' or ']'");
    }
  }

  // Encodes one code point as 1 to 4 bytes. For example, U+00E9 gives 0xC0|(0xE9>>6)=0xC3, then
  // 0x80|(0xE9&0x3F)=0xA9. String passes at most 0x10FFFF, so four bytes always suffice.
  static void PutUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }

  // Consumes exactly four characters after checking that they exist. On a bad digit pos_ has
  // already moved past it, so the reported byte is one after the bad digit.
  bool Hex4(uint32_t& value) {
    if (pos_ + 4 > s_.size()) return Fail("short \\u escape");
    value = 0;
    for (int i = 0; i < 4; ++i) {
      char c = s_[pos_++];
      value <<= 4;
      if (c >= '0' && c <= '9') value |= static_cast<uint32_t>(c - '0');
      else if (c >= 'a' && c <= 'f') value |= static_cast<uint32_t>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') value |= static_cast<uint32_t>(c - 'A' + 10);
      else return Fail("bad \\u escape");
    }
    return true;
  }

  // Entered with pos_ on the opening quote and leaves it after the closing one. Bytes from 0x20 up
  // that are not a backslash are copied unchanged, with no UTF-8 check.
  bool String(std::string& out) {
    ++pos_;  // the opening quote
    out.clear();
    while (pos_ < s_.size()) {
      unsigned char c = static_cast<unsigned char>(s_[pos_++]);
      if (c == '"') return true;
      if (c < 0x20) return Fail("control character in a string");
      if (c != '\\') {
        out += static_cast<char>(c);
        continue;
      }
      // A backslash as the last byte leaves the loop and reports "unterminated string".
      if (pos_ >= s_.size()) break;
      char e = s_[pos_++];
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          uint32_t cp;
          if (!Hex4(cp)) return false;
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            uint32_t low;
            if (s_.compare(pos_, 2, "\\u") != 0) return Fail("lone surrogate");
            pos_ += 2;
            if (!Hex4(low) || low < 0xDC00 || low > 0xDFFF) return Fail("bad surrogate pair");
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            return Fail("lone surrogate");
          }
          PutUtf8(out, cp);
          break;
        }
        default:
          return Fail("bad escape");
      }
    }
    return Fail("unterminated string");
  }

  // Lenient scanner: only the integer part must have a digit. "007", "1." and "1e" are accepted,
  // while "-" and "-.5" fail. integral is true only when neither a '.' nor an exponent was seen.
  bool Number(JsonValue& v) {
    size_t start = pos_;
    if (s_[pos_] == '-') ++pos_;
    bool digits = false;
    while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9') {
      ++pos_;
      digits = true;
    }
    bool integral = true;
    if (pos_ < s_.size() && s_[pos_] == '.') {
      integral = false;
      ++pos_;
      while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9') ++pos_;
    }
    if (pos_ < s_.size() && (s_[pos_] == 'e' || s_[pos_] == 'E')) {
      integral = false;
      ++pos_;
      if (pos_ < s_.size() && (s_[pos_] == '+' || s_[pos_] == '-')) ++pos_;
      while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9') ++pos_;
    }
    if (!digits) return Fail("bad number");
    v.kind = JsonValue::Kind::Number;
    v.integral = integral;
    // strtod reads the scanned span, taking its longest valid prefix, so "1e" gives 1.0 with
    // integral false.
    v.number = std::strtod(s_.substr(start, pos_ - start).c_str(), nullptr);
    return true;
  }

  const std::string& s_;
  size_t pos_ = 0;
  std::string error_;
};

}  // namespace

// Resetting out gives Value the defaults it relies on. After a failure, out may still hold the
// part built before the error.
bool ParseJson(const std::string& text, JsonValue& out, std::string& error) {
  out = JsonValue();
  return Parser(text).Parse(out, error);
}
