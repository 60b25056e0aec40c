/*
 * Implements the game's scenario director on top of the engine's director, reading and writing the
 * player's data trees through small helpers that fall back to defaults when a tree, path or type
 * is missing. Attach registers the "system" request and the game's requests and then builds every
 * text font set, and Detach withdraws "system" before the base detaches. OnEnterLabel and
 * SetChapterTitle write the chapter title that FillSaveData copies into a save with the page and
 * "game" nodes. RunMenu may autosave before handing each menu to the base. CreateLayers makes the
 * text and menu windows; RemoveLayers and the destructor cut the menu window's link back.
 */
#include "game/AvgDirector.h"

#include <string>

#include "game/AVG_MenuWindow.h"
#include "game/AvgTextWindow.h"
#include "game/GameFontSets.h"
#include "game/GameRequests.h"
#include "game/GameRules.h"
#include "game/GameScenarioPlayer.h"
#include "game/GameUiSeams.h"
#include "director/ScreenFade.h"
#include "graphics/IGBgMng.h"
#include "kernel/VeskCallback.h"
#include "kernel/VeskIfSingleton.h"
#include "kernel/VeskInstanceGuids.h"
#include "platform/Window.h"
#include "scenario/IGScPlayer.h"
#include "sprite/FontStyleDesc.h"
#include "sprite/IGFont.h"
#include "sprite/IGFontMaker.h"
#include "screens/HistoyScreenJob.h"
#include "storage/IGCDBNode.h"
#include "storage/IGStream.h"
#include "storage/StorageCreators.h"

namespace {

IGCDBData* ItemAt(IGCDBNode* tree, const char* path)
{
    return tree != nullptr ? tree->GetData(path) : nullptr;
}

// A missing item, or one that is not a long, gives the fallback, so a damaged tree reads as 0
// unless told otherwise.
int32_t IntAt(IGCDBNode* tree, const char* path, int32_t fallback = 0)
{
    IGCDBData* item = ItemAt(tree, path);
    return item != nullptr && item->GetType() == CDB_TYPE_LONG ? static_cast<IGCDBDataLong*>(item)->Get() : fallback;
}

// Gives an empty string both when the item is absent or not a string and when its stored pointer
// is null.
std::string StringAt(IGCDBNode* tree, const char* path)
{
    IGCDBData* item = ItemAt(tree, path);
    if (item == nullptr || item->GetType() != CDB_TYPE_STRING)
        return {};
    const char* text = static_cast<IGCDBDataString*>(item)->Get();
    return text != nullptr ? text : "";
}

// Creates the item when absent, so a first write works; a null tree drops the write.
void SetString(IGCDBNode* tree, const char* path, const std::string& value)
{
    if (tree != nullptr)
        tree->GetOrCreateString(path)->Set(value.c_str());
}

void SetInt(IGCDBNode* tree, const char* path, int32_t value)
{
    if (tree != nullptr)
        tree->GetOrCreateLong(path)->Set(value);
}

// Parameter i of a sequence command, "" when there is none.
std::string Parameter(IGCDBNode* command, int32_t index)
{
    IGCDBData* item = ItemAt(command, "sequence/param");
    if (item == nullptr || item->GetType() != CDB_TYPE_STRING_ARRAY)
        return {};
    auto* params = static_cast<IGCDBDataStringArray*>(item);
    if (index < 0 || index >= params->GetCount())
        return {};
    const char* text = params->Get(index);
    return text != nullptr ? text : "";
}

// True for the first byte of a double-byte character; SameLabel uses it to skip case folding on
// both of that character's bytes.
bool IsLeadByte(unsigned char c)
{
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

unsigned char Lower(unsigned char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

void SetPictureGlyph(IGFont* font, uint16_t code, const char* picture)
{
    if (font == nullptr)
        return;
    ref_ptr<IGBg> image = LoadImageByName(picture, 0);
    if (image.IsValid())
        font->SetGaiji(code, image.Get(), nullptr);
}

const char kSpeakerStyle[] = "<font color=FFFFFFFF color2=FFFFFFFF><edge color=000000d0 color2=000000a0 size=1>";
const char kGlowStyle[] = "<edge color=80304030 size=1><blur x=4 y=2>";

} // namespace

// Two nulls match, and a null never matches a string. Case is folded only for single-byte letters,
// so "Ch01" matches "CH01".
bool SameLabel(const char* a, const char* b)
{
    if (a == nullptr || b == nullptr)
        return a == b;
    const auto* x = reinterpret_cast<const unsigned char*>(a);
    const auto* y = reinterpret_cast<const unsigned char*>(b);
    while (*x != 0 && *y != 0) {
        // If either side starts a double-byte character, both bytes must match exactly, which
        // keeps the second byte out of case folding.
        if (IsLeadByte(*x) || IsLeadByte(*y)) {
            if (*x != *y)
                return false;
            ++x;
            ++y;
            if (*x != *y)
                return false;
            // Both strings ended on the second byte (they are equal there), so stepping past it
            // would read beyond the terminator.
            if (*x == 0)
                return true;
        } else if (Lower(*x) != Lower(*y)) {
            return false;
        }
        ++x;
        ++y;
    }
    // Equal only if both ended together; "ch1" against "ch10" stops at 0 against '0' and fails.
    return *x == *y;
}

// The kind argument is ignored, so every construction path builds the same director.
AvgDirector::AvgDirector(int32_t)
{
}

AvgDirector::~AvgDirector()
{
    m_returnStream.Release();
    // Tells the menu window to forget this director, so it no longer reaches it after destruction,
    // even though other references may keep the window alive.
    if (m_menuWindow.IsValid())
        m_menuWindow->ForgetDirector();
    m_menuWindow.Release();
    m_textWindow.Release();
}

HRESULT AvgDirector::Attach(IGScPlayer* player)
{
    VeskScDirector::Attach(player);
    if (player != nullptr) {
        player->RegisterRequest("system", MakeMemberCallback(&AvgDirector::OnSystem, this).Get());
        RegisterGameRequests(player, false);
    }
    SetupTextStyles();
    return S_OK;
}

HRESULT AvgDirector::Detach()
{
    if (IGScPlayer* player = GetPlayer())
        player->RegisterRequest("system", nullptr);
    return VeskScDirector::Detach();
}

HRESULT AvgDirector::FillSaveData(IGCDBNode* saveNode)
{
    IGScPlayer* player = GetPlayer();
    if (saveNode == nullptr || player == nullptr)
        return S_OK;
    // Only the "game" child of the game tree is saved, not the whole game tree; a missing node is
    // simply left out of the save.
    if (IGCDBNode* page = player->GetPageNode())
        saveNode->GetOrCreateNode("page")->CopyFrom(page);
    if (IGCDBNode* game = player->GetGameNode())
        if (IGCDBNode* gameNode = game->GetNode("game"))
            saveNode->GetOrCreateNode("game")->CopyFrom(gameNode);
    return S_OK;
}

HRESULT AvgDirector::OnEnterLabel(const char* label)
{
    IGScPlayer* player = GetPlayer();
    IGCDBNode* tables = player != nullptr ? player->GetTableNode() : nullptr;
    IGCDBNode* chapters = tables != nullptr ? tables->GetNode("chapter") : nullptr;
    if (chapters == nullptr || label == nullptr)
        return S_OK;
    CDBHandle handle = chapters->BeginNodes();
    // Every row that matches writes the title, so with duplicate matching rows the last one wins;
    // a label with no row keeps the previous title.
    while (IGCDBNode* row = chapters->NextNode(handle)) {
        if (SameLabel(row->GetName(), label))
            SetString(player->GetGameNode(), "game/chaptor/title", StringAt(row, "title"));
    }
    // The enumeration handle must be closed even when no row matched.
    chapters->EndNodes(handle);
    return S_OK;
}

int32_t AvgDirector::RunMenu(IGCDBNode* menu)
{
    if (IGScPlayer* player = GetPlayer()) {
        const int32_t line = IntAt(player->GetPageNode(), "exec_ptr/lineno");
        const int32_t lastLoad = IntAt(player->GetGameNode(), "autosave/lastload_lineno");
        // No autosave is written when the menu sits on the line the game was last loaded from (for
        // example both 120), nor in memory mode, so a loaded save is not written over on the spot.
        if (line != lastLoad && IntAt(player->GetRootNode(), "avg/memory/ismemory") == 0) {
            // Said only of a save that was written: a failed one, or one
            // the limit leaves out, goes without a word.
            if (player->AutoSave("autosave") == S_OK)
                PostGameNotice("オートセーブしました。");
        }
    }
    return VeskScDirector::RunMenu(menu);
}

int32_t AvgDirector::OnSequenceCommand(IGCDBNode* command, bool checkOnly)
{
    const std::string name = StringAt(command, "sequence/command");
    // Check mode answers whether a command is known: 1 for the game's commands and 0 for any
    // other; run mode always returns 1 except when name entry gives 2.
    if (name == "$warning") {
        if (!checkOnly) {
            Parameter(command, 1);
            Parameter(command, 0);
        }
        return 1;
    }
    if (name == "$name_entry")
        return checkOnly ? 1 : (RunNameEntry() ? 1 : 2);
    if (name == "$set_title") {
        if (!checkOnly)
            SetChapterTitle(Parameter(command, 0).c_str());
        return 1;
    }
    if (name == "$staffroll") {
        if (!checkOnly)
            Parameter(command, 0);
        return 1;
    }
    return checkOnly ? 0 : 1;
}

HRESULT AvgDirector::OpenHistory(IGCDBNode* node, int32_t)
{
    return RunGameHistory(this, node);
}

HRESULT AvgDirector::OnConfigChanged()
{
    VeskScDirector::OnConfigChanged();
    SetupTextStyles();
    if (m_textWindow.IsValid())
        m_textWindow->ApplyTextFont();
    return S_OK;
}

HRESULT AvgDirector::SetupTextStyles()
{
    // Starts from the fixed face, but a present player replaces it with the configured face, which
    // may be empty; the empty case falls back below.
    std::string face = "ＭＳ ゴシック";
    int32_t adjust = 0;
    if (IGScPlayer* player = GetPlayer()) {
        face = StringAt(player->GetConfigNode(), "view/textfont");
        // A damaged global save may hold any size; the font would fail.
        adjust = ClampTextSizeAdjust(IntAt(player->GetConfigNode(), "view/textsize_adj"));
    }
    ref_ptr<IGFont> ruby = CreateFontObject();
    ref_ptr<IGFont> text = CreateFontObject();
    // If either font cannot be made, the function returns without registering any font set and
    // still reports success.
    if (!ruby.IsValid() || !text.IsValid())
        return S_OK;
    if (!face.empty()) {
        // The ruby size differs by branch: 10 with a configured face and 18 with the fallback
        // face. The text size is 24 plus the clamped adjustment, so an adjustment of -2 gives 22.
        ruby->CreateFromFace(10, face.c_str(), 4);
        text->CreateFromFace(24 + adjust, face.c_str(), 4);
    } else {
        ruby->CreateFromFace(18, "ＭＳ ゴシック", 4);
        text->CreateFromFace(24 + adjust, "ＭＳ ゴシック", 4);
    }
    // Attaches pictures as glyphs for these character codes; a picture that fails to load leaves
    // that code as the font draws it.
    SetPictureGlyph(text.Get(), 0x81A5, "parts/gaiji/heart24.pgx");
    SetPictureGlyph(text.Get(), 0x9887, "parts/gaiji/dash.pgx");
    SetPictureGlyph(ruby.Get(), 0x819C, "parts/gaiji/dot.pgx");
    // Puts the same picture glyph into the default text font set, when the font maker can supply
    // that set.
    if (IGFontMaker* maker = VeskIfSingleton<IGFontMaker>::Get(INSTID_FontMakerFirst)) {
        ref_ptr<IGFont> body;
        FontStyleDesc style{};
        if (SUCCEEDED(maker->GetFontInfo(GUID_DefaultTextFontSet, body.ReleaseAndGetAddressOf(), &style)))
            SetPictureGlyph(body.Get(), 0x81A5, "parts/gaiji/heart16.pgx");
    }

    const struct {
        const GUID& set;
        IGFont* font;
        const char* style;
    } sets[] = {
        {GUID_TextSetNarration, text.Get(), kSpeakerStyle}, {GUID_NameSetNarration, text.Get(), kSpeakerStyle},
        {GUID_RubySetNarration, ruby.Get(), kSpeakerStyle}, {GUID_TextSetHero, text.Get(), kSpeakerStyle},
        {GUID_NameSetHero, text.Get(), kSpeakerStyle},      {GUID_RubySetHero, ruby.Get(), kSpeakerStyle},
        {GUID_TextSetHeroineA, text.Get(), kSpeakerStyle},  {GUID_NameSetHeroineA, text.Get(), kSpeakerStyle},
        {GUID_RubySetHeroineA, ruby.Get(), kSpeakerStyle},  {GUID_TextSetHeroineB, text.Get(), kSpeakerStyle},
        {GUID_NameSetHeroineB, text.Get(), kSpeakerStyle},  {GUID_RubySetHeroineB, ruby.Get(), kSpeakerStyle},
        {GUID_TextSetAtMark, text.Get(), kSpeakerStyle},    {GUID_NameSetAtMark, text.Get(), kSpeakerStyle},
        {GUID_RubySetAtMark, ruby.Get(), kSpeakerStyle},
        {GUID_GlowSetBody, text.Get(), kGlowStyle},         {GUID_GlowSetRuby, ruby.Get(), kGlowStyle},
        {GUID_MenuItemSet, text.Get(),
         "<font color=FFFFFFFF><shadow color=00000040 dx=1 dy=1><edge size=1 color=000000FF>"},
        {GUID_MenuItemJumpSet, text.Get(),
         "<font color=c0e0FFFF><shadow color=00000040 dx=1 dy=1><edge size=1 color=000000FF>"},
        // The text window also names these rows; registered like the
        // narration's so that their text is drawn.
        {GUID_RubySetOther, ruby.Get(), kSpeakerStyle},     {GUID_TextSetViewpoint3, text.Get(), kSpeakerStyle},
        {GUID_RubySetViewpoint3, ruby.Get(), kSpeakerStyle}, {GUID_TextSetViewpoint4, text.Get(), kSpeakerStyle},
        {GUID_RubySetViewpoint4, ruby.Get(), kSpeakerStyle},
    };
    // Binds each set to its font and parses the style tags into it; the sets share the two font
    // objects made above.
    for (const auto& row : sets)
        ParseFontStyle(row.set, row.font, row.style);
    return S_OK;
}

HRESULT AvgDirector::CreateLayers()
{
    VeskScDirector::CreateLayers();
    // Runs one frame after the base creates its layers and before the game's windows are made and
    // handed to the base.
    PumpOneFrame();
    m_textWindow = ref_ptr<AVG_TextWindow>(new AVG_TextWindow(this));
    SetTextWindow(m_textWindow.Get());
    // The text window starts hidden and is shown once text is played.
    m_textWindow->SetVisible(false);
    m_menuWindow = ref_ptr<AVG_MenuWindow>(new AVG_MenuWindow(this));
    SetMenuWindow(m_menuWindow.Get());
    return S_OK;
}

HRESULT AvgDirector::RemoveLayers()
{
    // Hides the text window and withdraws both windows from the base before it removes the layers;
    // the members keep holding them until destruction.
    if (VeskScTextWindow* window = GetTextWindow())
        window->SetVisible(false);
    SetTextWindow(nullptr);
    SetMenuWindow(nullptr);
    if (m_menuWindow.IsValid())
        m_menuWindow->ForgetDirector();
    return VeskScDirector::RemoveLayers();
}

VESK_SC_SEQ_RESULT AvgDirector::OnSystem(const char*, const char* param, IGScPlayer*)
{
    const GameUiSeams& seams = GetGameUiSeams();
    // "free" as the parameter asks for the free form of the system menu; without a registered seam
    // the request does nothing and the script continues.
    if (seams.openSystemMenu)
        seams.openSystemMenu(param != nullptr && std::string(param) == "free");
    return VESK_SC_SEQ_CONTINUE;
}

bool AvgDirector::RunNameEntry()
{
    // The debug wait asks for the name before it attaches the director: the
    // names are then the running application's player's.
    IGScPlayer* player = GetPlayer() != nullptr ? GetPlayer() : GetScenarioPlayer();
    if (player == nullptr)
        return true;
    IGCDBNode* game = player->GetGameNode();
    IGCDBNode* global = player->GetGlobalNode();
    // The defaults come from the game tree, while the proposed names start from the last entry
    // kept in the global tree, so a name typed in an earlier game is offered again.
    const std::string defaultGiven = StringAt(game, "namemod/default/first");
    const std::string defaultFamily = StringAt(game, "namemod/default/last");
    std::string given = StringAt(global, "namemod/last_enter/first");
    std::string family = StringAt(global, "namemod/last_enter/last");
    const GameUiSeams& seams = GetGameUiSeams();
    // Loops until the player accepts: 0 accepts, 1 opens the entry dialog and then asks again, 2
    // resets to the defaults, and any other answer just asks again.
    for (;;) {
        const std::string text =
            "主人公の名前を決定してください。\n現在の名前は「" + family + "　" + given + "」です。";
        // Without the name entry the names stand as they are.
        const int32_t answer = seams.runNameEntryQuery ? seams.runNameEntryQuery(text.c_str()) : 0;
        if (answer == 0) {
            // Accepting the default names turns name substitution off and writes no names; any
            // other pair turns it on and is stored both for this game and globally.
            if (given == defaultGiven && family == defaultFamily) {
                SetInt(game, "namemod/enable", 0);
            } else {
                SetInt(game, "namemod/enable", 1);
                SetString(game, "namemod/current/first", given);
                SetString(game, "namemod/current/last", family);
                SetString(global, "namemod/last_enter/first", given);
                SetString(global, "namemod/last_enter/last", family);
            }
            return true;
        }
        if (answer == 1) {
            HWND dialog = seams.openNameEntryDialog ? seams.openNameEntryDialog(family, given) : nullptr;
            if (dialog != nullptr) {
                // The application's message filter hands the dialog its
                // keys while these name it (by window id: a handle does not
                // fit the tree's 32 bits).
                IGCDBNode* root = player->GetRootNode();
                SetInt(root, "win_dialog/active", 1);
                SetInt(root, "win_dialog/hwnd", static_cast<int32_t>(GetWindowId(dialog)));
                // The dialog flags must be cleared on every exit; an exception clears them and is
                // then rethrown so the caller still sees it.
                try {
                    if (seams.runNameEntryDialog)
                        seams.runNameEntryDialog(&family, &given);
                } catch (...) {
                    SetInt(root, "win_dialog/active", 0);
                    SetInt(root, "win_dialog/hwnd", 0);
                    throw;
                }
                SetInt(root, "win_dialog/active", 0);
                SetInt(root, "win_dialog/hwnd", 0);
            }
        } else if (answer == 2) {
            given = defaultGiven;
            family = defaultFamily;
        }
    }
}

bool AvgDirector::SetChapterTitle(const char* title)
{
    if (IGScPlayer* player = GetPlayer())
        SetString(player->GetGameNode(), "game/chaptor/title", title != nullptr ? title : "");
    return true;
}

// Hands the stream over once: the member is released, so a second call returns an empty pointer.
ref_ptr<IGStream> AvgDirector::TakeReturnStream()
{
    ref_ptr<IGStream> stream = m_returnStream;
    m_returnStream.Release();
    return stream;
}

void AvgDirector::SetReturnStream(IGStream* stream)
{
    m_returnStream = ref_ptr<IGStream>(stream);
}
