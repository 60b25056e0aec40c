// A test seam: the texts the game shows in its own boxes (notices, message
// boxes, yes/no questions) and the speaker names on the text window's name
// plate, reported to an observer as they are shown, so that a headless run
// can tell what the player would have read.
#pragma once

using ShownTextObserver = void (*)(const char* kind, const char* text);

// kind "notice", "msgbox", "question" (the yes/no questions and the
// hero-name question) or "name" (a speaker's name as the plate shows it,
// its marks expanded); text as shown (CP932). Null stops.
void SetShownTextObserverForTesting(ShownTextObserver observer);
void ReportShownText(const char* kind, const char* text);
