// VeskString: a NUL-terminated byte string in a VeskData buffer whose
// capacity is the smallest power of two above length + 1.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "sprite/VeskData.h"

class VeskString : public VeskData {
public:
    VeskString() = default;
    ~VeskString() override = default;

    // Length n with a zero after it; capacity resized to the power of two.
    // A negative n (a formatting error) leaves an empty string.
    void SetLength(int32_t n);
    void Alloc(int32_t n) override { SetLength(n); }
    // printf formatting over whatever the string held.
    void Format(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void FormatV(const char* format, va_list args);
    // The text (never null: "" without a buffer).
    const char* c_str() const { return m_data != nullptr ? reinterpret_cast<const char*>(m_data) : ""; }
};
