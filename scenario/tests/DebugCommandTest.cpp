// The debug wait mode's message rules: which received bytes are kept, and
// how a kept text reads as a command. Expected values follow the message
// format by hand.
#include <gtest/gtest.h>

#include <string>

#include "scenario/DebugCommand.h"

namespace {

// Every case below splices these two markers around its payload, so the tests compare exact bytes,
// letter case included.
const std::string kStart = "###AVG_DEBUG_EXCEL_DATA_BEGIN###";
const std::string kEnd = "###AVG_DEBUG_EXCEL_DATA_END###";

// Each case is one whole received buffer, and kept says whether IsCompleteDebugMessage accepts it
// as finished. The table pins down three rules. The start marker must open the buffer exactly. The
// end marker is found by a scan that steps over two-byte characters, so a lead byte can swallow
// the first '#'. No CR LF is needed after the start marker at this stage.
TEST(DebugCommand, KeepsOnlyMessagesWithBothMarkers)
{
    const struct {
        const char* name;
        std::string bytes;
        bool kept;
    } cases[] = {
        {"complete", kStart + "\r\nexec_this\r\n" + kEnd, true},
        {"start marker not followed by CR LF", kStart + "x" + kEnd, true},
        {"no end marker", kStart + "\r\nexec_this\r\n", false},
        {"start marker alone", kStart, false},
        {"start marker in other letter case", "###avg_debug_excel_data_begin###\r\n" + kEnd, false},
        {"start marker not at the start", " " + kStart + "\r\n" + kEnd, false},
        // 0x81 0x23 is one character: the '#' after it is its trail byte.
        {"end marker hidden in a double-byte character", kStart + "\x81" + kEnd, false},
        {"end marker after a double-byte character", kStart + "\x81\x40" + kEnd, true},
        {"lead byte as the last byte", kStart + "\x81", false},
        {"end marker cut short", kStart + kEnd.substr(0, kEnd.size() - 1), false},
    };
    // One table drives every expectation, so SCOPED_TRACE tags any failure with the case name.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsCompleteDebugMessage(c.bytes), c.kept);
    }
}

// A run-rows message is laid out in this order: the start marker and CR LF, an exec_this line
// ending in CR LF, then a lowercase begin line. After those come rows up to a line that is exactly
// end or END ending in CR LF. Each kind of bad framing has its own kind: a missing begin line, an
// end line without CR LF, an unknown or upper-case keyword, or a start marker not followed by CR
// LF.
TEST(DebugCommand, ReadsRunRows)
{
    const struct {
        const char* name;
        std::string text;
        DebugCommand::Kind kind;
        std::string rows;
    } cases[] = {
        {"rows up to the end line", kStart + "\r\nexec_this\r\nbegin\r\nh\r\n1,,a\r\nend\r\n" + kEnd,
         DebugCommand::kRunRows, "h\r\n1,,a\r\n"},
        {"END in capitals", kStart + "\r\nexec_this\r\nbegin\r\nh\r\nEND\r\n" + kEnd, DebugCommand::kRunRows,
         "h\r\n"},
        {"blank lines and lone CR or LF fold into one CR LF",
         kStart + "\r\nexec_this\r\nbegin\r\nh\r\n\r\n\r\n1\n\n2\r3\r\nend\r\n", DebugCommand::kRunRows,
         "h\r\n1\r\n2\r\n3\r\n"},
        {"end inside a line does not end", kStart + "\r\nexec_this\r\nbegin\r\nxend\r\nend\r\n",
         DebugCommand::kRunRows, "xend\r\n"},
        {"end line without CR LF at the end", kStart + "\r\nexec_this\r\nbegin\r\nh\r\nend", DebugCommand::kMissingEnd,
         ""},
        {"end followed by LF only", kStart + "\r\nexec_this\r\nbegin\r\nh\r\nend\n" + kEnd, DebugCommand::kMissingEnd,
         ""},
        {"no begin line", kStart + "\r\nexec_this\r\nh\r\nend\r\n", DebugCommand::kMissingBegin, ""},
        {"Begin in capitals is no begin line", kStart + "\r\nexec_this\r\nBegin\r\nend\r\n",
         DebugCommand::kMissingBegin, ""},
        {"exec_this without CR LF", kStart + "\r\nexec_this", DebugCommand::kUnknown, ""},
        {"keyword in capitals", kStart + "\r\nEXEC_THIS\r\nbegin\r\nend\r\n", DebugCommand::kUnknown, ""},
        {"no CR LF after the start marker", kStart + "exec_this\r\nbegin\r\nend\r\n", DebugCommand::kBadData, ""},
        {"LF only after the start marker", kStart + "\nexec_this\r\nbegin\r\nend\r\n", DebugCommand::kBadData, ""},
        // A double-byte character whose trail byte is 'e' is no line start.
        {"double-byte characters are copied whole", kStart + "\r\nexec_this\r\nbegin\r\n\x81\x65nd\r\nend\r\n",
         DebugCommand::kRunRows, "\x81\x65nd\r\n"},
    };
    // rows is checked even when parsing fails, and the empty expected value shows that no partial
    // rows are left. In the folding case, h CRLF CRLF CRLF 1 LF LF 2 CR 3 CRLF comes out as h, 1,
    // 2 and 3, each ending in a single CR LF.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const DebugCommand command = ParseDebugCommand(c.text);
        EXPECT_EQ(command.kind, c.kind);
        EXPECT_EQ(command.rows, c.rows);
    }
}

TEST(DebugCommand, ReadsRunFrom)
{
    const struct {
        const char* name;
        std::string command;
        std::string file;
        int32_t row;
    } cases[] = {
        {"file and row", "exec_from,scene01,12" + kEnd, "scene01", 12},
        {"row then CR LF", "exec_from,Scene01,7\r\n" + kEnd, "Scene01", 7},
        {"no digits", "exec_from,scene01,x", "scene01", 0},
        {"sign is no digit", "exec_from,scene01,-3", "scene01", 0},
        {"no comma after the file", "exec_from,scene01", "scene01", 0},
        {"empty file", "exec_from,,3", "", 3},
        {"row saturates", "exec_from,a,99999999999999999999", "a", 2147483647},
        {"largest row", "exec_from,a,2147483647", "a", 2147483647},
        {"double-byte file name", "exec_from,\x83\x65\x83\x58\x83\x67,4", "\x83\x65\x83\x58\x83\x67", 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each command gets the start marker and CR LF in front, the framing the run-rows cases
        // show is needed before the keyword.
        const DebugCommand command = ParseDebugCommand(kStart + "\r\n" + c.command);
        EXPECT_EQ(command.kind, DebugCommand::kRunFrom);
        EXPECT_EQ(command.file, c.file);
        EXPECT_EQ(command.row, c.row);
    }
}

}  // namespace
