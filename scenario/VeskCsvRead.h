// VeskCsvRead: one table of cells, read from CSV text (Shift-JIS, as a
// spreadsheet writes it) or from its binary "BCS" form, which holds the same
// cells already split, compressed, with the texts in a sealed block. The
// scenario player reads its script files and script tables through it, and
// the table archive is written with its binary form. Rows and columns are
// addressed by index; row 0 is the header row of the file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kernel/VeskObject.h"

struct IGStream;

// One row of the row index: its cell count and the index of its first cell.
struct CsvRowEntry {
    int32_t count = 0;
    int32_t first = 0;
};

// Cell types.
enum : uint8_t {
    CSV_CELL_EMPTY = 0,
    CSV_CELL_INT = 1,
    CSV_CELL_REAL = 2,
    CSV_CELL_TEXT = 3,
};

// One cell: its type and a 32-bit value (the integer, the bits of a
// single-precision real, or the offset of the text in the string pool).
struct CsvCell {
    uint8_t type = CSV_CELL_EMPTY;
    uint8_t unused[3] = {0, 0, 0};
    uint32_t value = 0;
};

class VeskCsvRead : public VeskObject {
public:
    static constexpr uint32_t kHeaderSize = 24;
    // The largest table (a script or a table file, text or binary) read:
    // the script of a whole long game is a few megabytes. A larger stream
    // is refused before a byte of it is read, and the system log names it.
    static constexpr uint64_t kMaxTableBytes = uint64_t(64) << 20;

    VeskCsvRead() = default;
    ~VeskCsvRead() override = default;

    // Replaces the table with the stream's content (BCS when the binary form
    // is accepted, else CSV text). False when the text breaks the grammar,
    // the stream cannot be read or holds more than kMaxTableBytes; the
    // table is then empty.
    bool Load(IGStream* stream);
    // Opens the path through the stream manager and loads it; false when it
    // cannot be opened (nothing reported) or cannot be read.
    bool LoadFile(const char* path);
    // Writes the binary form at the stream's position. True when written.
    bool SaveBinary(IGStream* stream);
    // An empty table.
    void Clear();

    int32_t GetRowCount() const { return m_rowCount; }
    // Cells in that row; 0 outside the table.
    int32_t GetColumnCount(int32_t row) const;
    int32_t GetWidestRow() const { return m_widestRow; }
    int32_t GetCellCount() const { return m_cellCount; }
    // 0 empty, 1 integer, 2 real, 3 text; 0 outside the table.
    int32_t GetCellType(int32_t column, int32_t row) const;
    // An integer as "%d", a real as "%f", a text unchanged, "" otherwise.
    std::string GetCell(int32_t column, int32_t row) const;
    // The text of a text cell without copying ("" for any other cell).
    const char* GetCellText(int32_t column, int32_t row) const;
    // An integer unchanged, a real truncated toward zero (saturating), a
    // text by atol, 0 otherwise.
    int32_t GetCellInt(int32_t column, int32_t row) const;
    // An integer converted, a real unchanged, a text by atof, 0 otherwise.
    float GetCellFloat(int32_t column, int32_t row) const;

    // The two readers over a buffer whose byte at [size] is 0.
    bool ParseBinary(const uint8_t* data, uint32_t size);
    bool ParseText(const uint8_t* data, uint32_t size);

private:
    const CsvCell* FindCell(int32_t column, int32_t row) const;
    bool ParseTextPasses(const uint8_t* data, uint32_t size);

    int32_t m_widestRow = 0;
    int32_t m_rowCount = 0;
    int32_t m_cellCount = 0;
    std::vector<char> m_pool;
    std::vector<CsvRowEntry> m_rows;
    std::vector<CsvCell> m_cells;
};
