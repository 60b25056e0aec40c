/*
 * Checks the hero-name text. It walks the name one character at a time and refuses single-byte
 * characters and the forbidden symbols. It then refuses names that hold a reserved name starting
 * on a character boundary. Each refusal shows one warning box and returns false, so only the first
 * failure is told.
 */
#include "screens/NameEntryChecks.h"

#include <cstring>
#include <string>

#include "game/GameCast.h"
#include "kernel/VeskTextScanner.h"
#include "platform/MessageBox.h"

namespace {

// The style of all three warning boxes.
constexpr UINT kWarning = MB_OK | MB_ICONEXCLAMATION;

// Compared as whole characters, so a symbol is matched only when it is exactly one scanned
// character.
constexpr const char* kForbiddenSymbols[] = {"＜", "＞", "＠", "＝", "≪", "≫"};

// Whether the listed name occurs in the name starting on one of the name's
// characters: a byte-wise search would find a name across the trail byte
// of one character and the lead byte of the next.
bool HoldsOnCharacterBoundary(const std::string& name, const char* listed)
{
    const size_t length = std::strlen(listed);
    // An empty listed name counts as found, so an empty entry would refuse every name.
    if (length == 0)
        return true;
    const char* p = name.c_str();
    const char* end = p + name.size();
    // Steps by whole characters, so a match can start only on a lead byte or a single-byte
    // character.
    while (p < end) {
        if (static_cast<size_t>(end - p) >= length && std::memcmp(p, listed, length) == 0)
            return true;
        p += VeskTextScanner::CharLength(p, end);
    }
    return false;
}

} // namespace

bool CheckNameText(HWND owner, const char* name, const char* const* reserved, size_t reservedCount)
{
    const std::string text = name != nullptr ? name : "";
    for (VeskTextScanner scan(text.c_str()); !scan.IsEnd(); scan.Advance()) {
        const std::string character = scan.PeekChar();
        // A one-byte character is half-width and is refused before the symbols are checked.
        if (character.size() == 1) {
            MessageBoxA(owner, "名前は全角文字で入力してください", "半角文字が含まれています", kWarning);
            return false;
        }
        for (const char* symbol : kForbiddenSymbols)
            if (character == symbol) {
                MessageBoxA(owner, "次の記号は名前に使用できません\n  ＜,＞,＠,＝", "使用できない記号です", kWarning);
                return false;
            }
    }
    // Reserved names are checked only after the whole name has passed the character checks; null
    // entries in the list are skipped.
    if (reserved != nullptr)
        for (size_t i = 0; i < reservedCount; ++i)
            if (reserved[i] != nullptr && HoldsOnCharacterBoundary(text, reserved[i])) {
                MessageBoxA(owner, "この名前は使用できません", "使用できない名前です", kWarning);
                return false;
            }
    return true;
}

bool NameEntryReservedCheck(HWND owner, const char* given, const char* family)
{
    return CheckNameText(owner, given, kReservedGivenNames, std::size(kReservedGivenNames)) &&
           CheckNameText(owner, family, kReservedFamilyNames, std::size(kReservedFamilyNames));
}
