// The CSV and BCS table reader.
//
// The CSV grammar is a spreadsheet's: ',' ends a cell, CR ends a row (one LF
// after either is skipped, a bare LF belongs to the cell), double quotes
// protect commas and line ends and are doubled inside. Shift-JIS lead bytes
// take their trail byte with them. A cell holding only an optional sign,
// digits and at most one '.' is a number.
//
// The BCS form is the table already split: a 24-byte header, then the LZSS
// form of the row index, the cells and the sealed string pool. Its header is
// not trusted: every count, offset and index is checked against the decoded
// body before the table is used.
#include "scenario/VeskCsvRead.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>

#include "platform/CrtNumbers.h"
#include "storage/IGStream.h"
#include "storage/LittleEndian.h"
#include "storage/StorageCreators.h"
#include "storage/VeskLZSS.h"
#include "storage/VeskMemStream.h"
#include "storage/VeskSealStream.h"

namespace {

constexpr uint8_t kMagic[4] = {'B', 'C', 'S', 0};

// An LZSS group of one flag byte and eight two-byte references gives at most
// 8 x 18 bytes from 17: a body claiming more than 9 times the compressed
// bytes cannot be real.
constexpr uint64_t kMaxExpansion = 9;

bool IsLeadByte(uint8_t c)
{
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

void AppendU32(std::vector<uint8_t>& out, uint32_t v)
{
    uint8_t bytes[4];
    PutU32(bytes, v);
    out.insert(out.end(), bytes, bytes + 4);
}

// Whether a cell's text (quote pairs already counted as one character, which
// makes a text of any cell holding a quote) is a number, and whether a real.
bool ClassifyNumber(const uint8_t* text, size_t length, bool* real)
{
    size_t i = 0;
    if (i < length && (text[i] == '+' || text[i] == '-'))
        ++i;
    int digits = 0;
    int dots = 0;
    for (; i < length; ++i) {
        if (text[i] >= '0' && text[i] <= '9')
            ++digits;
        else if (text[i] == '.')
            ++dots;
        else
            return false;
    }
    if (digits == 0 || dots > 1)
        return false;
    *real = dots == 1;
    return true;
}

uint32_t FloatBits(float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

float BitsFloat(uint32_t bits)
{
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

}  // namespace

bool VeskCsvRead::Load(IGStream* stream)
{
    Clear();
    if (stream == nullptr)
        return false;
    const uint32_t size = stream->GetSize();
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[size_t(size) + 1]);
    const uint32_t got = size ? stream->Read(buffer.get(), size) : 0;
    buffer[got] = 0;
    if (ParseBinary(buffer.get(), got))
        return true;
    if (ParseText(buffer.get(), got))
        return true;
    Clear();
    return false;
}

bool VeskCsvRead::LoadFile(const char* path)
{
    ref_ptr<IGStream> stream = OpenStreamByName(path);
    if (!stream.IsValid())
        return false;
    return Load(stream.Get());
}

bool VeskCsvRead::SaveBinary(IGStream* stream)
{
    if (stream == nullptr)
        return false;
    std::vector<uint8_t> body;
    body.reserve(m_rows.size() * 8 + m_cells.size() * 8);
    for (const CsvRowEntry& row : m_rows) {
        AppendU32(body, uint32_t(row.count));
        AppendU32(body, uint32_t(row.first));
    }
    for (const CsvCell& cell : m_cells) {
        body.push_back(cell.type);
        body.insert(body.end(), cell.unused, cell.unused + 3);
        AppendU32(body, cell.value);
    }
    ref_ptr<VeskMemStream> memory(new VeskMemStream());
    memory->Write(body.data(), uint32_t(body.size()));
    ref_ptr<VeskSealStream> sealed(new VeskSealStream());
    if (!m_pool.empty())
        sealed->Write(m_pool.data(), uint32_t(m_pool.size()));
    sealed->Save(memory.Get());

    const uint32_t bodySize = memory->GetSize();
    std::vector<uint8_t> plain(bodySize);
    memory->Seek(0);
    if (bodySize)
        memory->Read(plain.data(), bodySize);

    VeskLZSS lzss;
    uint32_t capacity = lzss.EncodedSize(plain.data(), bodySize);
    std::vector<uint8_t> packed(capacity);
    if (capacity) {
        uint8_t* out = packed.data();
        if (lzss.EncodeBounded(plain.data(), bodySize, &out, &capacity, false) != VeskLZSS::kOk)
            return false;
        packed.resize(capacity);
    }

    std::vector<uint8_t> header(kMagic, kMagic + 4);
    AppendU32(header, bodySize);
    AppendU32(header, uint32_t(m_rows.size()));
    AppendU32(header, uint32_t(m_widestRow));
    AppendU32(header, uint32_t(m_cells.size()));
    AppendU32(header, uint32_t(m_pool.size()));
    if (stream->Write(header.data(), kHeaderSize) != kHeaderSize)
        return false;
    if (!packed.empty() && stream->Write(packed.data(), uint32_t(packed.size())) != packed.size())
        return false;
    return true;
}

void VeskCsvRead::Clear()
{
    m_widestRow = 0;
    m_rowCount = 0;
    m_cellCount = 0;
    m_pool.clear();
    m_rows.clear();
    m_cells.clear();
}

const CsvCell* VeskCsvRead::FindCell(int32_t column, int32_t row) const
{
    if (row < 0 || row >= m_rowCount || size_t(row) >= m_rows.size())
        return nullptr;
    const CsvRowEntry& entry = m_rows[size_t(row)];
    if (column < 0 || column >= entry.count)
        return nullptr;
    return &m_cells[size_t(entry.first) + size_t(column)];
}

int32_t VeskCsvRead::GetColumnCount(int32_t row) const
{
    if (row < 0 || row >= m_rowCount || size_t(row) >= m_rows.size())
        return 0;
    return m_rows[size_t(row)].count;
}

int32_t VeskCsvRead::GetCellType(int32_t column, int32_t row) const
{
    const CsvCell* cell = FindCell(column, row);
    return cell ? int32_t(cell->type) : int32_t(CSV_CELL_EMPTY);
}

std::string VeskCsvRead::GetCell(int32_t column, int32_t row) const
{
    const CsvCell* cell = FindCell(column, row);
    if (cell == nullptr)
        return std::string();
    char text[512];
    switch (cell->type) {
    case CSV_CELL_INT:
        std::snprintf(text, sizeof text, "%d", int32_t(cell->value));
        return text;
    case CSV_CELL_REAL:
        std::snprintf(text, sizeof text, "%f", double(BitsFloat(cell->value)));
        return text;
    case CSV_CELL_TEXT:
        return &m_pool[cell->value];
    default:
        return std::string();
    }
}

const char* VeskCsvRead::GetCellText(int32_t column, int32_t row) const
{
    const CsvCell* cell = FindCell(column, row);
    if (cell == nullptr || cell->type != CSV_CELL_TEXT)
        return "";
    return &m_pool[cell->value];
}

int32_t VeskCsvRead::GetCellInt(int32_t column, int32_t row) const
{
    const CsvCell* cell = FindCell(column, row);
    if (cell == nullptr)
        return 0;
    switch (cell->type) {
    case CSV_CELL_INT:
        return int32_t(cell->value);
    case CSV_CELL_REAL: {
        // Truncated toward zero; out-of-range values saturate.
        const double value = std::trunc(double(BitsFloat(cell->value)));
        if (std::isnan(value))
            return 0;
        if (value >= double(std::numeric_limits<int32_t>::max()))
            return std::numeric_limits<int32_t>::max();
        if (value <= double(std::numeric_limits<int32_t>::min()))
            return std::numeric_limits<int32_t>::min();
        return int32_t(value);
    }
    case CSV_CELL_TEXT:
        return CrtAtol(&m_pool[cell->value]);
    default:
        return 0;
    }
}

float VeskCsvRead::GetCellFloat(int32_t column, int32_t row) const
{
    const CsvCell* cell = FindCell(column, row);
    if (cell == nullptr)
        return 0.0f;
    switch (cell->type) {
    case CSV_CELL_INT:
        return float(int32_t(cell->value));
    case CSV_CELL_REAL:
        return BitsFloat(cell->value);
    case CSV_CELL_TEXT:
        return float(CrtAtof(&m_pool[cell->value]));
    default:
        return 0.0f;
    }
}

bool VeskCsvRead::ParseBinary(const uint8_t* data, uint32_t size)
{
    if (data == nullptr || size < kHeaderSize || std::memcmp(data, kMagic, 4) != 0)
        return false;
    const uint32_t bodySize = GetU32(data + 4);
    const int32_t rowEntries = int32_t(GetU32(data + 8));
    const int32_t widest = int32_t(GetU32(data + 12));
    const int32_t cellCount = int32_t(GetU32(data + 16));
    const uint32_t poolSize = GetU32(data + 20);

    const uint32_t packedSize = size - kHeaderSize;
    if (rowEntries < 0 || cellCount < 0 || widest < 0 || bodySize == 0)
        return false;
    if (uint64_t(bodySize) > uint64_t(packedSize) * kMaxExpansion)
        return false;
    const uint64_t fixedPart = uint64_t(rowEntries) * 8 + uint64_t(cellCount) * 8;
    if (fixedPart > bodySize)
        return false;

    // Decoded from every byte after the header: a pool that does not
    // compress may make the packed body longer than the plain one.
    // Every byte is written by the decoder: no need to clear it first.
    std::unique_ptr<uint8_t[]> bodyBytes(new uint8_t[bodySize]);
    uint8_t* out = bodyBytes.get();
    VeskLZSS lzss;
    if (lzss.DecodeToLengthEx(data + kHeaderSize, packedSize, &out, bodySize, nullptr, false) !=
        VeskLZSS::kOk)
        return false;

    std::vector<CsvRowEntry> rows(static_cast<size_t>(rowEntries));
    const uint8_t* p = bodyBytes.get();
    for (CsvRowEntry& row : rows) {
        row.count = int32_t(GetU32(p));
        row.first = int32_t(GetU32(p + 4));
        p += 8;
        if (row.count < 0 || row.first < 0 || int64_t(row.first) + row.count > cellCount)
            return false;
    }
    std::vector<CsvCell> cells(static_cast<size_t>(cellCount));
    for (CsvCell& cell : cells) {
        cell.type = p[0];
        std::memcpy(cell.unused, p + 1, 3);
        cell.value = GetU32(p + 4);
        p += 8;
        if (cell.type > CSV_CELL_TEXT)
            return false;
    }

    ref_ptr<VeskMemStream> rest(new VeskMemStream(bodyBytes.get() + fixedPart, uint32_t(bodySize - fixedPart)));
    ref_ptr<VeskSealStream> sealed(new VeskSealStream());
    if (!sealed->Load(rest.Get()))
        return false;
    if (poolSize > sealed->GetSize())
        return false;
    std::vector<char> pool(poolSize);
    sealed->Seek(0);
    if (poolSize && sealed->Read(pool.data(), poolSize) != poolSize)
        return false;
    for (const CsvCell& cell : cells) {
        if (cell.type != CSV_CELL_TEXT)
            continue;
        if (cell.value >= poolSize || std::memchr(&pool[cell.value], 0, poolSize - cell.value) == nullptr)
            return false;
    }

    m_widestRow = widest;
    m_rowCount = rowEntries;
    m_cellCount = cellCount;
    m_rows = std::move(rows);
    m_cells = std::move(cells);
    m_pool = std::move(pool);
    return true;
}

// One pass over the text. The counting pass (fill false) sizes the table;
// the filling pass writes it. False when the text breaks the grammar.
namespace {

struct TextTally {
    int32_t rows = 0;
    int32_t cells = 0;
    int32_t widest = 0;
    size_t textBytes = 0;
};

}  // namespace

bool VeskCsvRead::ParseText(const uint8_t* data, uint32_t size)
{
    if (data != nullptr && ParseTextPasses(data, size))
        return true;
    Clear();
    return false;
}

bool VeskCsvRead::ParseTextPasses(const uint8_t* data, uint32_t size)
{
    std::vector<uint8_t> text;
    TextTally counted;

    for (int pass = 0; pass < 2; ++pass) {
        const bool fill = pass == 1;
        TextTally tally;
        size_t poolUsed = 0;
        int32_t rowCells = 0;
        int32_t rowFirst = 0;
        uint32_t pos = 0;
        bool tableEnded = false;

        while (!tableEnded) {
            // One cell: the raw bytes up to the ending character outside
            // quotes.
            const uint32_t start = pos;
            bool quoted = false;
            uint8_t ending = 0;
            for (;;) {
                if (pos >= size) {
                    if (quoted)
                        return false;
                    ending = 0;
                    break;
                }
                const uint8_t c = data[pos];
                if (c == 0)
                    return false;  // a 0 byte inside the text would hide the rest
                if (quoted) {
                    if (c == '"') {
                        if (pos + 1 < size && data[pos + 1] == '"') {
                            pos += 2;
                            continue;
                        }
                        quoted = false;
                        ++pos;
                        continue;
                    }
                } else {
                    if (c == '"') {
                        quoted = true;
                        ++pos;
                        continue;
                    }
                    if (c == ',' || c == '\r') {
                        ending = c;
                        break;
                    }
                }
                if (IsLeadByte(c) && pos + 1 < size && data[pos + 1] != 0)
                    pos += 2;
                else
                    ++pos;
            }
            const uint32_t end = pos;

            // The cell's content.
            const uint8_t* raw = data + start;
            size_t length = end - start;
            if (length > 0 && raw[0] == '"') {
                if (length < 2 || raw[length - 1] != '"')
                    return false;
                ++raw;
                length -= 2;
            }

            CsvCell cell;
            bool real = false;
            if (length == 0) {
                cell.type = CSV_CELL_EMPTY;
            } else if (ClassifyNumber(raw, length, &real)) {
                if (fill) {
                    const std::string number(reinterpret_cast<const char*>(raw), length);
                    if (real) {
                        cell.type = CSV_CELL_REAL;
                        cell.value = FloatBits(float(CrtAtof(number.c_str())));
                    } else {
                        cell.type = CSV_CELL_INT;
                        cell.value = uint32_t(CrtAtol(number.c_str()));
                    }
                }
            } else {
                if (raw[0] == '"') {
                    if (length < 2 || raw[length - 1] != '"')
                        return false;
                    ++raw;
                    length -= 2;
                }
                // Every quote left comes doubled and is stored once.
                text.clear();
                for (size_t i = 0; i < length;) {
                    const uint8_t c = raw[i];
                    if (c == '"') {
                        if (i + 1 >= length || raw[i + 1] != '"')
                            return false;
                        text.push_back('"');
                        i += 2;
                    } else if (IsLeadByte(c) && i + 1 < length) {
                        text.push_back(c);
                        text.push_back(raw[i + 1]);
                        i += 2;
                    } else {
                        text.push_back(c);
                        ++i;
                    }
                }
                if (fill) {
                    cell.type = CSV_CELL_TEXT;
                    cell.value = uint32_t(poolUsed);
                    std::memcpy(&m_pool[poolUsed], text.data(), text.size());
                    m_pool[poolUsed + text.size()] = 0;
                }
                poolUsed += text.size() + 1;
            }
            if (fill)
                m_cells[size_t(tally.cells)] = cell;
            ++tally.cells;
            ++rowCells;

            // The ending character.
            bool rowEnded = false;
            if (ending == ',') {
                ++pos;
                if (pos < size && data[pos] == '\n')
                    ++pos;
            } else if (ending == '\r') {
                ++pos;
                if (pos < size && data[pos] == '\n')
                    ++pos;
                rowEnded = true;
            } else {
                rowEnded = true;
                tableEnded = true;
            }
            if (rowEnded) {
                if (fill) {
                    m_rows[size_t(tally.rows)].count = rowCells;
                    m_rows[size_t(tally.rows)].first = rowFirst;
                }
                ++tally.rows;
                if (rowCells > tally.widest)
                    tally.widest = rowCells;
                rowFirst = tally.cells;
                rowCells = 0;
            }
            // Counts beyond 32 bits cannot be indexed.
            if (tally.cells == std::numeric_limits<int32_t>::max())
                return false;
        }
        tally.textBytes = poolUsed;

        if (!fill) {
            counted = tally;
            Clear();
            m_pool.assign(counted.textBytes + size_t(counted.widest), 0);
            m_rows.assign(size_t(counted.rows) + 1, CsvRowEntry());
            m_cells.assign(size_t(counted.cells), CsvCell());
        }
        m_rowCount = tally.rows;
        m_cellCount = tally.cells;
        m_widestRow = tally.widest;
    }
    return true;
}
