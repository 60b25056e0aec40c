// CP932 <-> UTF-8 over glibc's iconv. The "CP932" table is used on purpose:
// it maps 0x5C and 0x7E to '\' and '~' and knows the vendor extensions,
// where "SHIFT_JIS" would not. The escape of system names is described in
// Cp932.h.
#include "platform/Cp932.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

namespace {

// Length of the unit to skip at a CP932 byte that did not convert: a lead
// byte takes the byte after it along.
size_t Cp932UnitLength(const char* p, size_t left)
{
    return left >= 2 && IsDBCSLeadByte(static_cast<BYTE>(p[0])) ? 2 : 1;
}

// Length of the unit to skip at a UTF-8 byte that did not convert: a
// character CP932 lacks goes whole; a broken sequence goes as far as its
// continuation bytes reach.
size_t Utf8UnitLength(const char* p, size_t left)
{
    const auto lead = static_cast<unsigned char>(p[0]);
    size_t want = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 1;
    if (lead >= 0xF5)
        want = 1;
    size_t n = 1;
    while (n < want && n < left && (static_cast<unsigned char>(p[n]) & 0xC0) == 0x80)
        ++n;
    return n;
}

// An iconv conversion in one direction.
class Converter
{
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Converter()
    {
        if (cd_ != reinterpret_cast<iconv_t>(-1))
            iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Converts the whole input into *out. With a replacement, each
    // unconvertible or malformed input unit (one byte, or a CP932 pair) is
    // replaced and skipped; without one (null) the first such unit fails
    // the conversion.
    bool Run(std::string_view in, std::string* out, const char* replacement, bool cp932Input)
    {
        out->clear();
        if (cd_ == reinterpret_cast<iconv_t>(-1)) {
            if (replacement == nullptr)
                return false;
            for (unsigned char c : in)
                out->append(c < 0x80 ? std::string(1, static_cast<char>(c)) : std::string(replacement));
            return true;
        }
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        out->reserve(in.size() * 3 / 2 + 4);
        char* src = const_cast<char*>(in.data());
        size_t srcLeft = in.size();
        char buffer[1024];
        while (srcLeft > 0) {
            char* dst = buffer;
            size_t dstLeft = sizeof buffer;
            size_t r = iconv(cd_, &src, &srcLeft, &dst, &dstLeft);
            out->append(buffer, dst - buffer);
            if (r != static_cast<size_t>(-1))
                continue;
            if (errno == E2BIG)
                continue;
            iconv(cd_, nullptr, nullptr, nullptr, nullptr);
            if (replacement == nullptr)
                return false;
            // EILSEQ or EINVAL (a truncated sequence at the end): skip one
            // unit. A CP932 lead byte followed by a byte takes its pair with it.
            size_t skip = cp932Input ? Cp932UnitLength(src, srcLeft) : Utf8UnitLength(src, srcLeft);
            out->append(replacement);
            src += skip;
            srcLeft -= skip;
        }
        return true;
    }

private:
    iconv_t cd_;
};

constexpr unsigned char kEscapeLead = 0xF9;
// The escapes whose trail byte is not the byte itself: 0xFD, 0xFE and 0xFF
// lie past the trail bytes, and a backslash (a character of a name on this
// system, a separator in the engine) must not ride as one. None of these
// trail bytes is a letter, a separator or a wildcard.
struct OtherEscape {
    unsigned char byte;
    unsigned char trail;
};
constexpr OtherEscape kOtherEscapes[] = {{0xFD, 0x40}, {0xFE, 0x5E}, {0xFF, 0x5F}, {'\\', 0x60}};

unsigned char EscapeTrail(unsigned char b)
{
    for (const OtherEscape& e : kOtherEscapes)
        if (e.byte == b)
            return e.trail;
    return b;
}

// The byte an escape pair with this trail byte carries; -1 when the pair
// is no escape (a user-defined character of the row's other trails).
int EscapedByte(unsigned char trail)
{
    if (trail >= 0x80 && trail <= 0xFC)
        return trail;
    for (const OtherEscape& e : kOtherEscapes)
        if (e.trail == trail)
            return e.byte;
    return -1;
}

bool IsEscapeAt(std::string_view s, size_t i)
{
    return static_cast<unsigned char>(s[i]) == kEscapeLead && i + 1 < s.size() &&
           EscapedByte(static_cast<unsigned char>(s[i + 1])) >= 0;
}

void AppendEscape(std::string& out, unsigned char b)
{
    out += static_cast<char>(kEscapeLead);
    out += static_cast<char>(EscapeTrail(b));
}

bool IsContinuation(unsigned char c)
{
    return (c & 0xC0) == 0x80;
}

// Length of the well-formed UTF-8 character at s[i] and its code point;
// 0 when the bytes there are none (a stray byte, an overlong form, a
// surrogate, past U+10FFFF, cut short).
size_t Utf8CharAt(std::string_view s, size_t i, uint32_t* cp)
{
    const auto at = [&](size_t k) { return static_cast<unsigned char>(s[i + k]); };
    const unsigned char c = at(0);
    const size_t left = s.size() - i;
    if (c < 0x80) {
        *cp = c;
        return 1;
    }
    size_t n;
    uint32_t v;
    uint32_t min;
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2, v = c & 0x1F, min = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3, v = c & 0x0F, min = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4, v = c & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (left < n)
        return 0;
    for (size_t k = 1; k < n; ++k) {
        if (!IsContinuation(at(k)))
            return 0;
        v = (v << 6) | (at(k) & 0x3F);
    }
    if (v < min || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF))
        return 0;
    *cp = v;
    return n;
}

// One converter per thread and direction, opened on first use.
Converter& ToUtf8()
{
    thread_local Converter converter("UTF-8", "CP932");
    return converter;
}

Converter& ToCp932()
{
    thread_local Converter converter("CP932", "UTF-8");
    return converter;
}

bool StrictUtf8ToCp932(std::string_view utf8, std::string* out)
{
    return ToCp932().Run(utf8, out, nullptr, false);
}

// The system bytes the escapes of a text carry, and where its runs of
// plain CP932 lie: calls plain(run) and escaped(bytes) in order.
template <typename Plain, typename Escaped>
void WalkEscapes(std::string_view cp932, Plain plain, Escaped escaped)
{
    size_t run = 0;
    size_t i = 0;
    std::string bytes;
    while (i < cp932.size()) {
        if (IsEscapeAt(cp932, i)) {
            if (i > run)
                plain(cp932.substr(run, i - run));
            bytes.clear();
            while (i < cp932.size() && IsEscapeAt(cp932, i)) {
                bytes += static_cast<char>(EscapedByte(static_cast<unsigned char>(cp932[i + 1])));
                i += 2;
            }
            escaped(bytes);
            run = i;
            continue;
        }
        i += IsDBCSLeadByte(static_cast<BYTE>(cp932[i])) && i + 1 < cp932.size() ? 2 : 1;
    }
    if (i > run)
        plain(cp932.substr(run, i - run));
}

} // namespace

std::string Cp932ToUtf8(std::string_view cp932)
{
    std::string out;
    ToUtf8().Run(cp932, &out, "\xEF\xBF\xBD", true);
    return out;
}

std::string Utf8ToCp932(std::string_view utf8)
{
    std::string out;
    ToCp932().Run(utf8, &out, "?", false);
    return out;
}

std::string SystemNameToCp932(std::string_view name)
{
    // A backslash is a character of a name here; in the engine it would
    // separate names, so it always rides escaped.
    const bool backslash = name.find('\\') != std::string_view::npos;
    bool ascii = true;
    for (unsigned char c : name)
        ascii = ascii && c < 0x80;
    if (ascii && !backslash)
        return std::string(name);
    // Usually the whole name converts and comes back as it was.
    std::string whole;
    if (!backslash && StrictUtf8ToCp932(name, &whole) && Cp932ToSystemName(whole) == name)
        return whole;
    // Else character by character: a character is kept only when its
    // CP932 bytes give it back (which also keeps a user-defined character
    // that would read as an escape out of the text).
    std::string out;
    std::string cp;
    size_t i = 0;
    while (i < name.size()) {
        uint32_t code = 0;
        const size_t n = Utf8CharAt(name, i, &code);
        if (n == 1) {
            if (name[i] == '\\')
                AppendEscape(out, '\\');
            else
                out += name[i];
            ++i;
            continue;
        }
        const std::string_view character = name.substr(i, n == 0 ? 1 : n);
        if (n > 0 && StrictUtf8ToCp932(character, &cp) && Cp932ToSystemName(cp) == character) {
            out += cp;
        } else {
            for (unsigned char b : character)
                AppendEscape(out, b);
        }
        i += character.size();
    }
    return out;
}

std::string SystemErrorText(int error)
{
    // The desktop's locale, whether or not the process has taken it yet
    // (the toolkit takes it when it starts): its language and its UTF-8.
    // Made once and kept for the life of the process.
    static const locale_t desktop = newlocale(LC_ALL_MASK, "", static_cast<locale_t>(nullptr));
    if (desktop == static_cast<locale_t>(nullptr))
        return SystemNameToCp932(std::strerror(error));
    const char* text = strerror_l(error, desktop);
    // A desktop whose character set is not UTF-8 (ja_JP.EUC-JP) is given
    // its messages in that set: read as UTF-8 they would show as
    // replacement characters. Converted from it; a text that does not
    // convert rides as its bytes, as before.
    static const std::string codeset = nl_langinfo_l(CODESET, desktop);
    if (codeset != "UTF-8") {
        std::string utf8;
        if (Converter("UTF-8", codeset.c_str()).Run(text, &utf8, nullptr, false))
            return SystemNameToCp932(utf8);
    }
    return SystemNameToCp932(text);
}

std::string Cp932ToSystemName(std::string_view cp932)
{
    std::string out;
    WalkEscapes(
        cp932, [&](std::string_view run) { out += Cp932ToUtf8(run); },
        [&](const std::string& bytes) { out += bytes; });
    return out;
}

bool IsUtf8(std::string_view bytes)
{
    uint32_t code = 0;
    for (size_t i = 0; i < bytes.size();) {
        const size_t n = Utf8CharAt(bytes, i, &code);
        if (n == 0)
            return false;
        i += n;
    }
    return true;
}

std::string Cp932ToShownUtf8(std::string_view cp932)
{
    const std::string name = Cp932ToSystemName(cp932);
    if (IsUtf8(name))
        return name;
    std::string out;
    uint32_t code = 0;
    for (size_t i = 0; i < name.size();) {
        const size_t n = Utf8CharAt(name, i, &code);
        if (n == 0) {
            out += "\xEF\xBF\xBD";
            ++i;
        } else {
            out.append(name, i, n);
            i += n;
        }
    }
    return out;
}

std::string Cp932ForLog(std::string_view cp932)
{
    std::string out;
    WalkEscapes(
        cp932, [&](std::string_view run) { out += run; },
        [&](const std::string& bytes) {
            uint32_t code = 0;
            char spelled[16];
            for (size_t i = 0; i < bytes.size();) {
                const size_t n = Utf8CharAt(bytes, i, &code);
                if (n == 0)
                    std::snprintf(spelled, sizeof spelled, "<0x%02X>", static_cast<unsigned char>(bytes[i]));
                else
                    std::snprintf(spelled, sizeof spelled, "<U+%04X>", static_cast<unsigned>(code));
                out += spelled;
                i += n == 0 ? 1 : n;
            }
        });
    return out;
}
