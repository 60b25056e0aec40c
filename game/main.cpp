// The game's executable: the platform brought up, then the game's entry
// with the command line as one text.
#include <string>

#include "game/WinMain.h"
#include "platform/Platform.h"

namespace {

std::string CommandLineText(int argc, char** argv)
{
    std::string text;
    for (int i = 0; i < argc; ++i) {
        if (i > 0)
            text += ' ';
        text += argv[i];
    }
    return text;
}

} // namespace

int main(int argc, char** argv)
{
    PlatformInit(argc, argv);
    const std::string commandLine = CommandLineText(argc, argv);
    return WinMain(nullptr, nullptr, commandLine.c_str(), 1);
}
