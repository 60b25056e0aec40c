// The debugger output reaches standard error only when VESK_DEBUG_OUTPUT=1;
// the kernel tests switch it on before anything is sent, and read it back
// with GoogleTest's standard-error capture.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

inline const bool kDebugOutputOn = [] {
    setenv("VESK_DEBUG_OUTPUT", "1", 1);
    return true;
}();

// Runs body and returns what it sent to the debugger output (UTF-8).
template <class Body>
std::string CaptureDebugOutput(Body body)
{
    testing::internal::CaptureStderr();
    body();
    return testing::internal::GetCapturedStderr();
}
