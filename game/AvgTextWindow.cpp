/*
 * Builds the adventure text window from one layout picture and drives it each frame. The
 * constructor places the frame, name window, body text, wait cursor, six menu buttons and history
 * toolbar at named layers of that picture. SetName chooses the body and name styles, either from
 * the speaker key or, when no name is given and the viewpoint's frametype is non-zero, from the
 * viewpoint person. SetText appends the expanded text and records the raw text in m_shownTexts.
 * ApplyTextFont replays the last name and those recorded texts when the configured font or size
 * adjustment changes. UpdateEffect finishes the typing effect, relays history toolbar commands,
 * swaps frame patterns and turns menu-button clicks into posted requests.
 */
#include "game/AvgTextWindow.h"

#include <algorithm>
#include <cstring>

#include "game/GameCast.h"
#include "game/GameFontSets.h"
#include "game/GamePicture.h"
#include "game/GameScenarioPlayer.h"
#include "game/GameTree.h"
#include "game/ShownTextObserver.h"
#include "kernel/VeskInstanceGuids.h"
#include "platform/Cp932.h"
#include "scenario/IGScPlayer.h"
#include "scenario/ScenarioTextMacros.h"

namespace {

const char kLayoutPath[] = "pic/parts/frame/textframe.pgx";
const char kFramePath[] = "pic/parts/frame/textwin.pgx";
const char kNameFramePath[] = "pic/parts/frame/namewin.pgx";

const char* const kButtonImages[6] = {
    "pic/parts/frame/btn_menu.pgx", "pic/parts/frame/btn_qsave.pgx", "pic/parts/frame/btn_qload.pgx",
    "pic/parts/frame/btn_auto.pgx", "pic/parts/frame/btn_log.pgx",   "pic/parts/frame/btn_skip.pgx",
};

// Every style in this file is made here as proportional (fixedPitch 0); all of them except the
// constructor's first name style use a line gap of 6.
TextStyleDesc Style(const GUID& body, const GUID& ruby, int32_t lineGap)
{
    TextStyleDesc style;
    style.fixedPitch = 0;
    style.lineGap = lineGap;
    style.bodySet = body;
    style.rubySet = ruby;
    return style;
}

// The body, name and ruby font sets that SelectSpeakerStyle applies together for one kind of
// speaker.
struct SpeakerRow {
    const GUID* body;
    const GUID* name;
    const GUID* ruby;
};

constexpr SpeakerRow kNarrationRow{&GUID_TextSetNarration, &GUID_NameSetNarration, &GUID_RubySetNarration};
constexpr SpeakerRow kAtMarkRow{&GUID_TextSetAtMark, &GUID_NameSetAtMark, &GUID_RubySetAtMark};
constexpr SpeakerRow kHeroRow{&GUID_TextSetHero, &GUID_NameSetHero, &GUID_RubySetHero};
constexpr SpeakerRow kHeroineARow{&GUID_TextSetHeroineA, &GUID_NameSetHeroineA, &GUID_RubySetHeroineA};
constexpr SpeakerRow kHeroineBRow{&GUID_TextSetHeroineB, &GUID_NameSetHeroineB, &GUID_RubySetHeroineB};
// Speakers that match no other row keep the narration body and name sets and differ only in their
// ruby set.
constexpr SpeakerRow kOtherRow{&GUID_TextSetNarration, &GUID_NameSetNarration, &GUID_RubySetOther};

struct ViewpointRow {
    const GUID* text;
    const GUID* ruby;
};

// Indexed by the viewpoint node's "person" value (0 to 4) when SetName gets no name and frametype
// is non-zero; any other person falls back to row 0.
constexpr ViewpointRow kViewpointRows[5] = {
    {&GUID_TextSetNarration, &GUID_RubySetNarration}, {&GUID_TextSetHeroineA, &GUID_RubySetHeroineA},
    {&GUID_TextSetHeroineB, &GUID_RubySetHeroineB},   {&GUID_TextSetViewpoint3, &GUID_RubySetViewpoint3},
    {&GUID_TextSetViewpoint4, &GUID_RubySetViewpoint4},
};

IGScPlayer* Player()
{
    return GetScenarioPlayer();
}

IGCDBNode* ConfigTree()
{
    IGScPlayer* player = Player();
    // Null while there is no scenario player.
    return player != nullptr ? player->GetConfigNode() : nullptr;
}

} // namespace

// Walks the key as CP932: a lead byte followed by a non-NUL byte is compared as a pair against the
// two bytes of kAt, and any other byte steps by one. For example, "a＠" steps past 'a' and then
// matches the pair. A null key returns false.
bool SpeakerKeyHasAtMark(const char* key)
{
    static const char kAt[] = "＠";
    for (const char* p = key; p != nullptr && *p != '\0';) {
        // The p[1] check keeps a lead byte at the very end from pairing with the terminator, so
        // the walk never reads past it.
        if (IsDBCSLeadByte(BYTE(*p)) && p[1] != '\0') {
            if (p[0] == kAt[0] && p[1] == kAt[1])
                return true;
            p += 2;
        } else {
            ++p;
        }
    }
    return false;
}

AVG_TextWindow::AVG_TextWindow(AvgDirector* director) : m_director(director)
{
    m_base = ref_ptr<VeskSpriteBg>(new VeskSpriteBg());
    AddChild(m_base.Get(), 0);

    // Every rectangle below comes from a named layer of this one layout picture, and every size is
    // that layer's width and height.
    ref_ptr<IGBg> layout = LoadGamePicture(kLayoutPath);
    const RECT nameArea = GamePictureLayer(layout.Get(), kLayoutPath, "%name", 0);
    const RECT textArea = GamePictureLayer(layout.Get(), kLayoutPath, "%text", 0);
    const RECT framePos = GamePictureLayer(layout.Get(), kLayoutPath, "%textwin_pos", 0);
    const RECT nameWinPos = GamePictureLayer(layout.Get(), kLayoutPath, "%namewin_pos", 0);
    const RECT toolbarPos = GamePictureLayer(layout.Get(), kLayoutPath, "%log_win", 0);
    const TextStyleDesc glow = Style(GUID_GlowSetBody, GUID_GlowSetRuby, 6);

    m_nameText = ref_ptr<VeskTextSprite>(new VeskTextSprite());
    m_nameStyle = Style(GUID_NameSetNarration, GUID_DefaultRubyFontSet, 10);
    m_nameText->SetTextStyle(m_nameStyle);
    m_nameText->SetMargins(0, 0, 0, 0);
    // Example: a %name layer from (40,20) to (240,52) gives a 200 by 32 name sprite.
    m_nameText->SetSize(nameArea.right - nameArea.left, nameArea.bottom - nameArea.top);
    m_nameText->SetRubyStyle(glow);

    m_nameWindow = ref_ptr<AVG_NameWindow>(new AVG_NameWindow());
    m_nameWindow->SetFrameImage(LoadGamePicture(kNameFramePath).Get(), 0);
    m_nameWindow->SetVisible(false);

    m_bodyText = ref_ptr<VeskTextSprite>(new VeskTextSprite());
    m_bodyStyle = Style(GUID_TextSetNarration, GUID_RubySetNarration, 6);
    m_bodyText->SetTextStyle(m_bodyStyle);
    m_bodyText->SetMargins(0, 10, 0, 0);
    m_bodyText->SetSize(textArea.right - textArea.left, textArea.bottom - textArea.top);
    m_bodyText->SetJustify(false);
    m_bodyText->SetRubyStyle(glow);

    m_frame = ref_ptr<VeskSpriteBg>(new VeskSpriteBg());
    ref_ptr<IGBg> frameImage = LoadGamePicture(kFramePath);
    if (frameImage.IsValid()) {
        m_frame->SetBg(frameImage.Get());
        m_frame->SetPattern(0);
    }
    m_frame->SetVisible(false);

    m_base->AddChild(m_frame.Get(), 0);
    m_base->AddChild(m_bodyText.Get(), 5);
    m_base->AddChild(m_nameWindow.Get(), 2);
    // The name text is placed relative to the name window. With %namewin_pos at (30,10) and %name
    // at (40,20), the name text sits at (10,10) inside the window.
    m_nameWindow->SetNameText(m_nameText.Get(), nameArea.left - nameWinPos.left, nameArea.top - nameWinPos.top);

    // Body text types out one character at a time; the name appears at once because its delay is
    // 0.
    m_bodyText->SetCharDelay(50);
    m_bodyText->SetEffector(nullptr, 250);
    m_nameText->SetCharDelay(0);
    // Called after the styles, margins and delays are set, so the stored defaults include them.
    m_bodyText->StoreDefaultAttrib();
    m_nameText->StoreDefaultAttrib();

    m_frameMode = 0;
    m_waitCursor = ref_ptr<AvgWaitCursor>(new AvgWaitCursor());
    // Attached to the body text rather than to the base, so the end position read in UpdateEffect
    // is used in the body's own coordinates.
    m_bodyText->AddChild(m_waitCursor.Get(), 100);
    m_waitCursor->SetVisible(false);
    m_waitCursorShown = false;

    // Kinds 0 to 5 follow the order of kButtonImages. The buttons stay hidden until the first
    // SetName.
    for (int32_t kind = 0; kind < 6; ++kind) {
        m_buttons[size_t(kind)] = ref_ptr<AVG_TextWindowMenuBtn>(new AVG_TextWindowMenuBtn(kind, kButtonImages[kind]));
        m_buttons[size_t(kind)]->SetVisible(false);
        m_base->AddChild(m_buttons[size_t(kind)].Get(), 10);
    }
    m_toolbar = ref_ptr<AVG_TextwinToolbar>(new AVG_TextwinToolbar("pic/parts/frame/log_win.pgx", 4));
    m_toolbar->SetVisible(false);
    m_base->AddChild(m_toolbar.Get(), 10);

    // Needs the frame, the name window and the buttons, so it runs only after all of them exist.
    ApplyWindowAlpha();
    SetPosition(0, 0, 0);

    m_bodyText->SetPosition(textArea.left, textArea.top, 0);
    m_frame->SetPosition(framePos.left, framePos.top, 0);
    m_nameWindow->SetPosition(nameWinPos.left, nameWinPos.top, 0);
    for (int32_t kind = 0; kind < 6; ++kind) {
        const RECT place = GamePictureLayer(layout.Get(), kLayoutPath, "%menubtn", kind);
        m_buttons[size_t(kind)]->SetPosition(place.left, place.top, 0);
    }
    m_toolbar->SetPosition(toolbarPos.left, toolbarPos.top, 0);

    // Records the font and size adjustment in effect so that ApplyTextFont relays out only on a
    // change. When textsize_adj is missing, m_appliedSizeAdj keeps its initial 0.
    m_appliedFont = FindTreeString(ConfigTree(), "view/textfont");
    int32_t adj = 0;
    if (FindTreeLong(ConfigTree(), "view/textsize_adj", &adj))
        m_appliedSizeAdj = adj;
}

AVG_TextWindow::~AVG_TextWindow() = default;

// Fetches "avg/viewpoint" under the root node once and caches it. While there is no player or
// root, this returns null and tries again on the next call.
IGCDBNode* AVG_TextWindow::ViewpointNode()
{
    if (!m_viewpoint.IsValid()) {
        IGScPlayer* player = Player();
        IGCDBNode* root = player != nullptr ? player->GetRootNode() : nullptr;
        if (root != nullptr)
            m_viewpoint = ref_ptr<IGCDBNode>(root->GetOrCreateNode("avg/viewpoint"));
    }
    return m_viewpoint.Get();
}

void AVG_TextWindow::SetTextStyles(const TextStyleDesc& body, const TextStyleDesc& name)
{
    m_bodyStyle = body;
    m_nameStyle = name;
    m_bodyText->SetTextStyle(body);
    m_nameText->SetTextStyle(name);
}

// ExpandTextMacros hands each expanded piece to the lambda. The lambda appends the piece and its
// ruby to the sprite, but only the base text goes into the returned string. A null text is
// expanded as "".
std::string AVG_TextWindow::AppendExpanded(VeskTextSprite* sprite, const char* text)
{
    std::string shown;
    ExpandTextMacros(
        [sprite, &shown](const char* piece, const char* ruby) {
            sprite->AppendText(piece, ruby);
            shown += piece != nullptr ? piece : "";
        },
        text != nullptr ? text : "", Player());
    return shown;
}

// The frame is shown and the buttons made visible whether or not a name is given. The key and name
// are stored last so that ApplyTextFont can replay this call.
HRESULT AVG_TextWindow::SetName(const char* displayName, const char* speakerKey)
{
    const std::string name = displayName != nullptr ? displayName : "";
    const std::string key = speakerKey != nullptr ? speakerKey : "";
    IGCDBNode* viewpoint = ViewpointNode();
    const int32_t frameType = TreeLong(viewpoint, "frametype");
    const int32_t person = TreeLong(viewpoint, "person");

    m_nameText->Clear();
    m_frame->SetVisible(true);
    if (!name.empty()) {
        if (!m_nameWindow->IsOpen())
            m_nameWindow->Open();
        for (auto& button : m_buttons)
            button->SetVisible(true);
        // An empty key falls back to the display name, so a named speaker without a key is still
        // matched against the cast names.
        SelectSpeakerStyle(key.empty() ? name.c_str() : key.c_str());
        // The observer is told the expanded name without its readings.
        ReportShownText("name", AppendExpanded(m_nameText.Get(), name.c_str()).c_str());
    } else {
        if (m_nameWindow->IsOpen())
            m_nameWindow->Close();
        for (auto& button : m_buttons)
            button->SetVisible(true);
        if (frameType != 0) {
            // Example: person 3 picks the Viewpoint3 row, and person 7 or -1 picks row 0. The body
            // and the name both get the same style.
            const ViewpointRow& row = kViewpointRows[person >= 0 && person <= 4 ? person : 0];
            const TextStyleDesc style = Style(*row.text, *row.ruby, 6);
            SetTextStyles(style, style);
        } else {
            SelectSpeakerStyle(key.c_str());
        }
    }
    m_lastKey = key;
    m_lastName = name;
    return S_OK;
}

// The checks run in order: an empty key means narration, and the at mark is tested before the
// exact cast keys. Any other key gets kOtherRow. The name style pairs the row's name set with the
// row's ruby set.
void AVG_TextWindow::SelectSpeakerStyle(const char* key)
{
    const std::string k = key != nullptr ? key : "";
    const SpeakerRow* row = &kOtherRow;
    if (k.empty())
        row = &kNarrationRow;
    else if (SpeakerKeyHasAtMark(k.c_str()))
        row = &kAtMarkRow;
    else if (k == kHeroSpeakerKey)
        row = &kHeroRow;
    else if (k == kHeroineA)
        row = &kHeroineARow;
    else if (k == kHeroineB)
        row = &kHeroineBRow;
    SetTextStyles(Style(*row->body, *row->ruby, 6), Style(*row->name, *row->ruby, 6));
}

// The raw text is stored, not its expansion, so that a replay in ApplyTextFont expands the macros
// again.
HRESULT AVG_TextWindow::SetText(const char* text)
{
    AppendExpanded(m_bodyText.Get(), text);
    m_shownTexts.push_back(text != nullptr ? text : "");
    return S_OK;
}

// Emptying m_shownTexts here makes a later ApplyTextFont replay nothing until new text is set.
HRESULT AVG_TextWindow::ClearText()
{
    m_bodyText->Clear();
    m_nameText->Clear();
    m_shownTexts.clear();
    return S_OK;
}

HRESULT AVG_TextWindow::ShowWaitCursor(bool show)
{
    m_waitCursorShown = show;
    m_waitCursor->SetVisible(show);
    return S_OK;
}

bool AVG_TextWindow::TextFits()
{
    // Layout runs first so that the overflow flag reflects the text appended so far.
    m_bodyText->Layout();
    return !m_bodyText->IsOverflowed();
}

bool AVG_TextWindow::NameFits()
{
    m_nameText->Layout();
    return !m_nameText->IsOverflowed();
}

// When the setting is missing, every alpha stays as it was.
void AVG_TextWindow::ApplyWindowAlpha()
{
    int32_t value = 0;
    if (!FindTreeLong(ConfigTree(), "view/textwindow_alpha", &value))
        return;
    // The value comes from the settings file: keep it a byte.
    const int32_t a = std::max(0, std::min(value, 255));
    // Buttons get 255 - (255 - a) / 2. For example, a = 0 gives 128, a = 100 gives 178 and a = 255
    // gives 255, so buttons are never more than half transparent.
    m_frame->SetAlpha(uint8_t(a));
    m_nameWindow->SetAlpha(uint8_t(a));
    for (auto& button : m_buttons)
        button->SetAlpha(uint8_t(255 - (255 - a) / 2));
}

void AVG_TextWindow::ApplyTextFont()
{
    // Alpha is applied on every call, even when the font is unchanged.
    ApplyWindowAlpha();
    const std::string font = FindTreeString(ConfigTree(), "view/textfont");
    int32_t adj = 0;
    // A missing textsize_adj counts as 0.
    FindTreeLong(ConfigTree(), "view/textsize_adj", &adj);
    if (font == m_appliedFont && adj == m_appliedSizeAdj)
        return;
    m_appliedFont = font;
    m_appliedSizeAdj = adj;
    // Only what the window shows is set again: a page cleared at its end
    // (a choice follows it) stays cleared, so the next page starts clean.
    if (m_shownTexts.empty())
        return;
    // Copied because ClearText empties m_shownTexts and each SetText below pushes onto it again.
    const std::vector<std::string> texts = m_shownTexts;
    ClearText();
    const int32_t delay = m_bodyText->GetCharDelay();
    // With no delay the replayed page appears at once; the saved delay is restored after ShowAll.
    m_bodyText->SetCharDelay(0);
    // Name and speaker first: they choose the style the text is set in.
    const std::string name = m_lastName;
    const std::string key = m_lastKey;
    SetName(name.c_str(), key.c_str());
    for (const std::string& text : texts)
        SetText(text.c_str());
    m_bodyText->ShowAll();
    m_bodyText->SetCharDelay(delay);
}

void AVG_TextWindow::UpdateEffect(int32_t elapsedMs)
{
    (void)elapsedMs;
    // elapsedMs is not used; timing comes from the sprites and counters themselves.
    const std::string effect = GetEffect();
    // "text_effect" ends when both texts are fully shown, or at once on a skip after forcing all
    // text out. Any other non-empty effect ends immediately.
    if (effect == "text_effect") {
        if (m_nameText->IsAllShown() && m_bodyText->IsAllShown()) {
            FinishEffect();
        } else if (IsSkipRequested()) {
            m_bodyText->ShowAll();
            m_nameWindow->SkipEffect(1);
            FinishEffect();
        }
    } else if (!effect.empty()) {
        FinishEffect();
    }

    IGScPlayer* player = Player();
    IGCDBNode* game = player != nullptr ? player->GetGameNode() : nullptr;
    // While the history is browsed, the text is forced fully shown and at most one toolbar command
    // per frame is turned into an input flag under /system/history.
    if (game != nullptr && TreeLong(game, "/system/history/active") != 0) {
        if (!m_nameText->IsAllShown() || !m_bodyText->IsAllShown()) {
            m_bodyText->ShowAll();
            m_nameWindow->SkipEffect(1);
        }
        IGCDBNode* history = game->GetOrCreateNode("/system/history");
        const std::string command = m_toolbar->PopCommand();
        static const char* const kCommands[4][2] = {
            {"stop", "input/stop"}, {"prev", "input/prev"}, {"next", "input/next"}, {"play", "input/play"}};
        for (const auto& entry : kCommands)
            if (command == entry[0])
                SetTreeLong(history, entry[1], 1);
        if (!m_toolbar->IsShownState())
            m_toolbar->Show();
        // Toolbar buttons 1 to 3 follow the history's enable flags; button 0 (stop) is left as it
        // is.
        m_toolbar->SetButtonEnabled(1, TreeLong(history, "enable/prev") == 1);
        m_toolbar->SetButtonEnabled(2, TreeLong(history, "enable/next") == 1);
        m_toolbar->SetButtonEnabled(3, TreeLong(history, "enable/voice") == 1);
    } else if (m_toolbar->IsShownState()) {
        m_toolbar->Hide();
    }

    bool frameChanged = false;
    const int32_t frameType = TreeLong(ViewpointNode(), "frametype");
    // Only a switch between 0 and 1 counts. For example, frametype 2 with mode 0 leaves the mode
    // unchanged and reloads nothing.
    if ((frameType == 0 && m_frameMode == 1) || (frameType == 1 && m_frameMode == 0)) {
        m_frameMode = frameType;
        frameChanged = true;
    }

    if (!IsVisible() && player != nullptr && TreeLong(player->GetPageNode(), "page_setting/window/hide") != 0) {
        m_frame->SetVisible(true);
        if (m_nameWindow->IsOpen())
            m_nameWindow->Close();
    }

    if (m_waitCursorShown) {
        // Each frame while the cursor is shown, it is moved to the current end of the typed text.
        const POINT* end = m_bodyText->GetTextEndPos();
        m_waitCursor->SetPosition(end->x, end->y, 0);
    }

    if (frameChanged) {
        // Both pictures are reloaded and shown in the pattern numbered by the new frame mode.
        m_nameWindow->SetFrameImage(LoadGamePicture(kNameFramePath).Get(), m_frameMode);
        ref_ptr<IGBg> frameImage = LoadGamePicture(kFramePath);
        m_frame->SetBg(frameImage.Get());
        if (frameImage.IsValid())
            m_frame->SetPattern(m_frameMode);
    }

    // Indexed by button kind. Kind 3 is skipped because the auto-play button posts its own
    // requests in OnClick. The button is switched off before posting, only skip_to_menu carries
    // "start", and the break limits this to one request per frame.
    static const char* const kRequests[6] = {"system", "qsave", "qload", nullptr, "history", "skip_to_menu"};
    for (size_t kind = 0; kind < 6; ++kind) {
        AVG_TextWindowMenuBtn* button = m_buttons[kind].Get();
        if (kind == 3 || !button->IsOn())
            continue;
        button->SetOn(false);
        if (player != nullptr)
            player->PostRequest(kRequests[kind], kind == 5 ? "start" : nullptr);
        break;
    }
}
