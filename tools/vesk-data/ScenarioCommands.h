// vesk-data table, bcs and scenario: script tables and scripts.
//
//   vesk-data table dump FILE       "form\tcsv|bcs\tROWS\tWIDEST\tCELLS", then one
//                                   "ROW\tCOL\tTYPE\tTEXT" line per cell
//   vesk-data bcs encode|decode     standard input to standard output; decode
//                                   writes CSV (CR LF) that reads back to the
//                                   same cells, or refuses
//   vesk-data scenario tables ROOT  the table tree after loading the tables of
//                                   ROOT/scenario (ROOT a folder or an archive)
//   vesk-data scenario tablearchive ROOT OUT
//   vesk-data scenario run ROOT LABEL [--choose ID,...] [--seed N] [--dump]
//                                   [--max-pages N]
//                                   one line per event of the run: label, page,
//                                   command, menu, item, choose, error, end;
//                                   a run stopped by --max-pages, or by a loop
//                                   that shows no page, exits 1 and says why
//
// Output is UTF-8; bytes that are no CP932 character are written as \xHH.
// In cell texts, tab, CR, LF and backslash are written \t \r \n \\.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

// CP932 text as UTF-8: every character converted on its own; a byte or pair
// without a character written as \xHH. With escapes, tab, CR, LF and
// backslash become \t \r \n \\.
std::string ToUtf8(const std::string& text, bool escapes);

// Runs "table ...", "bcs ..." or "scenario ..." (args from that word on).
// Returns the exit status (1 bad data, 2 bad command line); on failure
// *error holds the one-line reason.
int RunScenarioCommand(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
                       std::string* error);
