// The marks of script texts as Shift-JIS bytes. Written as byte constants,
// not as literals, so that they stay the same in every build (the fuzzing
// build's compiler has no Shift-JIS execution character set).
#pragma once

namespace ScriptMark {

inline constexpr char kDown[] = "\x81\xAB";           // ↓ : continues the line above
inline constexpr char kAngleOpen[] = "\x81\x83";      // ＜
inline constexpr char kAngleClose[] = "\x81\x84";     // ＞
inline constexpr char kDoubleOpen[] = "\x81\xE1";     // ≪
inline constexpr char kDoubleClose[] = "\x81\xE2";    // ≫
inline constexpr char kEquals[] = "\x81\x81";         // ＝
inline constexpr char kAt[] = "\x81\x97";             // ＠
inline constexpr char kBar[] = "\x81\x5C";            // ―
inline constexpr char kParenOpen[] = "\x81\x69";      // （
inline constexpr char kParenClose[] = "\x81\x6A";     // ）
inline constexpr char kFamilyName[] = "\x90\xA9";     // 姓
inline constexpr char kGivenName[] = "\x96\xBC";      // 名
inline constexpr char kEmphasisDot[] = "\x81\x9C";    // ●

}  // namespace ScriptMark

// A Shift-JIS lead byte: it and the byte after it form one character.
inline bool IsSjisLeadByte(unsigned char c)
{
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}
