// Name rule of version 2.1 archives (see ArchiveFormat.h).
#include "storage/ArchiveFormat.h"

#include "platform/Cp932.h"

void UpperCaseArchiveName(std::string& name) {
  for (size_t i = 0; i < name.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    if (IsDBCSLeadByte(c)) {
      if (i + 1 >= name.size()) return;
      // Skips the trail byte, which can fall in 'a'..'z' and must not be changed as if it were a
      // letter.
      ++i;
    } else if (c >= 'a' && c <= 'z') {
      // Lower and upper ASCII letters differ by 0x20, so 'a' (0x61) becomes 'A' (0x41).
      name[i] = static_cast<char>(c - 0x20);
    }
  }
}
