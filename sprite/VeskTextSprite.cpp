// The text sprite's contents: runs, inline mark-up, kinsoku tables and the
// attribute setters.
#include "sprite/VeskTextSprite.h"

#include <string>
#include <vector>

#include "kernel/IGInterfaceMng.h"
#include "kernel/VeskDiagnostics.h"
#include "kernel/VeskGlobals.h"
#include "kernel/VeskInstanceGuids.h"
#include "kernel/VeskStringUtil.h"
#include "kernel/VeskTextScanner.h"
#include "sprite/FontStyleDesc.h"

namespace {

// Characters that must not begin a line.
const char kNotAtLineStart[] =
    "━─―、。，．・：；？！゛゜ヽヾゝゞ々ー’”）〕］｝〉》」』】°′″℃￠％ぁぃぅぇぉっゃゅょゎァィゥェォッャュョヮヵヶ!%),.:;?]}｡｣､･ｧｨｩｪｫｬｭｮｯｰﾞﾟ";
// Characters that must not end a line.
const char kNotAtLineEnd[] = "‘“（〔［｛〈《「『【￥＄$([\\{｢\"";

bool IsControl(uint32_t code) { return code < 0x20 || code == 0x7F; }

struct Item {
    bool lineBreak;
    uint16_t code;
};

// The characters of a text: LF as line breaks, CR and control characters
// left out.
std::vector<Item> Characters(const char* text)
{
    std::vector<Item> items;
    VeskTextScanner scan(text);
    for (; !scan.IsEnd(); scan.Advance()) {
        const uint32_t code = scan.Peek();
        // CR is below 0x20 and so a control character, so a CRLF pair gives a single line break.
        if (code == '\n')
            items.push_back({true, 0});
        else if (!IsControl(code))
            items.push_back({false, uint16_t(code)});
    }
    return items;
}

} // namespace

VeskTextSprite::VeskTextSprite()
{
    IUnknown* found = nullptr;
    if (IGInterfaceMng* mng = GetInterfaceMng())
        if (SUCCEEDED(mng->GetInstance(INSTID_FontMakerFirst, &found)) && found) {
            m_fontMaker = ref_ptr<IGFontMaker>(static_cast<IGFontMaker*>(found));
            found->Release();
        }
    // InkBox calls m_fontMaker without checking it, so a missing font maker goes to FatalError
    // here.
    if (!m_fontMaker.IsValid())
        FatalError("IGFontMakerの取得に失敗しました。");
    SetKinsokuTables(kNotAtLineStart, kNotAtLineEnd, "");
    // Clear copies m_default into the current attribute, so a new sprite starts with the default
    // attributes.
    Clear();
    SetEnabled(false);
    SetFlags(JobDrawable);
}

VeskTextSprite::~VeskTextSprite()
{
    // The glyph sprites point into m_glyphs, which goes with this object; unrealizing them and
    // clearing their record pointer keeps any that are still referenced from reaching a destroyed
    // record.
    for (GlyphRecord& g : m_glyphs)
        if (g.sprite.IsValid()) {
            g.sprite->Unrealize();
            g.sprite->SetGlyph(nullptr);
        }
}

void VeskTextSprite::OnAttach()
{
    VeskUISprite::OnAttach();
    // Marked dirty so that the next Run lays out again with the sprite in its new place.
    m_layoutDirty = true;
}

HRESULT VeskTextSprite::SetSize(int width, int height)
{
    const SIZE* now = VeskSprite::GetSize();
    // Only a real change of size, or a first size, dirties the layout; setting the same size keeps
    // the glyphs where they are.
    if (!now || now->cx != width || now->cy != height)
        m_layoutDirty = true;
    return VeskUISprite::SetSize(width, height);
}

void VeskTextSprite::Clear()
{
    // DropGlyphSprite works on the record, so the sprites are dropped before m_glyphs is cleared.
    for (size_t index : m_live)
        DropGlyphSprite(m_glyphs[index]);
    m_live.clear();
    m_glyphs.clear();
    m_lines.clear();
    m_bands.clear();
    m_overhangs.clear();
    m_viewChosen = false;
    m_anyEffector = false;
    m_settled = false;
    m_typewriterStart = 0;
    m_current = m_default;
    m_lastAppended = m_current;
    // m_lastAppended equals m_current here, so the first AppendText with unchanged attributes
    // reuses this object instead of making another.
    m_shared = ref_ptr<VeskTextAttrib>(new VeskTextAttrib(m_default));
    // The cache holds metrics for the shared attribute object only, so it empties with it.
    m_metricsCache.clear();
    m_textEnd = {m_marginLeft, m_marginTop};
    m_overflow = false;
}

void VeskTextSprite::SetKinsokuTables(const char* notAtLineStart, const char* notAtLineEnd, const char* neither)
{
    m_breakFlags.clear();
    // Later tables overwrite earlier ones: a character listed both as not starting and not ending
    // a line keeps only 0x1000. 0x3000 forbids a break on either side, 0x2000 after the character,
    // 0x1000 before it. A null table counts as empty.
    const std::pair<const char*, int32_t> tables[] = {
        {neither, 0x3000}, {notAtLineEnd, 0x2000}, {notAtLineStart, 0x1000}};
    for (const auto& [text, flags] : tables)
        for (const Item& item : Characters(text ? text : ""))
            if (!item.lineBreak)
                m_breakFlags[item.code] = flags;
}

int32_t VeskTextSprite::GetBreakFlags(uint16_t code) const
{
    auto it = m_breakFlags.find(code);
    // Characters in no table get 0, no kinsoku flag.
    return it == m_breakFlags.end() ? 0 : it->second;
}

void VeskTextSprite::AddLineBreak()
{
    m_glyphs.emplace_back().flags = GlyphLineBreak;
}

void VeskTextSprite::AppendGlyph(int32_t flags, uint16_t code, bool ruby)
{
    // Records live in the glyph list itself: a long text makes no
    // allocation of its own per character.
    GlyphRecord* record = &m_glyphs.emplace_back();
    record->flags = flags;
    record->code = code;
    // Every glyph of a run holds the same attribute object, which is what InkBox keys its overhang
    // cache on.
    record->attribute = m_shared;
    // The metrics of a character depend only on its code and on the font
    // set of the run (body or ruby): a long text asks the font once per
    // distinct character, not once per character.
    const uint32_t key = uint32_t(code) | (ruby ? 0x10000u : 0u);
    auto known = m_metricsCache.find(key);
    if (known != m_metricsCache.end()) {
        // The cached code may be the substitute 0x8140, so a character that failed once is
        // replaced again without asking the font.
        record->code = known->second.code;
        record->metrics = known->second.metrics;
    } else {
        // A character the font set cannot provide shows as the full-width
        // space.
        if (FAILED(RealizeBg(record, 0, nullptr, nullptr, &record->metrics))) {
            record->code = 0x8140;
            RealizeBg(record, 0, nullptr, nullptr, &record->metrics);
        }
        m_metricsCache[key] = {record->code, record->metrics};
    }
    const int32_t pitch = m_current.style.fixedPitch;
    // Only body characters of a run with no colour override are pitched. Codes above 255 take the
    // whole pitch, others half, and the image shifts by half the difference. Example: pitch 24 and
    // advance 20 give imageShift (20 - 24) / 2 = -2, blackBoxLeft 2 larger and advance 24.
    if (!ruby && !(m_current.flags & 3) && pitch != 0) {
        const int32_t advance = record->code > 255 ? pitch : pitch / 2;
        record->imageShift = (record->metrics.advance - advance) / 2;
        record->metrics.blackBoxLeft = int16_t(record->metrics.blackBoxLeft - record->imageShift);
        record->metrics.advance = int16_t(advance);
    }
    // One glyph with an effector makes UpdateGlyphSprites treat the whole text as unbounded, since
    // an effector can draw the glyph anywhere.
    if (record->attribute.IsValid() && record->attribute->effector.IsValid())
        m_anyEffector = true;
    // The glyph sprite is made by the layout, once the glyph is placed
    // where it can be seen.
}

void VeskTextSprite::AppendText(const char* text, const char* ruby)
{
    if (!text)
        return;
    // A new attribute object is made only when the current attributes differ, by Equals, from
    // those of the last run; the metrics cache belonged to the old object and is emptied.
    if (!m_current.Equals(m_lastAppended)) {
        m_shared = ref_ptr<VeskTextAttrib>(new VeskTextAttrib(m_current));
        m_metricsCache.clear();
    }
    const std::vector<Item> items = Characters(text);
    size_t characters = 0;
    for (const Item& item : items)
        characters += !item.lineBreak;
    size_t index = 0;
    for (size_t i = 0; i < items.size(); ++i) {
        const Item& item = items[i];
        if (item.lineBreak) {
            AddLineBreak();
            continue;
        }
        int32_t flags = 0;
        // A ruby base forbids breaks inside itself: in a three-character base the first gets
        // NoBreakAfter, the middle both NoBreak flags, the last NoBreakBefore; a single character
        // is first and last at once.
        if (ruby) {
            if (characters == 1)
                flags = GlyphBase | GlyphBaseFirst | GlyphBaseLast;
            else if (index == 0)
                flags = GlyphBase | GlyphBaseFirst | GlyphNoBreakAfter;
            else if (index + 1 == characters)
                flags = GlyphBase | GlyphBaseLast | GlyphNoBreakBefore;
            else
                flags = GlyphBase | GlyphNoBreakBefore | GlyphNoBreakAfter;
        } else {
            flags = GetBreakFlags(item.code);
            if ((flags & GlyphJoinNext) && !(i + 1 < items.size() && !items[i + 1].lineBreak &&
                                             items[i + 1].code == item.code))
                flags &= ~GlyphJoinNext;
        }
        AppendGlyph(flags, item.code, false);
        // index counts characters only, so a line break inside a base does not shift the first and
        // last flags.
        ++index;
    }
    // Ruby glyphs follow all base glyphs, with the first and last of the reading marked; a reading
    // is dropped when the base has no character, and line breaks in it are ignored.
    if (ruby && characters > 0) {
        std::vector<uint16_t> codes;
        for (const Item& item : Characters(ruby))
            if (!item.lineBreak)
                codes.push_back(item.code);
        for (size_t i = 0; i < codes.size(); ++i) {
            int32_t flags = GlyphRuby;
            if (i == 0)
                flags |= GlyphRubyFirst;
            if (i + 1 == codes.size())
                flags |= GlyphRubyLast;
            AppendGlyph(flags, codes[i], true);
        }
    }
    m_lastAppended = m_current;
    m_layoutDirty = true;
}

HRESULT VeskTextSprite::SetText(const char* text)
{
    // Null or empty text appends nothing and succeeds.
    if (!text || !*text)
        return S_OK;
    std::string pending;
    VeskTextScanner scan(text);
    auto flush = [&] {
        AppendText(pending.c_str());
        pending.clear();
    };
    while (!scan.IsEnd()) {
        const uint32_t code = scan.Peek();
        // A backslash appends the next character as it is, so a bracket after it opens no tag.
        if (code == '\\') {
            scan.Advance();
            if (scan.IsEnd()) {
                ReportError(GlobalErrorReporter, "%s", "タグの閉じ忘れです");
                return VESK_E_FAIL;
            }
            pending += scan.PeekChar();
            scan.Advance();
            continue;
        }
        // An ASCII or full-width opening bracket starts a tag, which the bracket of the same kind
        // closes.
        const char* close = code == '<' ? ">" : code == 0x8183 ? "＞" : nullptr;
        if (!close) {
            pending += scan.PeekChar();
            scan.Advance();
            continue;
        }
        // Text before the tag is appended first, so a colour tag affects only what follows it.
        flush();
        // The cursor is still on the opening bracket, so the string handed to ParseInlineTag has
        // both brackets, as that method expects.
        const char* start = scan.Cursor();
        std::string inner;
        if (FAILED(scan.ReadUntil(close, &inner))) {
            ReportError(GlobalErrorReporter, "%s", "タグの閉じ忘れです");
            return VESK_E_FAIL;
        }
        scan.Match(close);
        // Its result is not checked: a bad ruby tag is reported there and the text goes on.
        ParseInlineTag(std::string(start, size_t(scan.Cursor() - start)).c_str());
    }
    flush();
    return S_OK;
}

HRESULT VeskTextSprite::SetTextF(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // The formatted text is parsed as mark-up, so brackets and backslashes in the arguments act as
    // tags and escapes too.
    const std::string text = FormatStringV(format, args);
    va_end(args);
    return SetText(text.c_str());
}

bool VeskTextSprite::ParseInlineTag(const char* tag)
{
    const std::string t = tag ? tag : "";
    const bool wide = t.rfind("＜", 0) == 0;
    const std::string open = wide ? "＜" : "<";
    const std::string close = wide ? "＞" : ">";
    if (t.size() < open.size() + close.size() || t.compare(t.size() - close.size(), close.size(), close) != 0)
        return false;
    const std::string inner = t.substr(open.size(), t.size() - open.size() - close.size());

    const std::string hash = wide ? "＃" : "#";
    if (inner.rfind(hash, 0) == 0) {
        const std::string digits = inner.substr(hash.size());
        uint32_t value = 0;
        // Up to six hex digits are RGB with full alpha, so "<#ff0000>" gives 0xFF0000FF; eight are
        // RGBA as written. Digits that do not parse give white; seven digits change nothing but
        // still count as a tag.
        if (digits.size() <= 6) {
            if (!ScanHex32(digits.c_str(), &value))
                value = 0xFFFFFF;
            SetTextColor(ColorWordFromRGBA((value & 0xFFFFFF) << 8 | 0xFF));
        } else if (digits.size() == 8) {
            if (!ScanHex32(digits.c_str(), &value))
                value = 0xFFFFFFFF;
            SetTextColor(ColorWordFromRGBA(value));
        }
        return true;
    }

    // Ruby: base, separator, reading. ASCII tags try "=" first, full-width
    // ones "＝"; the search walks characters, so a trail byte never matches.
    const char* separators[2] = {wide ? "＝" : "=", wide ? "=" : "＝"};
    // Example: "<漢字=かんじ>" gives base "漢字" and reading "かんじ"; the base ends at the first separator
    // found.
    for (const char* sep : separators) {
        VeskTextScanner scan(inner.c_str());
        std::string base;
        if (SUCCEEDED(scan.ReadUntil(sep, &base))) {
            scan.Match(sep);
            const std::string reading(scan.Cursor());
            AppendText(base.c_str(), reading.c_str());
            return true;
        }
    }
    ReportError(GlobalErrorReporter, "%s", "ルビ指定が異常です");
    return false;
}

HRESULT VeskTextSprite::SetTextStyle(const TextStyleDesc& style)
{
    // These setters change only m_current, which AppendText reads, so they affect text appended
    // after them and dirty no layout.
    m_current.style = style;
    return S_OK;
}

HRESULT VeskTextSprite::SetRubyStyle(const TextStyleDesc& style)
{
    m_current.secondStyle = style;
    m_current.hasSecondStyle = true;
    return S_OK;
}

HRESULT VeskTextSprite::SetTextColor(uint32_t colourWord)
{
    // Setting both flag bits makes the colour override body and ruby alike, and in AppendGlyph it
    // also turns off fixed pitch for the run.
    m_current.flags |= 3;
    m_current.bodyColor1 = m_current.bodyColor2 = colourWord;
    m_current.rubyColor1 = m_current.rubyColor2 = colourWord;
    return S_OK;
}

HRESULT VeskTextSprite::SetCharDelay(int32_t ms)
{
    m_current.charDelay = ms;
    return S_OK;
}

HRESULT VeskTextSprite::SetEffector(VeskTextSpriteEffector* effector, int32_t fadeMs)
{
    m_current.effector = ref_ptr<VeskTextSpriteEffector>(effector, false);
    m_current.fadeTime = fadeMs;
    return S_OK;
}

HRESULT VeskTextSprite::StoreDefaultAttrib()
{
    m_default = m_current;
    return S_OK;
}

HRESULT VeskTextSprite::SetMargins(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    // Nothing here dirties the layout; Clear starts the empty text end at the left and top
    // margins.
    m_marginLeft = left;
    m_marginTop = top;
    m_marginRight = right;
    m_marginBottom = bottom;
    return S_OK;
}

HRESULT VeskTextSprite::SetJustify(bool justify)
{
    m_justify = justify;
    return S_OK;
}

HRESULT VeskTextSprite::SetAutoSize(bool width, bool height)
{
    m_autoWidth = width;
    m_autoHeight = height;
    return S_OK;
}

HRESULT VeskTextSprite::SetLayoutValue(int32_t value)
{
    m_layoutValue = value;
    return S_OK;
}
