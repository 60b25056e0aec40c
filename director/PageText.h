// The text rules of a page, as plain functions the director applies: the
// page flow read from the reader's settings and the page's "pageflag", the
// automatic-play time of a text, the voice list split at "＠", the cg file
// postfix, the large stand path and the overlay text. Every walk treats a
// Shift-JIS lead byte and its trail byte as one character.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// How a page behaves: values of a new director in brackets.
struct PageFlow {
    uint8_t skippable = 1;   // effects, typing and moves may be cut short
    int32_t skipLimit = 6;   // upper bound of the skip level on the page
    uint8_t autoAdvance = 0; // an automatic-play time is computed from the text
    int32_t autoWait = 0;    // ms after the text started at which the page ends
    uint8_t pageBreak = 1;   // 0: the page continues the previous text
    uint8_t clickWait = 1;   // the page waits for an advance input
    bool operator==(const PageFlow&) const = default;
};

// The whole page-flow rule. messageSkip: the configuration's
// "control/message_skip"; readFlag: the page's read flag; pageFlag: the
// page's "pageflag" text or null when the page has none; autoPlay: the
// automatic-play state.
PageFlow ReadPageFlowFrom(const std::string& messageSkip, int32_t readFlag, const char* pageFlag, bool autoPlay);

// Applies one "pageflag" text to a flow (step 3 of the rule).
void ApplyPageFlag(PageFlow& flow, const char* pageFlag);

// The automatic-play time of a text at the given speed (clamped to -5..5).
int32_t AutoPlayTime(const std::string& text, int32_t speed);

// The voice names of a voice text, split at each "＠" character.
std::vector<std::string> SplitVoiceNames(const std::string& voices);

// The postfix inserted before the last '.' of the file name (no '.': the
// name unchanged).
std::string InsertPostfix(const std::string& file, const std::string& postfix);

// "l_" inserted before the file name (after the last '/' or '\' character;
// in front of the whole path when it has neither).
std::string LargeStandPath(const std::string& path);

// An overlay text "file,x,y,alpha" (spaces after a comma skipped; missing
// numbers 0, 0, 255).
struct OverlayFields {
    std::string file;
    int32_t x = 0;
    int32_t y = 0;
    int32_t alpha = 255;
};
OverlayFields ParseOverlayText(const std::string& text);

// A layer name of the stand manager: "st" (case-sensitive) and the slot as
// a decimal number (atoi: "st" alone and "stage" are slot 0).
bool IsStandLayerName(const char* name, int32_t* slot);
