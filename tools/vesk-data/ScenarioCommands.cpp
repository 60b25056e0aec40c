// vesk-data table, bcs and scenario (see ScenarioCommands.h).
#include "tools/vesk-data/ScenarioCommands.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>

#include "kernel/IGApp.h"
#include "kernel/VeskClassGuids.h"
#include "kernel/VeskGlobals.h"
#include "kernel/VeskIfSingleton.h"
#include "platform/Cp932.h"
#include "platform/CrtNumbers.h"
#include "platform/CrtRand.h"
#include "platform/GamePath.h"
#include "platform/null/ScriptedMessageBoxes.h"
#include "scenario/ScenarioTree.h"
#include "scenario/VeskCountingApp.h"
#include "scenario/VeskCsvRead.h"
#include "scenario/VeskRecordingDirector.h"
#include "scenario/VeskScenario.h"
#include "storage/IGStreamMng.h"
#include "storage/StorageCreators.h"
#include "storage/VeskMemStream.h"
#include "tools/HostFileBytes.h"

namespace {

// Thrown by Fail and caught only in RunScenarioCommand; status is 2 for command-line mistakes and
// 1 otherwise.
struct CommandError {
  std::string message;
  int status = 1;
};

// Being [[noreturn]] lets functions such as ReadFileBytes end on a Fail call with no return
// statement.
[[noreturn]] void Fail(const std::string& message, int status = 1) { throw CommandError{message, status}; }

// Standard input, of the formats' 32-bit sizes at most: never wrapped.
std::vector<uint8_t> ReadBytes(std::istream& in) {
  std::vector<uint8_t> bytes;
  char piece[65536];
  // Continues while a full block is read, or while the last short read still delivered bytes. The
  // size test runs before appending, so bytes never grows past UINT32_MAX.
  while (in.read(piece, sizeof piece) || in.gcount() > 0) {
    if (bytes.size() + static_cast<uint64_t>(in.gcount()) > UINT32_MAX) Fail("standard input: too large");
    bytes.insert(bytes.end(), piece, piece + in.gcount());
  }
  return bytes;
}

// Tables and scripts hold 32-bit sizes: a larger file is refused by its size.
std::vector<uint8_t> ReadFileBytes(const std::string& name) {
  std::vector<uint8_t> bytes;
  uint64_t size = 0;
  switch (ReadHostFileBytes(name, UINT32_MAX, &bytes, &size)) {
    case HostFileRead::Read: return bytes;
    case HostFileRead::TooLarge: Fail(name + ": too large (" + std::to_string(size) + " bytes)");
    case HostFileRead::ReadError: Fail(name + ": read error");
    case HostFileRead::IsFolder:
    case HostFileRead::CannotOpen: break;
  }
  // Reached for a folder or an unopenable file; Fail throws, so nothing follows.
  Fail(name + ": cannot open");
}

// Checks the stream after every write, so a closed pipe stops the command with status 1.
void Write(std::ostream& out, const std::string& text) {
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  if (!out) Fail("cannot write standard output");
}

}  // namespace

// Converts CP932 text to UTF-8 one character at a time. A byte or pair that cannot be shown
// becomes \xHH per byte: a stray single byte from 0x80 to 0xA0 or from 0xE0 up, an empty result,
// or U+FFFD. For example, a lead byte 0x81 that ends the text is taken alone and printed as \x81.
std::string ToUtf8(const std::string& text, bool escapes) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const size_t len = (IsDBCSLeadByte(c) && i + 1 < text.size()) ? 2 : 1;
    // Escapes apply only to single bytes, so a trail byte equal to '\\' inside a double-byte
    // character is not escaped.
    if (escapes && len == 1 && (c == '\t' || c == '\r' || c == '\n' || c == '\\')) {
      out += c == '\t' ? "\\t" : c == '\r' ? "\\r" : c == '\n' ? "\\n" : "\\\\";
      ++i;
      continue;
    }
    const std::string utf8 = Cp932ToUtf8(std::string_view(text).substr(i, len));
    if ((len == 1 && c >= 0x80 && (c < 0xA1 || c > 0xDF)) || utf8.empty() || utf8 == "\xEF\xBF\xBD") {
      for (size_t k = 0; k < len; ++k) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(text[i + k]));
        out += hex;
      }
    } else {
      out += utf8;
    }
    i += len;
  }
  return out;
}

namespace {

// A table from bytes; the form that was accepted.
std::unique_ptr<VeskCsvRead> LoadTable(std::vector<uint8_t> bytes, bool* binary) {
  auto table = std::make_unique<VeskCsvRead>();
  const uint32_t size = static_cast<uint32_t>(bytes.size());
  // The size is taken before the NUL is appended, so parsers see the real length but can rely on a
  // terminator. The binary form is tried first, and text only when it is refused.
  bytes.push_back(0);
  *binary = table->ParseBinary(bytes.data(), size);
  if (!*binary && !table->ParseText(bytes.data(), size)) return nullptr;
  return table;
}

int TableDump(const std::string& file, std::ostream& out) {
  bool binary = false;
  std::unique_ptr<VeskCsvRead> table = LoadTable(ReadFileBytes(file), &binary);
  if (!table) Fail(file + ": not a table (the text breaks the table grammar)");
  char line[160];
  // The header line gives the form, then row count, widest row and cell count. One "row col type
  // text" line follows per cell, with the text escaped.
  std::snprintf(line, sizeof line, "form\t%s\t%d\t%d\t%d\n", binary ? "bcs" : "csv", table->GetRowCount(),
                table->GetWidestRow(), table->GetCellCount());
  Write(out, line);
  for (int32_t row = 0; row < table->GetRowCount(); ++row) {
    for (int32_t col = 0; col < table->GetColumnCount(row); ++col) {
      std::snprintf(line, sizeof line, "%d\t%d\t%d\t", row, col, table->GetCellType(col, row));
      Write(out, line + ToUtf8(table->GetCell(col, row), true) + "\n");
    }
  }
  return 0;
}

// Accepts CSV text or a table already in binary form, and always writes the binary form.
int BcsEncode(std::istream& in, std::ostream& out) {
  bool binary = false;
  std::unique_ptr<VeskCsvRead> table = LoadTable(ReadBytes(in), &binary);
  if (!table) Fail("standard input: not a table (the text breaks the table grammar)");
  ref_ptr<VeskMemStream> stream(new VeskMemStream());
  if (!table->SaveBinary(stream.Get())) Fail("cannot write the binary form");
  std::string bytes(stream->GetSize(), '\0');
  stream->Seek(0);
  if (!bytes.empty()) stream->Read(bytes.data(), static_cast<uint32_t>(bytes.size()));
  Write(out, bytes);
  return 0;
}

// Comparing bits keeps -0.0 apart from 0.0 and makes the round-trip test exact.
uint32_t FloatBits(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  return bits;
}

// One cell as CSV; false when no CSV text reads back as this cell.
bool CsvCellText(const VeskCsvRead& table, int32_t col, int32_t row, std::string* text) {
  switch (table.GetCellType(col, row)) {
  case CSV_CELL_EMPTY:
    text->clear();
    return true;
  case CSV_CELL_INT:
    *text = table.GetCell(col, row);
    return true;
  // Non-finite values have no CSV form. For 0.1f, "%.1f" gives "0.1", which reads back to the same
  // bits. 1.0f gives "1.0", whose '.' keeps it a real. The 512-byte buffer holds a maximum float's
  // 39 integer digits plus 60 decimals.
  case CSV_CELL_REAL: {
    const float value = table.GetCellFloat(col, row);
    if (!std::isfinite(value)) return false;
    // The fewest decimals that read back to the same bits; a '.' keeps it
    // a real.
    for (int decimals = 1; decimals <= 60; ++decimals) {
      char number[512];
      std::snprintf(number, sizeof number, "%.*f", decimals, static_cast<double>(value));
      if (FloatBits(static_cast<float>(CrtAtof(number))) == FloatBits(value)) {
        *text = number;
        return true;
      }
    }
    return false;
  }
  // For a text cell, "12", "-3.5" and "." are refused because they would read back as numbers or
  // not as this text. "1.2.3" (two dots) and "+" (no digit) are quoted and accepted.
  default: {
    const std::string value = table.GetCell(col, row);
    // A number-like text would read back as a number (quotes do not keep it
    // a text), an empty one as an empty cell, and a leading quote is taken
    // as a second pair of quotes.
    if (value.empty() || value[0] == '"') return false;
    size_t i = value[0] == '+' || value[0] == '-' ? 1 : 0;
    int digits = 0, dots = 0;
    bool other = false;
    for (; i < value.size(); ++i) {
      if (value[i] >= '0' && value[i] <= '9') ++digits;
      else if (value[i] == '.') ++dots;
      else other = true;
    }
    if (!other && digits > 0 && dots <= 1) return false;
    std::string quoted = "\"";
    for (size_t k = 0; k < value.size();) {
      const unsigned char c = static_cast<unsigned char>(value[k]);
      // A double-byte pair is copied whole, so a trail byte equal to '"' is not doubled.
      if (IsDBCSLeadByte(c)) {
        // A lead byte at the end would take the closing quote as its trail.
        if (k + 1 >= value.size()) return false;
        quoted.append(value, k, 2);
        k += 2;
        continue;
      }
      // Inner quotes are doubled: ab"c becomes "ab""c".
      if (c == '"') quoted += '"';
      quoted += static_cast<char>(c);
      ++k;
    }
    *text = quoted + "\"";
    return true;
  }
  }
}

// Accepts only the binary form. Rows are joined with CRLF and there is no final line break. The
// result is written only after it is parsed back and matches the table.
int BcsDecode(std::istream& in, std::ostream& out) {
  std::vector<uint8_t> bytes = ReadBytes(in);
  const uint32_t size = static_cast<uint32_t>(bytes.size());
  bytes.push_back(0);
  VeskCsvRead table;
  if (!table.ParseBinary(bytes.data(), size)) Fail("standard input: not a BCS table, or damaged");

  // Rows without cells at the end have no CSV form and read as nothing.
  int32_t rows = table.GetRowCount();
  while (rows > 0 && table.GetColumnCount(rows - 1) == 0) --rows;
  std::string csv;
  for (int32_t row = 0; row < rows; ++row) {
    if (row > 0) csv += "\r\n";
    for (int32_t col = 0; col < table.GetColumnCount(row); ++col) {
      std::string cell;
      if (!CsvCellText(table, col, row, &cell)) {
        char where[64];
        std::snprintf(where, sizeof where, "row %d, column %d", row, col);
        Fail(std::string("standard input: the cell at ") + where + " has no CSV form that reads back the same");
      }
      if (col > 0) csv += ",";
      csv += cell;
    }
  }

  // Proof: the text reads back to the same cells.
  VeskCsvRead back;
  std::vector<uint8_t> text(csv.begin(), csv.end());
  text.push_back(0);
  bool same = back.ParseText(text.data(), static_cast<uint32_t>(csv.size()));
  // Uses the table's full row count, trimmed empty rows included, and the wider of the two column
  // counts, so an extra or missing cell on either side fails.
  for (int32_t row = 0; same && row < table.GetRowCount(); ++row) {
    const int32_t cols = std::max(table.GetColumnCount(row), back.GetColumnCount(row));
    for (int32_t col = 0; same && col < cols; ++col) {
      same = table.GetCellType(col, row) == back.GetCellType(col, row) &&
             table.GetCell(col, row) == back.GetCell(col, row) &&
             FloatBits(table.GetCellFloat(col, row)) == FloatBits(back.GetCellFloat(col, row));
    }
  }
  if (!same) Fail("standard input: the table has no CSV form that reads back the same");
  Write(out, csv);
  return 0;
}

// A player over ROOT: its "scenario/" folder (or an archive's) searched,
// no global save file read or written; messages recorded instead of shown.
class ToolPlayer {
public:
  // Creates the stream manager singleton and builds the root tree the player reads.
  // "folder/scenario" is set to ROOT converted to CP932 plus "scenario/". The error reporter is
  // turned on, and its previous state is saved for the destructor.
  explicit ToolPlayer(const std::string& rootPath) {
    VeskIfSingleton<IGStreamMng>::GetOrCreate(CLSID_VeskStreamMng, CLSID_VeskStreamMng);
    root = CreateCDBNode();
    root->GetOrCreateLong("global_savedata/init")->Set(1);
    std::string folder = SystemNameToCp932(rootPath);
    GamePathAddSeparator(folder, '/');
    root->GetOrCreateString("folder/scenario")->Set((folder + "scenario/").c_str());
    reporting = GlobalErrorReporter.enabled;
    GlobalErrorReporter.enabled = true;
  }
  // Terminates the player and restores the error reporter as it was before construction.
  ~ToolPlayer() {
    player->Term();
    GlobalErrorReporter.enabled = reporting;
  }

  // Returns the texts shown so far and starts a new recorder, so each call sees only later
  // messages. It dereferences boxes, so boxes must not have been reset to null.
  std::vector<std::string> TakeMessages() {
    std::vector<std::string> texts;
    for (const auto& shown : boxes->shown()) texts.push_back(shown.text);
    boxes.reset();
    boxes = std::make_unique<ScriptedMessageBoxes>();
    return texts;
  }

  std::unique_ptr<ScriptedMessageBoxes> boxes = std::make_unique<ScriptedMessageBoxes>();
  ref_ptr<VeskScenario> player{new VeskScenario()};
  ref_ptr<IGCDBNode> root;
  bool reporting = false;
};

// Joins the messages as "a; b", escaping each one so it stays on one line.
std::string JoinMessages(const std::vector<std::string>& messages) {
  std::string text;
  for (const std::string& m : messages) text += (text.empty() ? "" : "; ") + ToUtf8(m, true);
  return text;
}

// Initialises the player over ROOT and prints its table tree as a dump. Bytes that are not valid
// CP932 come out as \xHH, and no tab or line-break escapes are applied.
int ScenarioTables(const std::string& rootPath, std::ostream& out) {
  ToolPlayer tool(rootPath);
  if (FAILED(tool.player->Init(tool.root.Get(), false)))
    Fail("the tables cannot be loaded: " + JoinMessages(tool.TakeMessages()));
  ref_ptr<VeskMemStream> dump(new VeskMemStream());
  tool.player->GetTableNode()->Dump(dump.Get(), 0);
  std::string bytes(dump->GetSize(), '\0');
  dump->Seek(0);
  if (!bytes.empty()) dump->Read(bytes.data(), static_cast<uint32_t>(bytes.size()));
  Write(out, ToUtf8(bytes, false));
  return 0;
}

// The output name is converted to CP932 for the player. Both failures quote the messages recorded
// during the failing call.
int ScenarioTableArchive(const std::string& rootPath, const std::string& output) {
  ToolPlayer tool(rootPath);
  if (FAILED(tool.player->Init(tool.root.Get(), false)))
    Fail("the tables cannot be loaded: " + JoinMessages(tool.TakeMessages()));
  if (FAILED(tool.player->BuildTableArchive(SystemNameToCp932(output).c_str())))
    Fail("the archive cannot be written: " + JoinMessages(tool.TakeMessages()));
  return 0;
}

// Accepts only plain decimal text from 0 to INT32_MAX: "", "12x" and "-1" fail with status 2.
int32_t ParseCount(const std::string& text, const char* what) {
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || value < 0 || value > INT32_MAX) Fail(std::string("bad ") + what + ": " + text, 2);
  return static_cast<int32_t>(value);
}

// a[2] is ROOT, a[3] is the label, and options start at a[4].
int ScenarioRun(const std::vector<std::string>& a, std::ostream& out) {
  const std::string rootPath = a[2];
  const std::string label = a[3];
  std::deque<int32_t> choices;
  unsigned seed = 1;
  bool dump = false;
  int32_t maxPages = 10000;
  for (size_t i = 4; i < a.size(); ++i) {
    const std::string& option = a[i];
    // Advances i past the value so it is not read as the next option. A missing value fails with
    // status 2.
    auto value = [&]() -> const std::string& {
      if (i + 1 >= a.size()) Fail(option + " needs a value", 2);
      return a[++i];
    };
    // Splits on commas. Every piece must be a whole 32-bit integer, so "3,,4" and a trailing "3,"
    // both fail. After the last piece start becomes size+1, which ends the loop.
    if (option == "--choose") {
      const std::string list = value();
      size_t start = 0;
      while (start <= list.size()) {
        size_t comma = list.find(',', start);
        if (comma == std::string::npos) comma = list.size();
        const std::string id = list.substr(start, comma - start);
        char* end = nullptr;
        const long n = std::strtol(id.c_str(), &end, 10);
        if (id.empty() || *end != '\0' || n < INT32_MIN || n > INT32_MAX) Fail("bad --choose id: " + id, 2);
        choices.push_back(static_cast<int32_t>(n));
        start = comma + 1;
      }
    } else if (option == "--seed") {
      seed = static_cast<unsigned>(ParseCount(value(), "--seed"));
    } else if (option == "--dump") {
      dump = true;
    } else if (option == "--max-pages") {
      maxPages = ParseCount(value(), "--max-pages");
    } else {
      Fail("unknown option: " + option, 2);
    }
  }

  ToolPlayer tool(rootPath);
  ref_ptr<VeskRecordingDirector> director(new VeskRecordingDirector());
  ref_ptr<VeskCountingApp> app(new VeskCountingApp());
  director->choices = choices;
  director->dumpPages = dump;
  director->pageLimit = maxPages;
  // Every message joins the events where it is shown.
  tool.boxes.reset();
  SetMessageBoxHookForTesting([&](HWND, const std::string& text, const std::string&, UINT type) {
    director->AddEvent("error\t" + VeskRecordingDirector::EscapeField(text));
    return DefaultMessageBoxAnswer(type);
  });
  // The run loop pumps a frame itself after every long stretch of rows
  // without a page (a few thousand). A script that computes for a while
  // passes a few such frames; a loop that never shows a page passes them
  // without end. The run is left once this many follow one another with no
  // page between them: some hundred thousand rows, far more than a
  // script's own computing takes.
  constexpr int32_t kGuardFramesWithoutPage = 50;
  // These hold the guard frame count last seen, the page count at the last guard frame, and how
  // many guard frames in a row passed with that page count unchanged.
  int32_t guardFramesSeen = 0;
  int32_t pagesAtGuard = -1;
  int32_t guardFramesWithoutPage = 0;
  std::string stopped;
  // Frames that are not new guard frames return at once. The -1 start makes the first guard frame
  // reset the counter. If pages stays at 3 through 50 consecutive guard frames, the run is
  // stopped.
  app->onFrame = [&](int32_t) {
    const int32_t guardFrames = tool.player->GetGuardFrameCount();
    if (guardFrames == guardFramesSeen) return;
    guardFramesSeen = guardFrames;
    if (director->pages != pagesAtGuard) {
      pagesAtGuard = director->pages;
      guardFramesWithoutPage = 0;
    }
    if (++guardFramesWithoutPage >= kGuardFramesWithoutPage) {
      stopped = "no page through " + std::to_string(kGuardFramesWithoutPage) +
                " guard frames of the run loop in a row (a loop that never shows a page): stopped";
      // The quit exception unwinds out of Run and is caught below, which sets status 1.
      throw VeskAppQuitException();
    }
  };

  int status = 0;
  // Seeding before Init makes the random state before the archive is opened follow --seed as well.
  CrtSrand(seed);
  const bool initialised = SUCCEEDED(tool.player->Init(tool.root.Get(), true));
  // Opening an archive makes the scramblers' registry, which reseeds from
  // the tick count: seed again so "$frand" follows --seed.
  CrtSrand(seed);
  // When Init fails, nothing is started, but the events and the "end" line are still printed.
  if (!initialised) {
    status = 1;
  } else if (FAILED(tool.player->Start(Utf8ToCp932(label).c_str()))) {
    director->AddEvent("error\t" + VeskRecordingDirector::EscapeField(Utf8ToCp932("the label cannot be entered: " + label)));
    status = 1;
  } else {
    // The current app is set only for the length of Run and cleared afterwards, also after the
    // quit exception is caught.
    SetCurrentApp(app.Get());
    try {
      tool.player->Run(director.Get());
    } catch (const VeskAppQuitException&) {
      status = 1;
    }
    SetCurrentApp(nullptr);
    // Reports the page limit only when the guard did not stop the run first.
    if (director->limitReached && stopped.empty())
      stopped = "stopped after " + std::to_string(maxPages) + " pages (--max-pages)";
    if (!stopped.empty()) status = 1;
  }
  SetMessageBoxHookForTesting({});
  // Every run ends with an "end" event carrying the root tree's "exit/code".
  director->AddEvent("end\t" + VeskRecordingDirector::EscapeField(TreeString(tool.root.Get(), "exit/code")));
  // All events are written even for a stopped run. Fail then returns status 1 with the reason,
  // after the output.
  for (const std::string& line : director->events) Write(out, ToUtf8(line, false) + "\n");
  if (!stopped.empty()) Fail(stopped);
  return status;
}

}  // namespace

// Here a[0] is the command word itself ("table", "bcs" or "scenario"). error may be null, in which
// case only the status is returned.
int RunScenarioCommand(const std::vector<std::string>& a, std::istream& in, std::ostream& out, std::string* error) {
  try {
    if (a.size() == 3 && a[0] == "table" && a[1] == "dump") return TableDump(a[2], out);
    if (a.size() == 2 && a[0] == "bcs" && a[1] == "encode") return BcsEncode(in, out);
    if (a.size() == 2 && a[0] == "bcs" && a[1] == "decode") return BcsDecode(in, out);
    if (a.size() == 3 && a[0] == "scenario" && a[1] == "tables") return ScenarioTables(a[2], out);
    if (a.size() == 4 && a[0] == "scenario" && a[1] == "tablearchive") return ScenarioTableArchive(a[2], a[3]);
    if (a.size() >= 4 && a[0] == "scenario" && a[1] == "run") return ScenarioRun(a, out);
    Fail("usage: vesk-data table dump FILE | bcs encode | bcs decode | scenario tables ROOT | "
         "scenario tablearchive ROOT OUT | scenario run ROOT LABEL [--choose ID,...] [--seed N] [--dump] "
         "[--max-pages N]",
         2);
  } catch (const CommandError& e) {
    if (error) *error = e.message;
    return e.status;
  }
}
