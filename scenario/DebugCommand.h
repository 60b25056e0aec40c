// The command messages of the debug wait mode: the bytes another program
// sends to the main window while the mode waits. Pure functions over the
// received bytes, used by the scenario player's message callback and wait
// loop and by the command fuzzer. Nothing here reads past the message.
//
// A message is Shift-JIS text: the start marker and CR LF, one command, and
// the end marker somewhere after the start marker. Commands:
//   "exec_this" CR LF "begin" CR LF <script rows> <a line "end" CR LF, any
//   letter case>                       run the rows sent along;
//   "exec_from," <file> "," <row>      run a project file from a
//                                      spreadsheet row (1 = column names).
#pragma once

#include <cstdint>
#include <string>

inline constexpr char kDebugStartMarker[] = "###AVG_DEBUG_EXCEL_DATA_BEGIN###";
inline constexpr char kDebugEndMarker[] = "###AVG_DEBUG_EXCEL_DATA_END###";

// Whether received bytes are a message to keep: they begin with the start
// marker (letter case counts), hold more than it, and hold the end marker
// at a character boundary (a Shift-JIS lead byte and its trail byte are one
// character).
bool IsCompleteDebugMessage(const std::string& bytes);

struct DebugCommand {
    enum Kind {
        kBadData,       // no start marker and CR LF at the start: the mode ends
        kRunRows,       // "exec_this": rows holds the script text
        kMissingBegin,  // "exec_this" without its "begin" line
        kMissingEnd,    // "exec_this" whose rows never meet an "end" line
        kRunFrom,       // "exec_from,": file and row
        kUnknown,       // any other command
    };
    Kind kind = kBadData;
    // Run rows: the collected script text, every run of CR and LF folded
    // into one CR LF (so no empty rows).
    std::string rows;
    // Run from a row: the file name (up to the next comma) and the row
    // number (its leading decimal digits, 0 without any; saturates at the
    // largest 32-bit value).
    std::string file;
    int32_t row = 0;
};

DebugCommand ParseDebugCommand(const std::string& text);
