/*
 * Builds screenshot file names from the local time and an attempt digit, and recognizes that shape
 * by checking each character against a template in which '0' means any digit.
 */
#include "scenario/ScreenshotName.h"

#include <cstdio>

std::string ScreenshotFileName(const SYSTEMTIME& time, int attempt)
{
    char name[64];
    // An attempt above 9 or below 0 gives a longer name, which IsScreenshotFileName does not
    // accept.
    std::snprintf(name, sizeof name, "cap%02d%02d%02d_%02d%02d%02d%d.jpg", time.wYear % 100, time.wMonth, time.wDay,
                  time.wHour, time.wMinute, time.wSecond, attempt);
    return name;
}

bool IsScreenshotFileName(const std::string& name)
{
    // "cap" DDDDDD "_" DDDDDDD ".jpg": the shape of every name above.
    const std::string shape = "cap000000_0000000.jpg";
    if (name.size() != shape.size())
        return false;
    for (size_t i = 0; i < shape.size(); ++i) {
        const bool digit = name[i] >= '0' && name[i] <= '9';
        if (shape[i] == '0' ? !digit : name[i] != shape[i])
            return false;
    }
    return true;
}
