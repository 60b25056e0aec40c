// Reading a stand cell of a script row: "name,clothing", "face,mark" or
// "x,y,opacity". Every part but the last runs up to the next comma and
// must not be empty; the last part skips leading blanks and ends at the
// next blank. An empty part ends the reading: the parts after it are
// absent. No part has a length limit.
#pragma once

#include <string>
#include <vector>

// The parts read, at most count of them, in order.
std::vector<std::string> ScanStandCell(const std::string& text, size_t count);
