// Text macros of script texts: ruby readings ("＜" ... "＞"), emphasis dots
// ("≪" ... "≫"), the hero's name ("＜fallback＠姓名＞" and renaming of the
// default names), backslash escapes, and the emotion marks that become the
// picture glyph codes 0x98 0x80 to 0x98 0x87.
//
// ExpandTextMacros turns a text into calls of a sink that takes one piece of
// text and its ruby (null for none); the text window hands the pieces to its
// text sprite. The name settings come from the player's game tree
// ("namemod/...") at every call.
#pragma once

#include <functional>
#include <string>

#include "kernel/IUnknown.h"

struct IGScPlayer;

// Receives one piece of text and its ruby reading (null: no ruby).
using TextMacroSink = std::function<void(const char* piece, const char* ruby)>;

// Replaces the emotion marks in place.
void ReplaceEmotionMarks(std::string& text);

// 0, or 0x80004005 when the text ends inside a mark (after a backslash, or
// with "＜" or "≪" not closed); what was appended before stays appended.
HRESULT ExpandTextMacros(const TextMacroSink& sink, const char* text, IGScPlayer* player);
