// CP932 <-> UTF-8 over glibc's iconv. The "CP932" table is used on purpose:
// it maps 0x5C and 0x7E to '\' and '~' and knows the vendor extensions,
// where "SHIFT_JIS" would not.
#include "platform/Cp932.h"

#include <cerrno>
#include <iconv.h>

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

// One converter per thread and direction, opened on first use.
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

    // Converts the whole input; each unconvertible or malformed input unit
    // (one byte, or a CP932 pair) is replaced and skipped.
    std::string Run(std::string_view in, std::string_view replacement, bool cp932Input)
    {
        std::string out;
        if (cd_ == reinterpret_cast<iconv_t>(-1)) {
            for (unsigned char c : in)
                out += c < 0x80 ? std::string(1, static_cast<char>(c)) : std::string(replacement);
            return out;
        }
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        out.reserve(in.size() * 3 / 2 + 4);
        char* src = const_cast<char*>(in.data());
        size_t srcLeft = in.size();
        char buffer[1024];
        while (srcLeft > 0) {
            char* dst = buffer;
            size_t dstLeft = sizeof buffer;
            size_t r = iconv(cd_, &src, &srcLeft, &dst, &dstLeft);
            out.append(buffer, dst - buffer);
            if (r != static_cast<size_t>(-1))
                continue;
            if (errno == E2BIG)
                continue;
            // EILSEQ or EINVAL (a truncated sequence at the end): skip one
            // unit. A CP932 lead byte followed by a byte takes its pair with it.
            size_t skip = cp932Input ? Cp932UnitLength(src, srcLeft) : Utf8UnitLength(src, srcLeft);
            out.append(replacement);
            src += skip;
            srcLeft -= skip;
            iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        }
        return out;
    }

private:
    iconv_t cd_;
};

} // namespace

std::string Cp932ToUtf8(std::string_view cp932)
{
    thread_local Converter converter("UTF-8", "CP932");
    return converter.Run(cp932, "\xEF\xBF\xBD", true);
}

std::string Utf8ToCp932(std::string_view utf8)
{
    thread_local Converter converter("CP932", "UTF-8");
    return converter.Run(utf8, "?", false);
}
