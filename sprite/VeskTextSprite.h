// VeskTextSprite: the sprite that shows CP932 text in every window of the
// game (text and name windows, menus, popups, history). Text is appended run
// by run, from plain text or inline mark-up ("<#ff0000>" colours, "<漢字=かんじ>"
// ruby); every character becomes a GlyphRecord, shown (wherever no clip
// hides it) by a glyph sprite styled through a font set of the font maker.
// Layout breaks the glyphs into lines with kinsoku, justifies full lines,
// centres ruby above its base and schedules a typewriter that fades the
// characters in.
#pragma once

#include <cstdarg>
#include <deque>
#include <map>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "kernel/VeskTimeCounter.h"
#include "sprite/IGFontMaker.h"
#include "sprite/VeskTextAttrib.h"
#include "sprite/VeskTextSpriteContainer.h"
#include "sprite/VeskUISprite.h"

class VeskTextSprite : public VeskUISprite {
public:
    VeskTextSprite();
    ~VeskTextSprite() override;

    void OnAttach() override;
    // Lays out when needed, then steps the typewriter.
    void Run() override;
    HRESULT SetSize(int width, int height) override;
    using VeskUISprite::SetSize;

    // Contents.
    void Clear();
    void AppendText(const char* text, const char* ruby = nullptr);
    void AddLineBreak();
    // Appends text with inline mark-up; 0x80004005 for an unclosed tag or a
    // dangling backslash (what came before stays).
    HRESULT SetText(const char* text);
    HRESULT SetTextF(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void SetKinsokuTables(const char* notAtLineStart, const char* notAtLineEnd, const char* neither);
    bool ParseInlineTag(const char* tag);

    // Attribute setters (the current attribute). 0.
    HRESULT SetTextStyle(const TextStyleDesc& style);
    HRESULT SetRubyStyle(const TextStyleDesc& style);
    HRESULT SetTextColor(uint32_t colourWord);
    HRESULT SetCharDelay(int32_t ms);
    int32_t GetCharDelay() const { return m_current.charDelay; }
    HRESULT SetEffector(VeskTextSpriteEffector* effector, int32_t fadeMs);
    HRESULT StoreDefaultAttrib();
    HRESULT SetMargins(int32_t left, int32_t top, int32_t right, int32_t bottom);
    HRESULT SetJustify(bool justify);
    HRESULT SetAutoSize(bool width, bool height);
    // Kept for the save screen's layout; nothing reads it yet.
    HRESULT SetLayoutValue(int32_t value);
    int32_t GetLayoutValue() const { return m_layoutValue; }

    // Layout and display.
    HRESULT Layout();
    bool IsOverflowed() const { return m_overflow; }
    const POINT* GetTextEndPos() const { return &m_textEnd; }
    bool IsAllShown() const;
    void ShowAll();
    // A new image of the sprite's size (after the layout) with every glyph's
    // main image drawn at its rectangle.
    HRESULT RenderToImage(IGBg** out);
    // The styled image of a glyph: layer 0 from the first style, layer 1
    // from the second.
    HRESULT RealizeBg(GlyphRecord* record, int layer, IGBg** image, RECT* cell, GlyphMetrics* metrics);

    // For tests and the windows.
    size_t GetGlyphCount() const { return m_glyphs.size(); }
    GlyphRecord* GetGlyph(size_t index) const { return const_cast<GlyphRecord*>(&m_glyphs[index]); }
    const std::deque<LineRecord>& GetLines() const { return m_lines; }
    int32_t GetBreakFlags(uint16_t code) const;

private:
    void AppendGlyph(int32_t flags, uint16_t code, bool ruby);
    void CloseLine(LineRecord& line, bool full, int32_t availableWidth);
    HRESULT LayoutPass(bool kinsoku, int32_t* availableWidth, bool* retry, bool* resize,
                       std::map<size_t, RubyGroup>* groups);

    // Glyph sprites (VeskTextSpriteGlyphs.cpp). A placed glyph has a glyph
    // sprite unless a clip wholly hides what it draws: the clip of this
    // sprite (its own and those it inherits) or the edge of the frame of
    // the root it is attached to. Called after every layout and every
    // frame: sprites are made for glyphs that come into sight (made after
    // a layout, they are realized on their first run as any; made as the
    // sight moves, at once, so that they draw in this frame) and let go
    // for glyphs that leave it.
    void UpdateGlyphSprites(bool afterLayout);
    // The area in which glyphs can be seen, in this sprite's coordinates
    // (empty when none can); false when nothing bounds it.
    bool VisibleArea(RECT* area);
    // Where a placed glyph's images can draw: its cell grown by how far
    // its font sets' edges, shadows and blur reach.
    RECT InkBox(const GlyphRecord& g);
    void MakeGlyphSprite(size_t index, bool realize);
    static void DropGlyphSprite(GlyphRecord& g);

    bool m_layoutDirty = false;
    int32_t m_typewriterStart = 0;
    ref_ptr<IGFontMaker> m_fontMaker;
    VeskTimeCounter m_clock;
    POINT m_textEnd = {0, 0};
    int32_t m_marginLeft = 0, m_marginTop = 0, m_marginRight = 0, m_marginBottom = 0;
    bool m_justify = true;
    VeskTextAttrib m_default;
    VeskTextAttrib m_current;
    VeskTextAttrib m_lastAppended;
    ref_ptr<VeskTextAttrib> m_shared;
    std::deque<LineRecord> m_lines;
    // In text order; a deque keeps every record where it is as the list
    // grows (the glyph sprites point at their records).
    std::deque<GlyphRecord> m_glyphs;
    std::map<uint16_t, int32_t> m_breakFlags;
    // Metrics of the characters appended with the shared attribute object:
    // key the code, plus 0x10000 for a ruby character.
    struct KnownMetrics {
        uint16_t code;
        GlyphMetrics metrics;
    };
    std::unordered_map<uint32_t, KnownMetrics> m_metricsCache;
    // The vertical extent of each line's glyph images (in m_lines' order)
    // with the line's offset, for finding the lines in sight.
    struct LineBand {
        int32_t y;
        int32_t top;
        int32_t bottom;
    };
    std::vector<LineBand> m_bands;
    // The offsets never decrease (a negative line gap can break that), and
    // how far a band reaches above and below its offset at most.
    bool m_bandsInOrder = true;
    int64_t m_bandAbove = 0, m_bandBelow = 0;
    // The glyphs that have a glyph sprite.
    std::vector<size_t> m_live;
    // The last typewriter step found every glyph shown, and no layout came
    // since.
    bool m_settled = false;
    // The area the glyph sprites were last chosen for.
    bool m_viewChosen = false, m_viewBounded = false;
    RECT m_view = {0, 0, 0, 0};
    // A glyph whose attribute has an effector is drawn wherever the
    // effector puts it.
    bool m_anyEffector = false;
    // How far the images of the glyphs of one attribute object reach past
    // their cells, body and ruby characters.
    std::map<std::pair<const VeskTextAttrib*, bool>, RECT> m_overhangs;
    bool m_autoWidth = false, m_autoHeight = false;
    bool m_overflow = false;
    int32_t m_layoutValue = 0;
};
