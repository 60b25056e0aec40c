// The CSV and BCS table reader.
#include "scenario/VeskCsvRead.h"

bool VeskCsvRead::Load(IGStream*) { Clear(); return false; }
bool VeskCsvRead::LoadFile(const char*) { return false; }
bool VeskCsvRead::SaveBinary(IGStream*) { return false; }

void VeskCsvRead::Clear()
{
    m_widestRow = m_rowCount = m_cellCount = 0;
    m_pool.clear();
    m_rows.clear();
    m_cells.clear();
}

int32_t VeskCsvRead::GetColumnCount(int32_t) const { return 0; }
int32_t VeskCsvRead::GetCellType(int32_t, int32_t) const { return 0; }
std::string VeskCsvRead::GetCell(int32_t, int32_t) const { return std::string(); }
const char* VeskCsvRead::GetCellText(int32_t, int32_t) const { return ""; }
int32_t VeskCsvRead::GetCellInt(int32_t, int32_t) const { return 0; }
float VeskCsvRead::GetCellFloat(int32_t, int32_t) const { return 0.0f; }
bool VeskCsvRead::ParseBinary(const uint8_t*, uint32_t) { return false; }
bool VeskCsvRead::ParseText(const uint8_t*, uint32_t) { return false; }
const CsvCell* VeskCsvRead::FindCell(int32_t, int32_t) const { return nullptr; }
