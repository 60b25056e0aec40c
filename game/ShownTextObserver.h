// A test seam: the texts the game shows in its own boxes (notices, message
// boxes, yes/no questions), reported to an observer as they are shown, so
// that a headless run can tell what the player would have read.
#pragma once

using ShownTextObserver = void (*)(const char* kind, const char* text);

// kind "notice", "msgbox" or "question" (the yes/no questions and the
// hero-name question); text as shown (CP932). Null stops.
void SetShownTextObserverForTesting(ShownTextObserver observer);
void ReportShownText(const char* kind, const char* text);
