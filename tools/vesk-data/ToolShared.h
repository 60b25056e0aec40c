// Pieces of the data tool's core (DataTool.cpp) that its command files
// share: host files, the JSON tree of "cdb build", and the failure that
// ends a command (one line on standard error, the exit status).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kernel/ref_ptr.h"
#include "storage/IGCDBNode.h"

// Ends the running command with the message and status (1 bad data or file,
// 2 bad command line).
[[noreturn]] void ToolFail(const std::string& message, int status = 1);
std::vector<uint8_t> ToolReadHostFile(const std::string& path);
// Written through a temporary file and a rename.
void ToolWriteHostFile(const std::string& path, const std::vector<uint8_t>& bytes);
// The tree a JSON file describes, as "cdb build" makes it.
ref_ptr<IGCDBNode> ToolCdbFromJson(const std::string& jsonPath);
// A UTF-8 text as Shift-JIS; refused when Shift-JIS lacks a character.
std::string ToolToCp932(const std::string& utf8, const std::string& what);
