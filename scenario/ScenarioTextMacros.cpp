// Text macros of script texts (see ScenarioTextMacros.h).
#include "scenario/ScenarioTextMacros.h"

#include <cstring>
#include <vector>

#include "kernel/VeskResult.h"
#include "scenario/IGScPlayer.h"
#include "scenario/ScenarioTree.h"
#include "scenario/ScriptMarks.h"

namespace {

// Length of the character at i: 2 for a Shift-JIS lead byte with a byte after it, else 1. A lead
// byte at the very end counts as one byte, so the walks below never read past the text.
size_t CharLength(const std::string& text, size_t i)
{
    return (IsSjisLeadByte(uint8_t(text[i])) && i + 1 < text.size()) ? 2 : 1;
}

// Whether the character at i is the two-byte mark.
bool IsMarkAt(const std::string& text, size_t i, const char* mark)
{
    // i may lie past the end, since callers probe i + 2 and i + 4; the bound check then answers
    // false.
    return i + 1 < text.size() && text[i] == mark[0] && text[i + 1] == mark[1];
}

// Kanji: double-byte characters from 0x889F on.
bool IsKanji(const std::string& text, size_t i)
{
    if (CharLength(text, i) != 2)
        return false;
    // Lead and trail byte as one code: bytes 0x88 0x9F give 0x889F, the first code counted, while
    // 0x81 0x83 (＜) gives 0x8183, which is not.
    const unsigned code = unsigned(uint8_t(text[i])) << 8 | uint8_t(text[i + 1]);
    return code >= 0x889F;
}

// Position of the next mark at a character boundary from i, or npos.
size_t FindMark(const std::string& text, size_t i, const char* mark)
{
    while (i < text.size()) {
        if (IsMarkAt(text, i, mark))
            return i;
        // Steps over whole characters, so a trail byte equal to the mark's first byte is never
        // taken for the mark.
        i += CharLength(text, i);
    }
    return std::string::npos;
}

// Renaming is on only when namemod/enable is nonzero and at least one current name differs from
// its default.
struct NameSettings {
    bool renaming = false;
    std::string defaultFirst;
    std::string defaultLast;
    std::string currentFirst;
    std::string currentLast;
};

NameSettings ReadNames(IGScPlayer* player)
{
    NameSettings names;
    // With no player or no game node, renaming stays off and all names stay empty.
    IGCDBNode* game = player ? player->GetGameNode() : nullptr;
    if (game == nullptr)
        return names;
    names.defaultFirst = TreeString(game, "namemod/default/first");
    names.defaultLast = TreeString(game, "namemod/default/last");
    names.currentFirst = TreeString(game, "namemod/current/first");
    names.currentLast = TreeString(game, "namemod/current/last");
    names.renaming = TreeInt(game, "namemod/enable") != 0 &&
                     (names.currentFirst != names.defaultFirst || names.currentLast != names.defaultLast);
    return names;
}

// The run: the last character or the last stretch of kanji, kept as pieces
// so that a name put in by renaming is never matched again.
class Run {
public:
    bool Empty() const { return m_pieces.empty(); }
    // A run is a stretch only if its first character was kanji; Add is used only for further
    // kanji, so multi-character runs are always kanji stretches.
    bool IsKanjiStretch() const { return !m_pieces.empty() && m_kanji; }

    std::string Text() const
    {
        std::string text;
        for (const Piece& piece : m_pieces)
            text += piece.text;
        return text;
    }

    void Clear()
    {
        m_pieces.clear();
        m_kanji = false;
    }

    void Start(const std::string& character, bool kanji)
    {
        Clear();
        m_pieces.push_back({character, false});
        m_kanji = kanji;
    }

    void Add(const std::string& character) { m_pieces.push_back({character, false}); }

    // Replaces the first occurrence of from, made of characters of the run
    // that renaming has not put in, by to. Every character added is checked
    // at once, and what renaming puts in is never matched, so an occurrence
    // can only end at the character just added: only the run's end is
    // looked at.
    void ReplaceFirst(const std::string& from, const std::string& to)
    {
        if (from.empty())
            return;
        size_t length = 0;
        size_t first = m_pieces.size();
        // Walks back from the run's end over pieces that renaming has not put in, until their
        // bytes reach from's length; a replaced piece stops the walk, so a match never spans one.
        while (first > 0 && !m_pieces[first - 1].replaced && length < from.size()) {
            --first;
            length += m_pieces[first].text.size();
        }
        // Too few bytes, or pieces that overshoot from's length, mean no occurrence ends at the
        // run's last character.
        if (length != from.size())
            return;
        std::string joined;
        for (size_t i = first; i < m_pieces.size(); ++i)
            joined += m_pieces[i].text;
        if (joined != from)
            return;
        // The matched pieces become one replaced piece; m_kanji stays set, so later kanji still
        // join the stretch.
        m_pieces.erase(m_pieces.begin() + long(first), m_pieces.end());
        m_pieces.push_back(Piece{to, true});
    }

private:
    struct Piece {
        std::string text;  // whole characters
        bool replaced;
    };
    std::vector<Piece> m_pieces;
    bool m_kanji = false;
};

}  // namespace

void ReplaceEmotionMarks(std::string& text)
{
    static const struct {
        const char* face;  // the character after "（"
        char code;
    } kMarks[] = {
        {"\x8B\xC1", '\x80'},  // 驚
        {"\x93\x7B", '\x81'},  // 怒
        {"\x8A\xBE", '\x82'},  // 汗
        {"\x8B\x83", '\x83'},  // 泣
        {"\x8F\xC6", '\x84'},  // 照
        {"\x8F\xCE", '\x85'},  // 笑
        {"\x98\xEB", '\x86'},  // 俯
    };
    std::string out;
    out.reserve(text.size());
    // A （ followed by a listed face character and ）, six bytes in all, becomes 0x98 and the face's
    // code.
    for (size_t i = 0; i < text.size();) {
        if (IsMarkAt(text, i, ScriptMark::kParenOpen)) {
            bool replaced = false;
            for (const auto& mark : kMarks) {
                if (IsMarkAt(text, i + 2, mark.face) && IsMarkAt(text, i + 4, ScriptMark::kParenClose)) {
                    // 0x98 is a lead byte, so the walk in ExpandTextMacros takes each replacement
                    // as one character.
                    out += '\x98';
                    out += mark.code;
                    i += 6;
                    replaced = true;
                    break;
                }
            }
            // An unmatched （ is copied alone, and the walk resumes right after it.
            if (!replaced) {
                out.append(text, i, 2);
                i += 2;
            }
            continue;
        }
        // Two bars in a row (four bytes) become 0x98 0x87.
        if (IsMarkAt(text, i, ScriptMark::kBar) && IsMarkAt(text, i + 2, ScriptMark::kBar)) {
            out += "\x98\x87";
            i += 4;
            continue;
        }
        const size_t len = CharLength(text, i);
        out.append(text, i, len);
        i += len;
    }
    text = std::move(out);
}

HRESULT ExpandTextMacros(const TextMacroSink& sink, const char* source, IGScPlayer* player)
{
    // A null source reads as empty text. Emotion marks are replaced before the walk, so they
    // arrive as single characters.
    std::string text = source ? source : "";
    ReplaceEmotionMarks(text);
    const NameSettings names = ReadNames(player);

    // before holds text already settled but not yet sent; run holds the last character or kanji
    // stretch, which a following ruby mark or renaming may still claim.
    std::string before;
    Run run;
    auto append = [&](const std::string& piece, const char* ruby) { sink(piece.c_str(), ruby); };
    auto appendIfAny = [&](const std::string& piece) {
        if (!piece.empty())
            append(piece, nullptr);
    };
    auto flush = [&]() {
        appendIfAny(before);
        appendIfAny(run.Text());
        before.clear();
        run.Clear();
    };

    for (size_t i = 0; i < text.size();) {
        const size_t len = CharLength(text, i);
        // A backslash is one byte and never a trail byte. The next character becomes a run of its
        // own, marked non-kanji so nothing joins it, and n becomes a newline. A backslash at the
        // very end fails, and before and run are not sent.
        if (len == 1 && text[i] == '\\') {
            if (i + 1 >= text.size())
                return VESK_E_FAIL;
            before += run.Text();
            const size_t nextLen = CharLength(text, i + 1);
            run.Start(text[i + 1] == 'n' ? std::string("\n") : text.substr(i + 1, nextLen), false);
            i += 1 + nextLen;
            continue;
        }
        // In ＜...＞, ＝ is checked before ＠, so when both appear ＝ decides; the text before ＝ is
        // sent with the text after it as ruby, after the run goes out plain.
        if (IsMarkAt(text, i, ScriptMark::kAngleOpen)) {
            appendIfAny(before);
            before.clear();
            const size_t close = FindMark(text, i + 2, ScriptMark::kAngleClose);
            if (close == std::string::npos)
                return VESK_E_FAIL;
            const std::string part = text.substr(i + 2, close - (i + 2));
            i = close + 2;
            const size_t equals = FindMark(part, 0, ScriptMark::kEquals);
            const size_t at = FindMark(part, 0, ScriptMark::kAt);
            if (equals != std::string::npos) {
                appendIfAny(run.Text());
                run.Clear();
                const std::string ruby = part.substr(equals + 2);
                append(part.substr(0, equals), ruby.c_str());
            } else if (at != std::string::npos) {
                appendIfAny(run.Text());
                run.Clear();
                // With renaming on, each 姓 or 名 after ＠ becomes the current family or given name
                // and other characters pass through; with it off, only the fallback before ＠ is
                // sent.
                if (names.renaming) {
                    for (size_t k = at + 2; k < part.size();) {
                        const size_t charLen = CharLength(part, k);
                        if (IsMarkAt(part, k, ScriptMark::kFamilyName))
                            append(names.currentLast, nullptr);
                        else if (IsMarkAt(part, k, ScriptMark::kGivenName))
                            append(names.currentFirst, nullptr);
                        else
                            append(part.substr(k, charLen), nullptr);
                        k += charLen;
                    }
                } else {
                    append(part.substr(0, at), nullptr);
                }
            } else {
                // Without ＝ or ＠, the run is the ruby base: for あ漢字＜かんじ＞ the stretch 漢字 is sent
                // with かんじ as ruby, and あ has already gone out with before.
                append(run.Text(), part.c_str());
                run.Clear();
            }
            continue;
        }
        // ≪...≫ first sends everything pending, then each enclosed character on its own with the
        // emphasis dot as ruby.
        if (IsMarkAt(text, i, ScriptMark::kDoubleOpen)) {
            flush();
            const size_t close = FindMark(text, i + 2, ScriptMark::kDoubleClose);
            if (close == std::string::npos)
                return VESK_E_FAIL;
            for (size_t k = i + 2; k < close;) {
                const size_t charLen = CharLength(text, k);
                append(text.substr(k, charLen), ScriptMark::kEmphasisDot);
                k += charLen;
            }
            i = close + 2;
            continue;
        }

        const std::string character = text.substr(i, len);
        const bool kanji = IsKanji(text, i);
        // A kanji joins a kanji stretch; any other case moves the old run into before and starts a
        // one-character run.
        if (kanji && run.IsKanjiStretch()) {
            run.Add(character);
        } else {
            before += run.Text();
            run.Start(character, kanji);
        }
        // Tried after every character, so a default name is replaced as soon as its last character
        // arrives. For the stretch 山田太郎 with defaults 山田 and 太郎, 山田 is replaced at 田 and 太郎 at 郎.
        // A multi-character name that is not all kanji never matches, because other runs hold one
        // character.
        if (names.renaming) {
            run.ReplaceFirst(names.defaultFirst, names.currentFirst);
            run.ReplaceFirst(names.defaultLast, names.currentLast);
        }
        i += len;
    }
    // Sends whatever is still pending at the end of the text.
    flush();
    return S_OK;
}
