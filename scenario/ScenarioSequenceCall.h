// The sequence command being run, as the interpreter hands it to a
// handler: the command lower-cased, its parameters, the line-top flag and
// whether only a check is wanted. Private to the scenario player's sources.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "scenario/VeskScenario.h"

struct VeskScenario::SequenceCall {
    std::string command;  // lower-cased
    std::vector<std::string> params;
    bool lineTop = true;
    bool checkOnly = false;

    int32_t Count() const { return int32_t(params.size()); }
    // Parameter i, or the fallback when it is absent.
    const char* Param(size_t i, const char* fallback = "") const
    {
        return i < params.size() ? params[i].c_str() : fallback;
    }
};
