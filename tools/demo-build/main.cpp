// Entry point of vesk-demo-build (see DemoBuild.h).
#include <iostream>

#include "tools/demo-build/DemoBuild.h"

int main(int argc, char** argv)
{
    return RunDemoBuild(std::vector<std::string>(argv + 1, argv + argc), std::cerr);
}
