// The counting application (see VeskCountingApp.h).
#include "scenario/VeskCountingApp.h"

void VeskCountingApp::PumpFrame()
{
    ++frames;
    if (onFrame)
        onFrame(frames);
    // The hook runs before the check, so with quitAtFrame 3 it still sees frame 3.
    if (quitRequested || (quitAtFrame > 0 && frames >= quitAtFrame))
        throw VeskAppQuitException();
}
