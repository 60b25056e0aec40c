// Entry point of vesk-data (see DataTool.h).
#include <iostream>
#include <string>
#include <vector>

#include "tools/vesk-data/DataTool.h"

// Exits 1 whenever flushing standard output fails, even when the tool itself succeeded; otherwise
// returns the tool's status unchanged.
int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::ios::sync_with_stdio(false);
  int status = RunDataTool(args, std::cin, std::cout, std::cerr);
  std::cout.flush();
  if (!std::cout) {
    std::cerr << "vesk-data: cannot write standard output\n";
    return 1;
  }
  return status;
}
