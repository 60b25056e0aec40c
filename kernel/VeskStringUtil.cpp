// String and command-line utilities.
#include "kernel/VeskStringUtil.h"

#include <cstdio>

#include "platform/KernelSupport.h"

// The first vsnprintf call only measures; the text is then formatted into a buffer one byte longer
// to hold the NUL that vsnprintf writes, and that byte is cut off. For example, "%d" with 42
// measures 2, allocates 3 and returns "42".
std::string FormatStringV(const char* format, va_list args)
{
    // Measuring consumes a va_list, so it reads a copy and leaves args unread for the second call.
    va_list measure;
    va_copy(measure, args);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    // A format the C library cannot format gives the empty string.
    if (length <= 0)
        return std::string();
    std::string text(size_t(length) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, args);
    text.resize(size_t(length));
    return text;
}

std::string FormatString(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string text = FormatStringV(format, args);
    va_end(args);
    return text;
}

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

} // namespace

std::string TrimWhitespace(const std::string& text)
{
    size_t begin = 0;
    while (begin < text.size() && IsBlank(text[begin]))
        ++begin;
    // An all-blank text returns here, so the backward scan below always stops at a non-blank
    // character.
    if (begin == text.size())
        return std::string();
    size_t end = text.size();
    while (end > begin && IsBlank(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

OptionMap ParseCommandLine(const std::vector<std::string>& arguments)
{
    OptionMap options;
    for (const std::string& argument : arguments) {
        std::string text = argument;
        // A lone "/" or "-" is dropped completely; otherwise only one marker is removed, so "--x"
        // becomes the key "-x".
        if (!text.empty() && (text[0] == '/' || text[0] == '-')) {
            if (text.size() == 1)
                continue;
            text.erase(0, 1);
        }
        const size_t equals = text.find('=');
        // Splitting at the first '=' keeps any later '=' in the value: "/out=a=b" gives "out" with
        // the value "a=b". A name without '=' gets an empty value.
        if (equals == std::string::npos)
            options[text] = std::string();
        else
            options[text.substr(0, equals)] = text.substr(equals + 1);
    }
    return options;
}

OptionMap ParseCommandLine()
{
    std::vector<std::string> arguments = GetProcessArguments();
    // The first process argument is dropped because the list form expects no program name.
    if (!arguments.empty())
        arguments.erase(arguments.begin());
    return ParseCommandLine(arguments);
}

// Every entry is scanned, since the map orders its keys case-sensitively and a lookup for "Debug"
// would miss "debug".
bool HasOption(const OptionMap& options, std::string name)
{
    for (const auto& entry : options) {
        if (lstrcmpiA(entry.first.c_str(), name.c_str()) == 0)
            return true;
    }
    return false;
}
