// The debug wait mode's command messages: the receiving rule and the
// command parser over any bytes (built from the parser's one source; no
// player, no window).
#include <cstddef>
#include <cstdint>
#include <string>

#include "scenario/DebugCommand.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const bool kept = IsCompleteDebugMessage(bytes);
    const DebugCommand command = ParseDebugCommand(bytes);
    // Collected rows never grow beyond the message plus one CR LF per line.
    if (command.rows.size() > 2 * bytes.size() + 2)
        __builtin_trap();
    if (command.kind == DebugCommand::kRunFrom && (command.row < 0 || command.file.size() > bytes.size()))
        __builtin_trap();
    (void)kept;
    return 0;
}
