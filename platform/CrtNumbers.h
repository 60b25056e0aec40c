// The C run time's number readers with the meaning of the 32-bit Windows run
// time, so that scripts and tables read the same numbers on every machine:
// decimal only, independent of the process locale, and an integer that does
// not fit saturates at the 32-bit limits (a 64-bit long would not).
#pragma once

#include <cstdint>

// Leading white space (space, \t \n \v \f \r), an optional sign, decimal
// digits; 0 when there are none. Saturates at INT32_MIN / INT32_MAX.
int32_t CrtAtoi(const char* text);
// The same as CrtAtoi: long is 32 bits wide there.
int32_t CrtAtol(const char* text);
// Leading white space, then the longest prefix that reads as a decimal
// floating-point number, always with '.' as the decimal point; 0 when there
// is none.
double CrtAtof(const char* text);
