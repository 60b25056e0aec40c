// The scenario player's cell parsers: the sequence cell ("$command p1,p2")
// split into command and parameters, a list cell split at its commas, and
// the effect cell's tags. All three walk Shift-JIS text character by
// character. The player, when given, receives the format errors (with the
// script position).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kernel/IUnknown.h"
#include "kernel/MarkupTag.h"

class VeskScenario;

// Result of a cell that breaks its parser's syntax.
inline constexpr HRESULT VESK_E_CELL_SYNTAX = HRESULT(0x80020001u);

struct ParsedCommand {
    std::string command;  // with its leading '$'
    std::vector<std::string> params;
};

// 0; 0x80004005 when the text does not begin with '$' (out untouched);
// VESK_E_CELL_SYNTAX after a format error ("書式エラー [%s]", the
// parameters read before it kept).
HRESULT SplitCsvCells(VeskScenario* player, const std::string& text, ParsedCommand& out);

// Every ',' ends an element; nothing trimmed, quotes mean nothing.
std::vector<std::string> SplitCommaList(const std::string& text);

// Reads the tags of an effect cell ("<name key=value key2 ...>" ...) and
// appends them to tags. 0 at the end of the text; VESK_E_CELL_SYNTAX after
// a format error ("コマンド書式エラー(n)"; the tags read before it stay).
HRESULT ParseEffectCell(VeskScenario* player, const std::string& text, std::vector<MarkupTag>& tags);
