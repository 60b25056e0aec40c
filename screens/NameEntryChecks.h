// The checks a hero name passes before the name dialog takes it: full-width
// characters only, none of the mark-up symbols, none of the cast's names.
// Each refusal is told in a message box owned by the dialog; only the first
// failure of a call is told. Used by the name dialog (and the memory lists'
// fuzzer, which feeds it raw bytes).
#pragma once

#include <cstddef>

#include "platform/Win32Types.h"

// Walks the name (CP932) character by character: a single-byte character,
// or one of "＜", "＞", "＠", "＝", "≪", "≫", refuses it. Then, with a list,
// a name holding any of the list's names refuses it; a listed name is found
// only where it starts on a character of the name (never across the halves
// of two characters). A null name reads as empty. True when it passes.
bool CheckNameText(HWND owner, const char* name, const char* const* reserved, size_t reservedCount);

// The given name against the reserved given names, then (only when that
// passes) the family name against the reserved family names.
bool NameEntryReservedCheck(HWND owner, const char* given, const char* family);
