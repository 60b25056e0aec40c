#include "sprite/VeskString.h"

#include <cstdio>

void VeskString::SetLength(int32_t n)
{
    // A negative length (vsnprintf's error) would write before the buffer.
    if (n < 0 || n > (1 << 30) - 2)
        n = 0;
    int32_t wanted = 2;
    while (wanted <= n + 1)
        wanted *= 2;
    if (wanted != m_capacity)
        Resize(wanted);
    if (m_data == nullptr)
        return;
    m_length = n;
    m_data[n] = 0;
}

void VeskString::FormatV(const char* format, va_list args)
{
    // The arguments are read twice: once to count, once to write.
    va_list counting;
    va_copy(counting, args);
    const int count = std::vsnprintf(nullptr, 0, format, counting);
    va_end(counting);
    SetLength(count);
    if (count <= 0 || m_data == nullptr || count != m_length)
        return;
    std::vsnprintf(reinterpret_cast<char*>(m_data), size_t(m_capacity), format, args);
}

void VeskString::Format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    FormatV(format, args);
    va_end(args);
}
