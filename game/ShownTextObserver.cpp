/*
 * Holds one observer function and forwards each shown text to it, a null text arriving as an empty
 * string.
 */
#include "game/ShownTextObserver.h"

namespace {

ShownTextObserver g_observer = nullptr;

} // namespace

void SetShownTextObserverForTesting(ShownTextObserver observer)
{
    g_observer = observer;
}

void ReportShownText(const char* kind, const char* text)
{
    if (g_observer != nullptr)
        g_observer(kind, text != nullptr ? text : "");
}
