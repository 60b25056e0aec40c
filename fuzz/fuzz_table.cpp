// The table reader on arbitrary bytes (CSV text or the BCS form): every
// getter over the cells and past them, then the BCS form written and read
// back, which must give the same cells.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz/FuzzStorageSetup.h"
#include "kernel/ref_ptr.h"
#include "scenario/VeskCsvRead.h"
#include "storage/VeskMemStream.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) { return SetUpStorageForFuzzing(); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  ref_ptr<VeskMemStream> source(new VeskMemStream(const_cast<uint8_t*>(data), static_cast<uint32_t>(size)));
  VeskCsvRead table;
  if (!table.Load(source.Get())) return 0;
  const int32_t rows = table.GetRowCount();
  for (int32_t row = -1; row <= rows; ++row) {
    for (int32_t col = -1; col <= table.GetColumnCount(row); ++col) {
      (void)table.GetCellType(col, row);
      (void)table.GetCell(col, row);
      (void)table.GetCellText(col, row);
      (void)table.GetCellInt(col, row);
      (void)table.GetCellFloat(col, row);
    }
  }
  ref_ptr<VeskMemStream> saved(new VeskMemStream());
  if (!table.SaveBinary(saved.Get())) __builtin_trap();
  saved->Seek(0);
  VeskCsvRead again;
  if (!again.Load(saved.Get())) __builtin_trap();
  // A table read from text has one row-index entry more than rows; written
  // and read back, it is one more row without cells.
  if (again.GetCellCount() != table.GetCellCount()) __builtin_trap();
  if (again.GetRowCount() != rows && again.GetRowCount() != rows + 1) __builtin_trap();
  if (again.GetRowCount() == rows + 1 && again.GetColumnCount(rows) != 0) __builtin_trap();
  for (int32_t row = 0; row < rows; ++row) {
    if (again.GetColumnCount(row) != table.GetColumnCount(row)) __builtin_trap();
    for (int32_t col = 0; col < table.GetColumnCount(row); ++col) {
      if (again.GetCellType(col, row) != table.GetCellType(col, row)) __builtin_trap();
      if (again.GetCell(col, row) != table.GetCell(col, row)) __builtin_trap();
    }
  }
  return 0;
}
