// Script error reports and the state dump of the scenario player. A script
// error carries the position of the call-stack entry that was executing;
// it goes to the error output (the script check's report) and, unless the
// check turned it off, to the error box. The dump writes the call stack,
// the pages, a history summary and the player's trees as text.
#include "scenario/VeskScenario.h"

#include "scenario/ScenarioTree.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/VeskGlobals.h"
#include "kernel/VeskResult.h"
#include "platform/Files.h"
#include "storage/IGCDBNode.h"
#include "storage/VeskMemStream.h"

namespace {

// Null streams and empty strings are both skipped, so callers can pass the result of a lookup that
// found nothing without checking it first.
void WriteText(IGStream* stream, const std::string& text)
{
    if (stream && !text.empty())
        stream->Write(text.data(), static_cast<uint32_t>(text.size()));
}

// Formats in two passes. The first pass runs on a copy of the argument list only to measure the
// length, because vsnprintf uses up the list it is given. A result of zero or less (empty text or
// an encoding error) gives an empty string.
std::string Vformat(const char* format, va_list args)
{
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (n <= 0)
        return std::string();
    // The extra byte holds vsnprintf's terminator and is trimmed afterwards. For example, "id=%d"
    // with 42 measures 5, fills 6 bytes and resizes to 5.
    std::string text(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, args);
    text.resize(static_cast<size_t>(n));
    return text;
}

// The attribute lets the compiler check each call's arguments against its printf-style format.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string text = Vformat(format, args);
    va_end(args);
    return text;
}

// The tree must not be null; every caller checks IsValid first.
void DumpTree(IGStream* stream, const char* heading, IGCDBNode* tree)
{
    WriteText(stream, heading);
    tree->Dump(stream, 0);
}

} // namespace

// The message is prefixed with the position of the frame on top of the stack: file name, row and
// line for frames read from a file, or "mem" with row and line otherwise. With an empty stack no
// prefix is added.
void VeskScenario::ReportScriptError(const char* message)
{
    std::string text;
    if (const ExecFrame* frame = GetCurrentFrame()) {
        if (frame->file)
            text = Format("file[%s(%d):%d] ", frame->file->name.c_str(), frame->row, frame->line);
        else
            text = Format("mem[(%d):%d] ", frame->row, frame->line);
    }
    // A null message leaves only the position prefix.
    text += message ? message : "";
    if (IGStream* output = m_errorOutput.Get())
        WriteText(output, text + "\r\n");
    // The text is passed as a "%s" argument, so a '%' inside a script message is never read as a
    // format directive.
    if (m_showErrors)
        ReportError(GlobalErrorReporter, "%s", text.c_str());
}

// The previous stream is replaced. While no stream is held, reports skip the error output and only
// the error-box setting matters.
void VeskScenario::SetErrorOutput(IGStream* stream, bool showBox)
{
    m_errorOutput.Assign(stream);
    m_showErrors = showBox ? 1 : 0;
}

void VeskScenario::ScriptErrorf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::string text = Vformat(format, args);
    va_end(args);
    ReportScriptError(text.c_str());
}

// Unlike ScriptErrorf, this adds no frame position and writes nothing to the error output; it
// always goes to the global reporter, whatever the error-box setting.
void VeskScenario::ReportErrorf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::string text = Vformat(format, args);
    va_end(args);
    ReportError(GlobalErrorReporter, "%s", text.c_str());
}

// `sections` is a bit mask: 0x1 call stack, 0x2 current page, 0x4 previous page, 0x100 history,
// 0x10 game, 0x20 global, 0x40 tables, 0x80 root. Output follows the order of the checks below,
// not the order of the bits. A null stream writes nothing and still returns S_OK.
HRESULT VeskScenario::DumpState(IGStream* stream, int32_t sections)
{
    if (!stream)
        return S_OK;
    if (sections & 0x1) {
        WriteText(stream, "\n[シーケンス情報]\n");
        // The chapter title is read once and repeated on every frame's line.
        const std::string title = TreeString(m_game.Get(), "game/chaptor/title");
        int i = 0;
        const size_t count = m_callStack.size();
        for (const ExecFrame& frame : m_callStack) {
            // Only the last entry, the frame that is executing, gets the star. With three frames
            // the lines are numbered 00, 01 and 02, and 02 is starred.
            const bool top = static_cast<size_t>(i) + 1 == count;
            WriteText(stream, Format(top ? "[★%02d] ラベル:" : "[  %02d] ラベル:", i));
            WriteText(stream, frame.label.fullName);
            WriteText(stream, Format(" 行番号:%d", frame.line));
            WriteText(stream, Format(" （章タイトル:\"%s\"） \n", title.c_str()));
            ++i;
        }
    }
    if ((sections & 0x2) && m_page.IsValid())
        DumpTree(stream, "\n[現在のページ情報]\n", m_page.Get());
    if ((sections & 0x4) && m_prevPage.IsValid())
        DumpTree(stream, "\n[一つ前のページ情報]\n", m_prevPage.Get());
    if (sections & 0x100) {
        WriteText(stream, "\n[ヒストリー要約]\n");
        // At most ten records are listed, taken from the front of the history.
        for (size_t i = 0; i < m_history.size() && i < 10; ++i) {
            IGCDBNode* record = m_history[i].Get();
            WriteText(stream, Format("[%02d]", static_cast<int>(i)));
            WriteText(stream, TreeString(record, "text/name"));
            WriteText(stream, "　");
            WriteText(stream, TreeString(record, "text/text"));
            WriteText(stream, "\n");
        }
    }
    if ((sections & 0x10) && m_game.IsValid())
        DumpTree(stream, "\n[ローカルCDB]\n", m_game.Get());
    if ((sections & 0x20) && m_global.IsValid())
        DumpTree(stream, "\n[グローバルCDB]\n", m_global.Get());
    if ((sections & 0x40) && m_tables.IsValid())
        DumpTree(stream, "\n[テーブルCDB]\n", m_tables.Get());
    if ((sections & 0x80) && m_root.IsValid())
        DumpTree(stream, "\n[システムCDB]\n", m_root.Get());
    return S_OK;
}

HRESULT VeskScenario::DumpStateToFile(const char* path, int32_t sections)
{
    // Built in memory and put in place whole, so that a failed write never
    // leaves half a dump and is reported as a failure.
    ref_ptr<VeskMemStream> text(new VeskMemStream());
    // DumpState returns S_OK on every path, so the file step decides the result.
    const HRESULT hr = DumpState(text.Get(), sections);
    std::vector<uint8_t> bytes(text->GetSize());
    // Writing leaves the memory stream's position at its end, so it is rewound before reading
    // back.
    text->Seek(0);
    if (!bytes.empty())
        text->Read(bytes.data(), static_cast<uint32_t>(bytes.size()));
    // A null path fails even though the dump was already built in memory.
    if (!path || !FileReplace(path, bytes.data(), bytes.size()))
        return VESK_E_FAIL;
    return hr;
}
