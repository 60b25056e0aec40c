// The size of the headless stage the director harnesses compose on: what
// the parsers, effects and screens do does not depend on it, and composing
// a small frame costs little next to an 800 x 600 one.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

constexpr int32_t kFuzzStageWidth = 160;
constexpr int32_t kFuzzStageHeight = 120;

// A stage kept for the whole process is never destroyed: its data folder
// (below the working folder, an ASCII name) is removed at exit, without the
// engine's file layer, which may be gone by then.
inline void RemoveStageFolderAtExit(const std::string& folder)
{
    static std::string* kept = nullptr;
    if (kept != nullptr || folder.empty())
        return;
    kept = new std::string(folder);
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(*kept, ignored);
    });
}
