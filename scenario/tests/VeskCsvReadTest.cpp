// VeskCsvRead: CSV typing and quoting, grammar failures, the row structure,
// the getters, number saturation, and the BCS form (its bytes, damaged and
// lying headers, a body that does not compress).
//
// Expected values come from the table grammar and the BCS layout as the
// reader's header describes them, worked by hand for each case.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "kernel/VeskDiagnostics.h"
#include "kernel/VeskGlobals.h"
#include "kernel/ref_ptr.h"
#include "platform/CrtNumbers.h"
#include "platform/CrtRand.h"
#include "platform/tests/TempFolder.h"
#include "scenario/VeskCsvRead.h"
#include "storage/LittleEndian.h"
#include "storage/VeskFileStream.h"
#include "storage/VeskLZSS.h"
#include "storage/VeskMemStream.h"
#include "storage/VeskSealStream.h"
#include "tests/support/AllocationWatch.h"
#include "tests/support/LyingStream.h"
#include "tests/support/SparseFile.h"

namespace {

// Tests VeskCsvRead on comma-separated text and on its BCS binary form. The checks cover cell
// typing and unquoting, refusal of text that breaks the grammar, getter conversions, and stream
// sizes that lie. LoadBytes and SaveBytes move a string or a table through a VeskMemStream.
// TypeCell and ReferenceRead rebuild the grammar step by step, so random texts can be compared
// against the reader. BuildBcs assembles a binary file from parts whose header counts can be set
// to lie, and several tests check that a refused load leaves the table empty even after an earlier
// load succeeded.
bool LoadBytes(VeskCsvRead& table, const std::string& bytes)
{
    // The stream is given a pointer into a local copy that lives until Load returns, plus an
    // explicit length, so zero bytes inside the input reach the reader instead of ending the text.
    std::string copy = bytes;
    ref_ptr<IGStream> stream(new VeskMemStream(copy.data(), uint32_t(copy.size())));
    return table.Load(stream.Get());
}

std::vector<uint8_t> SaveBytes(VeskCsvRead& table)
{
    // EXPECT_TRUE is used rather than ASSERT_TRUE because gtest's ASSERT macros only work in
    // functions returning void. The stream is rewound so the read starts at the first byte
    // SaveBinary wrote.
    ref_ptr<VeskMemStream> out(new VeskMemStream());
    EXPECT_TRUE(table.SaveBinary(out.Get()));
    std::vector<uint8_t> bytes(out->GetSize());
    out->Seek(0);
    out->Read(bytes.data(), uint32_t(bytes.size()));
    return bytes;
}

// In the cases below, type 0 marks an empty cell, 1 a whole number, 2 a number with one dot and 3
// text. The text is what GetCell returns, not the raw bytes.
struct CellExpect {
    int32_t type;
    std::string text;
};

// Holds a name for SCOPED_TRACE, the input bytes and the expected rows. Each row lists its cells
// in column order, so a row's vector length is its column count.
struct TypingCase {
    const char* name;
    std::string csv;
    std::vector<std::vector<CellExpect>> rows;
};

}  // namespace

TEST(VeskCsvRead, TypesAndQuotesCells)
{
    // Worked cases. Reals print with six decimals, so "1.5" gives "1.500000". "1e5" is text
    // because only a sign, digits and one dot make a number. In "a,\nb\rc" the line feed after the
    // comma is skipped, so row 0 is a and b, and c starts row 1 after the carriage return. The 120
    // sevens saturate to 2147483647.
    const TypingCase cases[] = {
        {"integers", "1,+1,-1", {{{1, "1"}, {1, "1"}, {1, "-1"}}}},
        {"reals", "1.5,.5,5.", {{{2, "1.500000"}, {2, "0.500000"}, {2, "5.000000"}}}},
        {"not numbers", "1.2.3,1e5,0x10,--1,+,.", {{{3, "1.2.3"}, {3, "1e5"}, {3, "0x10"}, {3, "--1"}, {3, "+"}, {3, "."}}}},
        {"empty cells", ",,", {{{0, ""}, {0, ""}, {0, ""}}}},
        {"quoted number is a number", "\"12\",\"-2.5\"", {{{1, "12"}, {2, "-2.500000"}}}},
        {"quoted empty cell", "\"\"", {{{0, ""}}}},
        {"quoted comma and line ends", "\"a,b\r\nc\",d", {{{3, "a,b\r\nc"}, {3, "d"}}}},
        {"doubled quote stored once", "\"say \"\"hi\"\"\"", {{{3, "say \"hi\""}}}},
        {"doubled quote in a plain cell", "a\"\"b", {{{3, "a\"b"}}}},
        {"bare line feed belongs to the cell", "a\nb,c", {{{3, "a\nb"}, {3, "c"}}}},
        {"comma then line feed stays in the row", "a,\nb\rc", {{{3, "a"}, {3, "b"}}, {{3, "c"}}}},
        {"final CR LF gives a row with one empty cell", "a,b\r\n", {{{3, "a"}, {3, "b"}}, {{0, ""}}}},
        {"empty text is one empty cell", "", {{{0, ""}}}},
        {"rows of different widths", "a\r\nb,c,d\r\ne", {{{3, "a"}}, {{3, "b"}, {3, "c"}, {3, "d"}}, {{3, "e"}}}},
        // 表 is 95 5C: its trail byte is no escape and no separator.
        {"double-byte characters", "表,\"表\"\"\"", {{{3, "表"}, {3, "表\""}}}},
        // A lead byte takes the byte after it, even a comma.
        {"lead byte takes a comma", "a\x81,b", {{{3, "a\x81,b"}}}},
        {"lead byte at the end", "a\x81", {{{3, "a\x81"}}}},
        {"long number", std::string(120, '7'), {{{1, "2147483647"}}}},
    };
    // Each case gets a fresh table. The expected widest row and total cell count are summed from
    // the expected rows and then compared with GetWidestRow and GetCellCount.
    for (const TypingCase& c : cases) {
        SCOPED_TRACE(c.name);
        VeskCsvRead table;
        ASSERT_TRUE(LoadBytes(table, c.csv));
        // The row count is asserted before the loop so a short table stops the case instead of
        // checking cells of rows it lacks.
        ASSERT_EQ(table.GetRowCount(), int32_t(c.rows.size()));
        int32_t widest = 0;
        int32_t cells = 0;
        for (size_t r = 0; r < c.rows.size(); ++r) {
            ASSERT_EQ(table.GetColumnCount(int32_t(r)), int32_t(c.rows[r].size())) << "row " << r;
            widest = std::max(widest, int32_t(c.rows[r].size()));
            cells += int32_t(c.rows[r].size());
            for (size_t col = 0; col < c.rows[r].size(); ++col) {
                EXPECT_EQ(table.GetCellType(int32_t(col), int32_t(r)), c.rows[r][col].type) << r << "," << col;
                EXPECT_EQ(table.GetCell(int32_t(col), int32_t(r)), c.rows[r][col].text) << r << "," << col;
            }
        }
        EXPECT_EQ(table.GetWidestRow(), widest);
        EXPECT_EQ(table.GetCellCount(), cells);
    }
}

TEST(VeskCsvRead, RefusesTextThatBreaksTheGrammar)
{
    // The zero-byte inputs are built with an explicit length of 7 so the embedded zero stays in
    // the std::string rather than ending the literal.
    const struct {
        const char* name;
        std::string csv;
    } cases[] = {
        {"zero byte inside quotes", std::string("\"a\0b\",c", 7)},
        {"zero byte before the end", std::string("a,b\0c,d", 7)},
        {"quotes not closed", "\"abc"},
        {"quoted cell with text after the quote", "\"abc\"d,e"},
        {"single quote inside a text", "ab\"c\"d"},
        {"lone opening quote", "\""},
        // A binary header whose body is damaged falls back to the text
        // reader, which meets the magic's 0 byte.
        {"damaged binary form", std::string("BCS\0\x10\0\0\0\x01\0\0\0\x01\0\0\0\x01\0\0\0\x01\0\0\0garbage", 31)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VeskCsvRead table;
        // Loading "x,y" first means each refusal must also discard earlier content: after it there
        // are no rows, row 0 has no columns and cell (0,0) reads as empty text.
        ASSERT_TRUE(LoadBytes(table, "x,y"));
        EXPECT_FALSE(LoadBytes(table, c.csv));
        EXPECT_EQ(table.GetRowCount(), 0);
        EXPECT_EQ(table.GetColumnCount(0), 0);
        EXPECT_EQ(table.GetCell(0, 0), "");
    }
}

// Texts made of little but quotes, separators and stray lead bytes: each
// reads to the cells the grammar gives, or is refused, and never reads or
// copies outside its bytes (the sanitizer build checks that). The first
// comes from a file (tests/fixtures/hostile).
TEST(VeskCsvRead, HostileTablesReadToTheirCellsOrAreRefused)
{
    // VESK_TEST_FIXTURES names the fixture folder. The file is compared with exactly four quote
    // characters first, so a changed fixture fails here and not somewhere in the case table.
    std::ifstream in(VESK_TEST_FIXTURES "/hostile/table-quotes.csv", std::ios::binary);
    ASSERT_TRUE(in.good());
    const std::string quotes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(quotes, "\"\"\"\"");
    // Trace for six quotes: the reader keeps all six as the raw cell, TypeCell strips the outer
    // pair, then the next pair, and the doubled quote left collapses to one. For three quotes the
    // text ends while still inside quotes, so it is refused.
    const struct {
        const char* name;
        std::string csv;
        bool loads;
        std::vector<std::vector<CellExpect>> rows;
    } cases[] = {
        // The quotes around the cell go, then the quotes around its text:
        // an empty text, not an empty cell.
        {"four quotes (table-quotes.csv)", quotes, true, {{{3, ""}}}},
        {"four quotes twice", "\"\"\"\",\"\"\"\"\r\n", true, {{{3, ""}, {3, ""}}, {{0, ""}}}},
        {"six quotes: a quote", "\"\"\"\"\"\"", true, {{{3, "\""}}}},
        {"eight quotes: two quotes", "\"\"\"\"\"\"\"\"", true, {{{3, "\"\""}}}},
        {"two quotes, then four", "\"\",\"\"\"\"", true, {{{0, ""}, {3, ""}}}},
        {"three quotes", "\"\"\"", false, {}},
        {"five quotes", "\"\"\"\"\"", false, {}},
        {"lead byte before the closing quote", "\"\x81\"", false, {}},
        {"lead byte alone", "\x81", true, {{{3, "\x81"}}}},
        {"lead byte before a carriage return", "\x81\r", true, {{{3, "\x81\r"}}}},
        {"separators only", ",\r\n,", true, {{{0, ""}, {0, ""}}, {{0, ""}, {0, ""}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VeskCsvRead table;
        // Refused cases expect no rows, so the loop below checks nothing for them beyond the zero
        // row count.
        ASSERT_EQ(LoadBytes(table, c.csv), c.loads);
        ASSERT_EQ(table.GetRowCount(), int32_t(c.rows.size()));
        for (size_t r = 0; r < c.rows.size(); ++r) {
            ASSERT_EQ(table.GetColumnCount(int32_t(r)), int32_t(c.rows[r].size())) << "row " << r;
            for (size_t col = 0; col < c.rows[r].size(); ++col) {
                EXPECT_EQ(table.GetCellType(int32_t(col), int32_t(r)), c.rows[r][col].type) << r << "," << col;
                EXPECT_EQ(table.GetCell(int32_t(col), int32_t(r)), c.rows[r][col].text) << r << "," << col;
            }
        }
    }
}

// Random texts over the grammar's special characters, read by the reader
// and by a reference read here straight from the grammar's steps (slow and
// plain: the raw cells first, then each cell typed on its own), must give
// the same rows and cells, or both refuse the text. Seeded.
namespace {

// type uses the same codes as CellExpect. text is the cell as the reader should report it after
// typing.
struct RefCell {
    int32_t type;
    std::string text;  // as GetCell gives it
};

// A byte in either range starts a two-byte character. The callers copy the following byte with it
// whatever that byte is, so a trail byte never counts as a quote or separator.
bool IsLead(uint8_t c)
{
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

// One raw cell's content to its type and text; false when it breaks the
// grammar.
bool TypeCell(std::string content, RefCell* out)
{
    // content is taken by value so the quote pairs can be stripped in place. A cell that opens
    // with a quote must also close with one, so a lone quote (size 1) is refused.
    if (!content.empty() && content[0] == '"') {
        if (content.size() < 2 || content.back() != '"')
            return false;
        content = content.substr(1, content.size() - 2);
    }
    // Reached after the outer pair is stripped, so "\"\"" counts as an empty cell of type 0, just
    // like a cell with no bytes.
    if (content.empty()) {
        *out = {0, ""};
        return true;
    }
    // A number is an optional sign, then digits and dots, with at least one digit and at most one
    // dot. So "+" and "." are text, "5." and ".5" are reals, and "1.2.3" is text.
    size_t i = content[0] == '+' || content[0] == '-' ? 1 : 0;
    int digits = 0, dots = 0;
    bool number = true;
    for (; i < content.size(); ++i) {
        if (content[i] >= '0' && content[i] <= '9')
            ++digits;
        else if (content[i] == '.')
            ++dots;
        else
            number = false;
    }
    if (number && digits > 0 && dots <= 1) {
        char text[64];
        // The value is narrowed to float before printing so the text carries float precision.
        // "-2.5" prints as "-2.500000", and 120 sevens through CrtAtol print as 2147483647.
        if (dots == 1)
            std::snprintf(text, sizeof text, "%f", double(float(CrtAtof(content.c_str()))));
        else
            std::snprintf(text, sizeof text, "%d", CrtAtol(content.c_str()));
        *out = {dots == 1 ? 2 : 1, text};
        return true;
    }
    // A second pair of quotes is stripped here. That is why four quotes read as a text cell of
    // type 3 with empty text, while two quotes read as an empty cell of type 0.
    if (content[0] == '"') {
        if (content.size() < 2 || content.back() != '"')
            return false;
        content = content.substr(1, content.size() - 2);
    }
    // Inside the text a quote must be doubled: "a\"\"b" gives a"b, while "ab\"c\"d" is refused. A
    // lead byte with no byte after it is copied alone.
    std::string text;
    for (size_t k = 0; k < content.size();) {
        if (content[k] == '"') {
            if (k + 1 >= content.size() || content[k + 1] != '"')
                return false;
            text += '"';
            k += 2;
        } else if (IsLead(uint8_t(content[k])) && k + 1 < content.size()) {
            text += content.substr(k, 2);
            k += 2;
        } else {
            text += content[k++];
        }
    }
    *out = {3, text};
    return true;
}

// rows starts with one empty row, so an empty input yields one row holding one empty cell, and a
// final CR LF yields a last row with one empty cell.
bool ReferenceRead(const std::string& t, std::vector<std::vector<RefCell>>* rows)
{
    rows->assign(1, {});
    std::string raw;
    bool quoted = false;
    size_t p = 0;
    for (;;) {
        // c is set to 0 past the end, so the end is tested through p. A real zero byte inside the
        // text refuses it.
        uint8_t c = p < t.size() ? uint8_t(t[p]) : 0;
        if (p < t.size() && c == 0)
            return false;
        if (p >= t.size() && quoted)
            return false;
        // Outside quotes a comma, a carriage return or the end closes the raw cell, which is typed
        // at once. A line feed directly after the comma or carriage return is skipped, but a bare
        // line feed elsewhere stays in the cell.
        if (!quoted && (p >= t.size() || c == ',' || c == '\r')) {
            RefCell cell;
            if (!TypeCell(raw, &cell))
                return false;
            rows->back().push_back(cell);
            raw.clear();
            // The last cell is pushed before returning, which is how the trailing empty cell after
            // a final separator arises.
            if (p >= t.size())
                return true;
            ++p;
            if (c == '\r')
                rows->push_back({});
            if (p < t.size() && t[p] == '\n')
                ++p;
            continue;
        }
        // Inside quotes a doubled quote stays in raw as two characters without toggling, and
        // TypeCell later collapses it. Outside quotes each quote toggles the state, so "a\"\"b"
        // enters and leaves quotes and keeps a""b raw.
        if (c == '"') {
            if (quoted && p + 1 < t.size() && t[p + 1] == '"') {
                raw += "\"\"";
                p += 2;
                continue;
            }
            quoted = !quoted;
            raw += '"';
            ++p;
            continue;
        }
        // The trail byte is taken unless the text ends or the next byte is zero, so a zero after a
        // lead byte still reaches the zero check. A lead byte before a comma swallows the comma.
        const size_t take = IsLead(c) && p + 1 < t.size() && t[p + 1] != 0 ? 2 : 1;
        raw += t.substr(p, take);
        p += take;
    }
}

}  // namespace

TEST(VeskCsvRead, RandomTextsReadAsTheGrammarSays)
{
    // The pieces cover every character the grammar treats specially, including a lone lead byte
    // and a full two-byte character. The fixed seed makes a failing text repeat, and SCOPED_TRACE
    // prints it.
    const char* pieces[] = {"a", "7", "-", "+", ".", "\"", "\"\"", ",", "\r", "\n", "\r\n", "\x81", "\x95\x5c", " "};
    std::mt19937 random(20261213);
    int refused = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        // Lengths run from 0 to 23 pieces, so empty text is among the inputs.
        const int length = int(random() % 24);
        for (int i = 0; i < length; ++i)
            text += pieces[random() % (sizeof pieces / sizeof pieces[0])];
        SCOPED_TRACE(::testing::PrintToString(text));
        std::vector<std::vector<RefCell>> want;
        const bool wantRead = ReferenceRead(text, &want);
        VeskCsvRead table;
        ASSERT_EQ(LoadBytes(table, text), wantRead);
        if (!wantRead) {
            ++refused;
            // A refused text must leave the table with no rows, as in the fixed refusal cases.
            ASSERT_EQ(table.GetRowCount(), 0);
            continue;
        }
        ASSERT_EQ(table.GetRowCount(), int32_t(want.size()));
        int32_t widest = 0, cells = 0;
        for (size_t r = 0; r < want.size(); ++r) {
            ASSERT_EQ(table.GetColumnCount(int32_t(r)), int32_t(want[r].size())) << "row " << r;
            widest = std::max(widest, int32_t(want[r].size()));
            cells += int32_t(want[r].size());
            for (size_t col = 0; col < want[r].size(); ++col) {
                ASSERT_EQ(table.GetCellType(int32_t(col), int32_t(r)), want[r][col].type) << r << "," << col;
                ASSERT_EQ(table.GetCell(int32_t(col), int32_t(r)), want[r][col].text) << r << "," << col;
            }
        }
        ASSERT_EQ(table.GetWidestRow(), widest);
        ASSERT_EQ(table.GetCellCount(), cells);
    }
    // Both kinds of text came up.
    EXPECT_GT(refused, 100);
    EXPECT_LT(refused, 2900);
}

TEST(VeskCsvRead, GettersConvertAndStayInsideTheTable)
{
    VeskCsvRead table;
    ASSERT_TRUE(LoadBytes(table, "2.7,-2.7,12abc,7,,x\r\n99999999999,-99999999999,10000000000.0,-10000000000.0, 42"));
    // 2.7 and -2.7 give 2 and -2, so the conversion drops the fraction toward zero. "12abc" is
    // text but reads its leading digits as 12. The empty cell and "x" give 0.
    EXPECT_EQ(table.GetCellInt(0, 0), 2);
    EXPECT_EQ(table.GetCellInt(1, 0), -2);
    EXPECT_EQ(table.GetCell(0, 0), "2.700000");
    EXPECT_EQ(table.GetCellInt(2, 0), 12);
    EXPECT_FLOAT_EQ(table.GetCellFloat(2, 0), 12.0f);
    EXPECT_FLOAT_EQ(table.GetCellFloat(3, 0), 7.0f);
    EXPECT_EQ(table.GetCellInt(4, 0), 0);
    EXPECT_EQ(table.GetCellInt(5, 0), 0);
    // Saturation, as the 32-bit run time reads numbers.
    EXPECT_EQ(table.GetCellInt(0, 1), INT32_MAX);
    EXPECT_EQ(table.GetCellInt(1, 1), INT32_MIN);
    EXPECT_EQ(table.GetCellInt(2, 1), INT32_MAX);
    EXPECT_EQ(table.GetCellInt(3, 1), INT32_MIN);
    // " 42" starts with a space, so it is text rather than a number, yet GetCellInt still reads 42
    // from it.
    EXPECT_EQ(table.GetCellType(4, 1), CSV_CELL_TEXT);
    EXPECT_EQ(table.GetCellInt(4, 1), 42);
    // Outside the table: empty.
    for (auto [col, row] : std::vector<std::pair<int, int>>{{-1, 0}, {6, 0}, {0, -1}, {0, 2}, {5, 1}}) {
        EXPECT_EQ(table.GetCellType(col, row), 0);
        EXPECT_EQ(table.GetCell(col, row), "");
        EXPECT_EQ(table.GetCellInt(col, row), 0);
        EXPECT_EQ(table.GetCellFloat(col, row), 0.0f);
    }
}

namespace {

// The parts of a BCS file, laid out as the format says, with the header's
// numbers free to lie.
struct BcsParts {
    // rows holds each row's cell count and first cell index. cells holds a type and a 32-bit
    // value, and for text the value is an offset into pool. pool holds the zero-ended texts.
    std::vector<CsvRowEntry> rows;
    std::vector<CsvCell> cells;
    std::vector<uint8_t> pool;
    int32_t widest = 0;
    int64_t headerRows = -1;   // -1: the true count
    int64_t headerCells = -1;
    int64_t headerPool = -1;
    int64_t headerBody = -1;
};

// Lays out the body as each row entry's count and first index as 32-bit little-endian words, then
// each cell as its type byte, three zero bytes and its value, then the pool saved through a
// VeskSealStream. The body is LZSS-packed and placed after a 24-byte header.
std::string BuildBcs(const BcsParts& parts)
{
    std::vector<uint8_t> body;
    auto put = [&](uint32_t v) {
        uint8_t b[4];
        PutU32(b, v);
        body.insert(body.end(), b, b + 4);
    };
    for (const CsvRowEntry& r : parts.rows) {
        put(uint32_t(r.count));
        put(uint32_t(r.first));
    }
    for (const CsvCell& c : parts.cells) {
        body.push_back(c.type);
        body.insert(body.end(), {0, 0, 0});
        put(c.value);
    }
    ref_ptr<VeskMemStream> sealedOut(new VeskMemStream());
    ref_ptr<VeskSealStream> sealed(new VeskSealStream());
    sealed->Write(parts.pool.data(), uint32_t(parts.pool.size()));
    sealed->Save(sealedOut.Get());
    std::vector<uint8_t> sealedBytes(sealedOut->GetSize());
    sealedOut->Seek(0);
    sealedOut->Read(sealedBytes.data(), uint32_t(sealedBytes.size()));
    body.insert(body.end(), sealedBytes.begin(), sealedBytes.end());

    VeskLZSS lzss;
    // EncodedSize gives room for the packed body. capacity is passed by address, and packed is cut
    // to its value after the call.
    uint32_t capacity = lzss.EncodedSize(body.data(), uint32_t(body.size()));
    std::vector<uint8_t> packed(capacity);
    uint8_t* out = packed.data();
    EXPECT_EQ(lzss.EncodeBounded(body.data(), uint32_t(body.size()), &out, &capacity, false), 0);
    packed.resize(capacity);

    // The length 4 copies the literal's terminating zero as the magic's fourth byte.
    std::string file("BCS", 4);
    auto head = [&](uint32_t v) {
        uint8_t b[4];
        PutU32(b, v);
        file.append(reinterpret_cast<char*>(b), 4);
    };
    // Header order is body size, row count, widest row, cell count, pool size. A header field that
    // is not -1 is written as given, even if the body cannot hold it.
    head(uint32_t(parts.headerBody >= 0 ? parts.headerBody : int64_t(body.size())));
    head(uint32_t(parts.headerRows >= 0 ? parts.headerRows : int64_t(parts.rows.size())));
    head(uint32_t(parts.widest));
    head(uint32_t(parts.headerCells >= 0 ? parts.headerCells : int64_t(parts.cells.size())));
    head(uint32_t(parts.headerPool >= 0 ? parts.headerPool : int64_t(parts.pool.size())));
    file.append(reinterpret_cast<char*>(packed.data()), packed.size());
    return file;
}

CsvCell Cell(uint8_t type, uint32_t value)
{
    CsvCell c;
    c.type = type;
    c.value = value;
    return c;
}

// Mirrors the text "ab,-5\r\nc". Row 0 has two cells starting at 0, row 1 has one cell starting at
// 2. The texts point at pool offsets 0 ("ab") and 3 ("c"), and -5 is stored as its 32-bit pattern.
BcsParts SmallParts()
{
    BcsParts p;
    p.rows = {{2, 0}, {1, 2}};
    p.cells = {Cell(CSV_CELL_TEXT, 0), Cell(CSV_CELL_INT, uint32_t(-5)), Cell(CSV_CELL_TEXT, 3)};
    p.pool = {'a', 'b', 0, 'c', 0};
    p.widest = 2;
    return p;
}

}  // namespace

TEST(VeskCsvRead, WritesTheBinaryLayout)
{
    VeskCsvRead table;
    ASSERT_TRUE(LoadBytes(table, "ab,-5\r\nc"));
    const std::vector<uint8_t> file = SaveBytes(table);
    ASSERT_GE(file.size(), 24u);
    EXPECT_EQ(std::memcmp(file.data(), "BCS\0", 4), 0);
    // Row index: two rows and the extra entry; cells: three; pool: "ab\0c\0"
    // and the widest row's two zero bytes.
    const uint32_t bodySize = GetU32(file.data() + 4);
    EXPECT_EQ(GetU32(file.data() + 8), 3u);
    EXPECT_EQ(GetU32(file.data() + 12), 2u);
    EXPECT_EQ(GetU32(file.data() + 16), 3u);
    EXPECT_EQ(GetU32(file.data() + 20), 7u);

    // The body is unpacked to exactly the size the header states before its parts are compared.
    std::vector<uint8_t> body(bodySize);
    uint8_t* out = body.data();
    VeskLZSS lzss;
    ASSERT_EQ(lzss.DecodeToLengthEx(file.data() + 24, uint32_t(file.size() - 24), &out, bodySize, nullptr, false), 0);
    // The fixed part is three 8-byte row entries and three 8-byte cells, 48 bytes, in the order
    // BuildBcs writes them.
    const uint8_t expectFixed[] = {
        2, 0, 0, 0, 0, 0, 0, 0,  1, 0, 0, 0, 2, 0, 0, 0,  0, 0, 0, 0, 0, 0, 0, 0,
        3, 0, 0, 0, 0, 0, 0, 0,  1, 0, 0, 0, 0xFB, 0xFF, 0xFF, 0xFF,  3, 0, 0, 0, 3, 0, 0, 0,
    };
    ASSERT_GE(body.size(), sizeof expectFixed);
    EXPECT_EQ(std::vector<uint8_t>(body.begin(), body.begin() + sizeof expectFixed),
              std::vector<uint8_t>(expectFixed, expectFixed + sizeof expectFixed));
    ref_ptr<VeskMemStream> rest(new VeskMemStream(body.data() + sizeof expectFixed,
                                                 uint32_t(body.size() - sizeof expectFixed)));
    ref_ptr<VeskSealStream> sealed(new VeskSealStream());
    ASSERT_TRUE(sealed->Load(rest.Get()));
    EXPECT_EQ(rest->Tell(), rest->GetSize());  // the sealed block ends the body
    // The pool holds 7 bytes: "ab\0c\0" is 5, plus two zero bytes for a widest row of 2.
    uint8_t pool[7];
    sealed->Seek(0);
    ASSERT_EQ(sealed->Read(pool, 7), 7u);
    EXPECT_EQ(std::memcmp(pool, "ab\0c\0\0\0", 7), 0);

    // Read back: the extra entry counts as one more row without cells.
    VeskCsvRead again;
    ASSERT_TRUE(LoadBytes(again, std::string(file.begin(), file.end())));
    EXPECT_EQ(again.GetRowCount(), 3);
    EXPECT_EQ(again.GetColumnCount(2), 0);
    EXPECT_EQ(again.GetCell(0, 0), "ab");
    EXPECT_EQ(again.GetCellInt(1, 0), -5);
    EXPECT_EQ(again.GetCell(0, 1), "c");
    EXPECT_EQ(again.GetWidestRow(), 2);
}

TEST(VeskCsvRead, SameTableGivesTheSameBytesFromTheSameSeed)
{
    VeskCsvRead table;
    ASSERT_TRUE(LoadBytes(table, "%line%,%seq%\r\n1,$go x\r\n"));
    // The same seed before each save must yield identical bytes, so anything random in SaveBinary
    // must come from the CrtRand state.
    CrtSrand(7);
    const std::vector<uint8_t> first = SaveBytes(table);
    CrtSrand(7);
    EXPECT_EQ(SaveBytes(table), first);
}

TEST(VeskCsvRead, ReadsAHandBuiltBinaryTable)
{
    VeskCsvRead table;
    // The hand-built file passes through Load, which recognises the binary form by its header.
    ASSERT_TRUE(LoadBytes(table, BuildBcs(SmallParts())));
    EXPECT_EQ(table.GetRowCount(), 2);
    EXPECT_EQ(table.GetCell(0, 0), "ab");
    EXPECT_EQ(table.GetCellInt(1, 0), -5);
    EXPECT_EQ(table.GetCell(0, 1), "c");
}

TEST(VeskCsvRead, RefusesABinaryHeaderThatLies)
{
    const struct {
        const char* name;
        void (*spoil)(BcsParts&);
    } cases[] = {
        {"more rows than the body holds", [](BcsParts& p) { p.headerRows = 1000; }},
        {"more cells than the body holds", [](BcsParts& p) { p.headerCells = 1000; }},
        {"negative row count", [](BcsParts& p) { p.headerRows = 0xFFFFFFFF; }},
        {"body far larger than the packed bytes", [](BcsParts& p) { p.headerBody = 0x7FFFFFFF; }},
        {"pool larger than the sealed block", [](BcsParts& p) { p.headerPool = 5000; }},
        {"row past the last cell", [](BcsParts& p) { p.rows[1] = {2, 2}; }},
        {"negative first cell", [](BcsParts& p) { p.rows[0] = {1, -1}; }},
        {"unknown cell type", [](BcsParts& p) { p.cells[1].type = 4; }},
        {"text offset past the pool", [](BcsParts& p) { p.cells[2].value = 200; }},
        {"text without its zero byte", [](BcsParts& p) {
             // The text at offset 3 runs to the pool's end with no zero byte to close it.
             p.pool = {'a', 'b', 0, 'c', 'd'};
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BcsParts parts = SmallParts();
        c.spoil(parts);
        const std::string file = BuildBcs(parts);
        VeskCsvRead table;
        // The parsed binary is checked alone first, then the full Load on the same table, which
        // must also end with no rows.
        EXPECT_FALSE(table.ParseBinary(reinterpret_cast<const uint8_t*>(file.data()), uint32_t(file.size())));
        // Whole load: the text reader refuses it too.
        EXPECT_FALSE(LoadBytes(table, file));
        EXPECT_EQ(table.GetRowCount(), 0);
    }
}

// The stream's size is a claim (an archive entry's comes from the index):
// a table is read from the bytes that arrive, and memory follows them. A
// claim above the largest table read (kMaxTableBytes) is refused before a
// byte is read, whatever arrives.
TEST(VeskCsvRead, LoadTakesNoMemoryForTheClaimedSize)
{
    // The CSV is 20 bytes: 9 for the first line and 11 for the second. Cell (2,1) is the quoted
    // "c,d", which checks that a loaded table kept the quoting.
    const std::string csv = "1,a,2.5\r\n2,b,\"c,d\"\r\n";
    VeskCsvRead text;
    ASSERT_TRUE(LoadBytes(text, csv));
    const std::vector<uint8_t> bcs = SaveBytes(text);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        uint32_t claimedSize;
        bool loads;
    } cases[] = {
        {"text claiming 1.5 GB", std::vector<uint8_t>(csv.begin(), csv.end()), 0x60000000u, false},
        {"text claiming 3.75 GB", std::vector<uint8_t>(csv.begin(), csv.end()), 0xF0000000u, false},
        {"binary table claiming 4 GB", bcs, 0xFFFFFFFFu, false},
        {"text claiming the bound and a byte", std::vector<uint8_t>(csv.begin(), csv.end()),
         uint32_t(VeskCsvRead::kMaxTableBytes) + 1, false},
        {"text claiming the bound", std::vector<uint8_t>(csv.begin(), csv.end()),
         uint32_t(VeskCsvRead::kMaxTableBytes), true},
        {"binary table claiming the bound", bcs, uint32_t(VeskCsvRead::kMaxTableBytes), true},
        {"text claiming 12 MB", std::vector<uint8_t>(csv.begin(), csv.end()), 12u << 20, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The same bytes in a stream that tells the truth.
        VeskCsvRead truthful;
        // The same bytes loaded from an honest stream give the row and cell counts a successful
        // lying load must match.
        ASSERT_TRUE(LoadBytes(truthful, std::string(c.bytes.begin(), c.bytes.end())));
        ref_ptr<LyingStream> stream(new LyingStream(c.bytes, c.claimedSize));
        VeskCsvRead table;
        AllocationWatch watch;
        ASSERT_EQ(table.Load(stream.Get()), c.loads);
        // For the 20-byte text, no single allocation may exceed 1048576 + 40 bytes, however large
        // the claimed size.
        EXPECT_LE(watch.Largest(), (size_t(1) << 20) + 2 * c.bytes.size());
        if (!c.loads) {
            // A refused claim must leave the stream position at 0, showing the size was checked
            // before any read.
            EXPECT_EQ(stream->Tell(), 0u) << "the stream was read";
            EXPECT_EQ(table.GetRowCount(), 0);
            continue;
        }
        EXPECT_EQ(table.GetRowCount(), truthful.GetRowCount());
        EXPECT_EQ(table.GetCellCount(), truthful.GetCellCount());
        EXPECT_EQ(table.GetCell(2, 1), "c,d");
    }
    // Memory that cannot be had fails the load like a damaged table.
    std::string big;
    // About 40000 lines of text, so the load needs allocations above the watch's 64 KiB limit. At
    // least one must be refused, and the load then fails and leaves no rows.
    for (int i = 0; i < 40000; ++i)
        big += std::to_string(i) + ",row text\r\n";
    VeskCsvRead table;
    ref_ptr<IGStream> stream(new VeskMemStream(big.data(), uint32_t(big.size())));
    {
        AllocationWatch watch(64 * 1024);
        EXPECT_FALSE(table.Load(stream.Get()));
        EXPECT_GE(watch.Refused(), 1u);
    }
    EXPECT_EQ(table.GetRowCount(), 0);
    // After the watch's scope ends, the same table and rewound stream must load, so a failed load
    // does not spoil the table. Row 39999 is the last line written.
    stream->Seek(0);
    EXPECT_TRUE(table.Load(stream.Get()));
    EXPECT_EQ(table.GetCell(1, 39999), "row text");
}

// A table file larger than the largest table read (a table grown with a
// hole: no disk used) is refused before a byte of it is read, and the
// system log names the file and the bound; beyond the bound by a byte and
// at 4 GiB less a byte alike. Expected sizes: the planted files'.
TEST(VeskCsvRead, ATableFileLargerThanTheBoundIsRefusedByName)
{
    TempFolder dir;
    const std::string path = dir.File("script.csv");
    const std::string log = dir.File("system.log");
    // The log's file name is saved and restored at the end so later tests log where they did
    // before.
    const std::string savedLog = SystemLog.fileName;
    ResetLogFileForTesting(SystemLog);
    SystemLog.fileName = log;
    // Two sizes are tried: the bound plus one byte and 0xFFFFFFFF. The file is sparse, holding the
    // short table text, so neither size uses that much disk.
    for (const uint64_t size : {VeskCsvRead::kMaxTableBytes + 1, uint64_t(0xFFFFFFFFu)}) {
        SCOPED_TRACE(size);
        ASSERT_TRUE(MakeSparseFile(path, size, std::string_view("1,a,2.5\r\n")));
        ref_ptr<VeskFileStream> file(new VeskFileStream());
        ASSERT_TRUE(file->Open(path.c_str(), "rb"));
        VeskCsvRead table;
        {
            AllocationWatch watch(size_t(16) << 20);
            EXPECT_FALSE(table.Load(file.Get()));
            // The 1 MiB ceiling on the largest allocation shows the file's content was not pulled
            // into memory.
            EXPECT_LT(watch.Largest(), size_t(1) << 20) << "the file was read";
        }
        EXPECT_EQ(file->Tell(), 0u);
        EXPECT_EQ(table.GetRowCount(), 0);
        ResetLogFileForTesting(SystemLog);
        EXPECT_EQ(dir.Read("system.log"), "table: " + path + " is too large (" + std::to_string(size) +
                                              " bytes, more than 67108864); it is not read\r\n");
        // The log file is removed after each size so the next check reads only its own line.
        std::filesystem::remove(log);
    }
    ResetLogFileForTesting(SystemLog);
    SystemLog.fileName = savedLog;
}

TEST(VeskCsvRead, ReadsABinaryTableWhoseTextsDoNotCompress)
{
    // Random texts make the packed body longer than the plain one.
    std::mt19937 random(1234);
    std::string csv;
    std::vector<std::string> texts;
    for (int i = 0; i < 4; ++i) {
        std::string t;
        while (t.size() < 600) {
            const char c = char(0x23 + random() % 0x5B);  // '#' .. '}', no quote, no comma
            if (c != ',')
                t.push_back(c);
        }
        texts.push_back(t);
        // The four texts are joined by commas with none after the last, so the table is one row of
        // four text cells.
        csv += t + (i == 3 ? "" : ",");
    }
    VeskCsvRead table;
    ASSERT_TRUE(LoadBytes(table, csv));
    const std::vector<uint8_t> file = SaveBytes(table);
    // The packed bytes after the 24-byte header outnumber the stated body size, showing the body
    // did not compress. The load must still rebuild every text.
    ASSERT_GT(file.size() - 24, GetU32(file.data() + 4));
    VeskCsvRead again;
    ASSERT_TRUE(LoadBytes(again, std::string(file.begin(), file.end())));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(again.GetCell(i, 0), texts[size_t(i)]);
}
