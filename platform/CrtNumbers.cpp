// The C run time's number readers (see CrtNumbers.h).
#include "platform/CrtNumbers.h"

#include <locale.h>
#include <stdlib.h>

namespace {

bool IsCrtSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

locale_t ClassicLocale()
{
    // Made once on the first call; if newlocale fails it stays null and CrtAtof falls back to
    // strtod under the process locale.
    static locale_t classic = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return classic;
}

}  // namespace

int32_t CrtAtoi(const char* text)
{
    if (text == nullptr)
        return 0;
    while (IsCrtSpace(*text))
        ++text;
    bool negative = false;
    if (*text == '+' || *text == '-') {
        negative = *text == '-';
        ++text;
    }
    // Accumulate as a negative number so that INT32_MIN fits.
    int64_t value = 0;
    bool saturated = false;
    // Every digit is consumed, but accumulation stops once the value passes INT32_MAX + 1, so the
    // int64 can never overflow however long the digit run is.
    for (; *text >= '0' && *text <= '9'; ++text) {
        if (!saturated) {
            value = value * 10 + (*text - '0');
            if (value > int64_t(INT32_MAX) + 1)
                saturated = true;
        }
    }
    if (negative) {
        // INT32_MAX + 1 itself is allowed here: "-2147483648" gives value 2147483648, which
        // negates to INT32_MIN, while "2147483648" without a sign saturates to INT32_MAX below.
        if (saturated || value > int64_t(INT32_MAX) + 1)
            return INT32_MIN;
        return int32_t(-value);
    }
    if (saturated || value > INT32_MAX)
        return INT32_MAX;
    return int32_t(value);
}

int32_t CrtAtol(const char* text)
{
    return CrtAtoi(text);
}

double CrtAtof(const char* text)
{
    if (text == nullptr)
        return 0.0;
    locale_t classic = ClassicLocale();
    if (classic == locale_t(0))
        return strtod(text, nullptr);
    return strtod_l(text, nullptr, classic);
}
