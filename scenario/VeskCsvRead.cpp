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
#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <memory>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/CrtNumbers.h"
#include "storage/IGStream.h"
#include "storage/LittleEndian.h"
#include "storage/StorageCreators.h"
#include "storage/StreamRead.h"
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
    // The stream's size is only a claim (an archive entry's comes from the
    // archive's index): the bytes are read in pieces, and memory follows
    // what arrives.
    if (!StreamRestWithin(stream, kMaxTableBytes, "table"))
        return false;
    const uint32_t size = StreamBytesLeft(stream);
    // The bytes are read into a buffer kept by the thread for its next
    // table (16 MB at most): scripts are read one after another, and memory
    // fresh from the system can cost more to fill the first time than
    // reading the table from it.
    constexpr size_t kKept = size_t{16} << 20;
    thread_local std::vector<uint8_t> kept;
    std::vector<uint8_t> own;
    std::vector<uint8_t>& buffer = size_t(size) + 1 <= kKept ? kept : own;
    try {
        const uint32_t got = ReadClaimedBytes(stream, size, &buffer, 1);
        buffer[got] = 0;
        if (ParseBinary(buffer.data(), got))
            return true;
        if (ParseText(buffer.data(), got))
            return true;
    } catch (const std::bad_alloc&) {
        // A table too large for the memory there is fails like a damaged
        // one, never ends the program.
    }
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

bool VeskCsvRead::ParseText(const uint8_t* data, uint32_t size)
{
    if (data != nullptr && ParseTextPasses(data, size))
        return true;
    Clear();
    return false;
}

namespace {

// What a byte means to the cell scan outside quotes: nothing, the end of
// something (a quote, ',', CR or the 0 byte) or a lead byte.
enum : uint8_t { kPlain = 0, kStop = 1, kLead = 2 };

struct ByteClasses {
    uint8_t of[256] = {};
    ByteClasses()
    {
        for (int c = 0; c < 256; ++c)
            of[c] = IsLeadByte(uint8_t(c)) ? kLead : kPlain;
        of[uint8_t('"')] = of[uint8_t(',')] = of[uint8_t('\r')] = of[0] = kStop;
    }
};

const ByteClasses& Classes()
{
    static const ByteClasses classes;
    return classes;
}

// How many commas and how many carriage returns the bytes hold: bounds for
// the cells (each ends at one of them or at the end) and the rows.
void CountSeparators(const uint8_t* data, uint32_t size, size_t* commas, size_t* returns)
{
    size_t c = 0, r = 0;
    uint32_t i = 0;
#if defined(__SSE2__)
    // Per byte lane, up to 255 finds at a time; then the lanes are summed.
    const __m128i comma = _mm_set1_epi8(','), cr = _mm_set1_epi8('\r'), zero = _mm_setzero_si128();
    while (i + 16 <= size) {
        __m128i foundCommas = zero, foundReturns = zero;
        for (int round = 0; round < 255 && i + 16 <= size; ++round, i += 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
            foundCommas = _mm_sub_epi8(foundCommas, _mm_cmpeq_epi8(bytes, comma));
            foundReturns = _mm_sub_epi8(foundReturns, _mm_cmpeq_epi8(bytes, cr));
        }
        const __m128i sums = _mm_add_epi64(_mm_sad_epu8(foundCommas, zero), _mm_slli_epi64(_mm_sad_epu8(foundReturns, zero), 32));
        alignas(16) uint64_t halves[2];
        _mm_store_si128(reinterpret_cast<__m128i*>(halves), sums);
        c += size_t((halves[0] & 0xFFFFFFFFu) + (halves[1] & 0xFFFFFFFFu));
        r += size_t((halves[0] >> 32) + (halves[1] >> 32));
    }
#endif
    for (; i < size; ++i) {
        c += data[i] == ',';
        r += data[i] == '\r';
    }
    *commas = c;
    *returns = r;
}

// The number's text as the C library reads it: the bytes, then a 0.
template <class Read>
auto ReadNumber(const uint8_t* text, size_t length, Read read)
{
    char small[128];
    if (length < sizeof small) {
        std::memcpy(small, text, length);
        small[length] = 0;
        return read(small);
    }
    const std::string number(reinterpret_cast<const char*>(text), length);
    return read(number.c_str());
}

}  // namespace

// The counting pass the grammar describes and the filling pass are made in
// one walk here, into room set aside from a count of the separators: the
// cells and rows as they are read, the texts in a pool that can hold them
// all (a text with its 0 byte never takes more than its raw bytes and the
// byte that ends it). At the end the pool gets the widest row's bytes of
// zeros and the row index its extra entry, as the counted sizes would have
// given them. False when the text breaks
// the grammar; the table is then left as it was.
bool VeskCsvRead::ParseTextPasses(const uint8_t* data, uint32_t size)
{
    const uint8_t* classOf = Classes().of;
    std::vector<CsvCell> cells;
    std::vector<CsvRowEntry> rows;
    std::vector<char> pool;
    size_t commas = 0, returns = 0;
    CountSeparators(data, size, &commas, &returns);
    cells.reserve(commas + returns + 1);
    rows.reserve(returns + 2);
    pool.reserve(size_t(size) + 1);
    int32_t widest = 0;
    int32_t rowCells = 0;
    int32_t rowFirst = 0;
    uint32_t pos = 0;
    for (;;) {
        // One cell: the raw bytes up to the ending character outside quotes.
        const uint32_t start = pos;
        bool quoted = false;
        bool sawQuote = false;
        uint8_t ending = 0;
        for (;;) {
            // Plain bytes outside quotes need no other look.
            while (!quoted && pos < size && classOf[data[pos]] == kPlain)
                ++pos;
            if (pos >= size) {
                if (quoted)
                    return false;
                ending = 0;
                break;
            }
            const uint8_t c = data[pos];
            if (c == 0)
                return false;  // a 0 byte inside the text would hide the rest
            if (c == '"') {
                sawQuote = true;
                if (!quoted) {
                    quoted = true;
                } else if (pos + 1 < size && data[pos + 1] == '"') {
                    ++pos;
                } else {
                    quoted = false;
                }
                ++pos;
                continue;
            }
            if (!quoted && (c == ',' || c == '\r')) {
                ending = c;
                break;
            }
            if (IsLeadByte(c) && pos + 1 < size && data[pos + 1] != 0)
                pos += 2;
            else
                ++pos;
        }

        // The cell's content.
        const uint8_t* raw = data + start;
        size_t length = pos - start;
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
            if (real) {
                cell.type = CSV_CELL_REAL;
                cell.value = FloatBits(float(ReadNumber(raw, length, CrtAtof)));
            } else {
                cell.type = CSV_CELL_INT;
                cell.value = uint32_t(ReadNumber(raw, length, CrtAtol));
            }
        } else {
            if (raw[0] == '"') {
                if (length < 2 || raw[length - 1] != '"')
                    return false;
                ++raw;
                length -= 2;
            }
            cell.type = CSV_CELL_TEXT;
            cell.value = uint32_t(pool.size());
            if (!sawQuote) {
                const char* bytes = reinterpret_cast<const char*>(raw);
                pool.insert(pool.end(), bytes, bytes + length);
            } else {
                // Every quote left comes doubled and is stored once.
                for (size_t i = 0; i < length;) {
                    const uint8_t c = raw[i];
                    if (c == '"') {
                        if (i + 1 >= length || raw[i + 1] != '"')
                            return false;
                        pool.push_back('"');
                        i += 2;
                    } else if (IsLeadByte(c) && i + 1 < length) {
                        pool.push_back(char(c));
                        pool.push_back(char(raw[i + 1]));
                        i += 2;
                    } else {
                        pool.push_back(char(c));
                        ++i;
                    }
                }
            }
            pool.push_back(0);
        }
        cells.push_back(cell);
        ++rowCells;

        // The ending character.
        bool rowEnded = false;
        bool tableEnded = false;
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
            rows.push_back(CsvRowEntry{rowCells, rowFirst});
            widest = std::max(widest, rowCells);
            rowFirst = int32_t(cells.size());
            rowCells = 0;
        }
        // Counts beyond 32 bits cannot be indexed.
        if (cells.size() >= size_t(std::numeric_limits<int32_t>::max()))
            return false;
        if (tableEnded)
            break;
    }

    Clear();
    m_rowCount = int32_t(rows.size());
    m_cellCount = int32_t(cells.size());
    m_widestRow = widest;
    rows.push_back(CsvRowEntry());
    pool.resize(pool.size() + size_t(widest), 0);
    m_rows = std::move(rows);
    m_cells = std::move(cells);
    m_pool = std::move(pool);
    return true;
}
