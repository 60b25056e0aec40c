/*
 * Builds one save slot's sprite parts from its file. The constructor sets the slot number and
 * SetFileName the path; SaveSlotReadInfo runs later. It drops any earlier parts, checks that the
 * file exists and can be opened, then adds the number digits, the slot look, the thumbnail and the
 * two text lines as children with one priority. SetVisible carries the button's visibility to the
 * thumbnail, which it adds itself, and OnInput claims every input for the slot.
 */
#include "screens/AVGSaveDataItem.h"

#include <cstdio>

#include "game/GameFontSets.h"
#include "kernel/IGInterfaceMng.h"
#include "kernel/VeskClassGuids.h"
#include "game/GamePicture.h"
#include "game/GameScenarioPlayer.h"
#include "platform/Files.h"
#include "platform/FindFiles.h"
#include "scenario/IGScPlayer.h"
#include "scenario/ScenarioTree.h"
#include "screens/SaveSlotRules.h"

namespace {

constexpr PatternStateTable kSlotStates{0, 1, 2, 1, -1, -1};
constexpr int32_t kPartPriority = 5;

// Makes a text sprite filling the rectangle, moved down by dy, in the given body font set. The
// style is stored as the sprite's default attributes.
ref_ptr<VeskTextSprite> NewSlotText(const RECT& r, const GUID& bodySet, int32_t dy)
{
    ref_ptr<VeskTextSprite> text(new VeskTextSprite());
    TextStyleDesc style;
    style.bodySet = bodySet;
    style.rubySet = GUID_DefaultRubyFontSet;
    style.fixedPitch = 0;
    style.lineGap = 10;
    text->SetTextStyle(style);
    text->SetPosition(r.left, r.top + dy, 0);
    text->SetSize(r.right - r.left, r.bottom - r.top);
    text->SetMargins(0, 0, 0, 0);
    text->StoreDefaultAttrib();
    return text;
}

} // namespace

AVGSaveDataItem::AVGSaveDataItem(int number)
    : PatternButtonEx(LoadGamePicture(kSaveSlotPicture).Get(), 0, &kSlotStates, true, ButtonOneShot, true)
{
    m_info.number = number;
}

void AVGSaveDataItem::SetFileName(std::string fullPath)
{
    m_info.path = std::move(fullPath);
}

// A part is detached only while it has a parent. Every part is left empty afterwards, so later
// IsValid tests see it gone.
void AVGSaveDataItem::DropParts()
{
    for (auto& digit : m_digits) {
        if (digit.IsValid() && digit->HasParent())
            digit->Detach();
        digit.Release();
    }
    if (m_thumb.IsValid() && m_thumb->HasParent())
        m_thumb->Detach();
    m_thumb.Release();
    if (m_date.IsValid() && m_date->HasParent())
        m_date->Detach();
    m_date.Release();
    if (m_title.IsValid() && m_title->HasParent())
        m_title->Detach();
    m_title.Release();
}

void AVGSaveDataItem::SaveSlotReadInfo()
{
    // A second read starts from a bare slot: a thumbnail or text of the
    // earlier save must not stay behind when this one has none.
    DropParts();
    m_info.info.Release();
    m_info.thumbnail.Release();

    WIN32_FIND_DATAA found{};
    // An empty path skips the search, so a slot with no file, such as an automatic-save slot
    // beyond the found saves, counts as not existing.
    HANDLE find = m_info.path.empty() ? INVALID_HANDLE_VALUE : FindFirstFileA(m_info.path.c_str(), &found);
    m_info.exists = find != INVALID_HANDLE_VALUE;
    m_info.unreadable = false;
    if (m_info.exists) {
        FindClose(find);
        // The open test is what separates a file that is there but cannot be opened from a
        // readable one.
        if (FILE* file = FileOpen(m_info.path.c_str(), "rb"))
            std::fclose(file);
        else
            m_info.unreadable = true;
    }

    const int32_t n = m_info.number;
    // Number 0, given to the automatic-save slots, shows no digits.
    if (n > 0) {
        ref_ptr<IGBg> digits = LoadGamePicture(kSaveDigitPicture);
        // Tens and units select the digit patterns: slot 7 gives {0, 7}, slot 23 gives {2, 3}.
        const int32_t patterns[2] = {n / 10, n % 10};
        for (int i = 0; i < 2; ++i) {
            m_digits[i] = CreateSpriteBg();
            // A digit sprite that cannot be made is skipped. It is positioned later only when
            // valid.
            if (!m_digits[i].IsValid())
                continue;
            if (digits.IsValid()) {
                m_digits[i]->SetBg(digits.Get());
                m_digits[i]->SetPattern(patterns[i]);
            }
            AddChild(m_digits[i].Get(), kPartPriority);
        }
    }

    ref_ptr<IGBg> slot = LoadGamePicture(kSaveSlotPicture);
    // Only an existing file gets the new look, its write time and texts; a missing one keeps the
    // look the constructor gave it and shows no date or title.
    if (m_info.exists) {
        ref_ptr<VeskSpriteParts> look(new VeskSpritePatternEx(slot.Get(), 0, &kSlotStates, true));
        SetLook(look.Get());
        m_info.lastWrite = found.ftLastWriteTime;
        IGScPlayer* player = GetScenarioPlayer();
        SaveDataHeader header{};
        ref_ptr<IGBg> thumbnail;
        ref_ptr<IGCDBNode> info;
        // All four must hold: the file opens, a player exists, the header read succeeds, and an
        // information tree comes back.
        const bool readOk = !m_info.unreadable && player != nullptr &&
                            SUCCEEDED(player->ReadSaveInfoFile(m_info.path.c_str(), &header, thumbnail.ReleaseAndGetAddressOf(),
                                                                     info.ReleaseAndGetAddressOf())) &&
                            info.IsValid();
        if (m_info.unreadable) {
            // The player's save is there: its date, and that it cannot be
            // read, where its chapter title would be, so that it is never
            // taken for an empty slot.
            AddSlotTexts(slot.Get(), "読み込めません");
        } else if (readOk) {
            m_info.info = info;
            int32_t w = 0, h = 0;
            if (thumbnail.IsValid())
                thumbnail->GetSize(&w, &h);
            // A thumbnail that is absent or has zero width or height gives no thumbnail sprite,
            // though the texts are still added.
            if (w != 0 && h != 0) {
                // The slot keeps a picture of its own: the one just read
                // when nothing else holds it, a copy otherwise.
                ref_ptr<IGBg> copy;
                // AddRef then Release returns the remaining count. For example, 1 means only this
                // local reference holds the picture, so it is kept as is. More than 1 means
                // another owner holds it, so a fresh VeskBg copy is made. A failed copy leaves no
                // thumbnail.
                thumbnail->AddRef();
                if (thumbnail->Release() == 1)
                    copy = thumbnail;
                else if (FAILED(CreateInstance(CLSID_VeskBg, &copy)) || !copy.IsValid() ||
                         FAILED(copy->CopyFrom(thumbnail.Get())))
                    copy.Release();
                if (copy.IsValid()) {
                    m_info.thumbnail = copy;
                    // The number under "page/plane/cg/no" goes to SetPicture with the picture, and
                    // 0 is used when that item is missing.
                    IGCDBDataLong* cg = info->GetOrCreateLong("page/plane/cg/no");
                    const RECT r = GamePictureLayer(slot.Get(), kSaveSlotPicture, "%thumb", 0);
                    m_thumb = ref_ptr<ThumbSprite>(new ThumbSprite());
                    m_thumb->SetPosition(r.left, r.top, 0);
                    m_thumb->SetArea(r.right - r.left, r.bottom - r.top);
                    m_thumb->SetPicture(copy.Get(), cg != nullptr ? cg->Get() : 0);
                    // The thumbnail is added after the page may already be shown, so it takes the
                    // button's current visibility here.
                    m_thumb->SetVisible(IsVisible());
                    AddChild(m_thumb.Get(), kPartPriority);
                }
            }
            IGCDBDataString* titleItem = info->GetOrCreateString("game/chaptor/title");
            // A missing title string gives an empty title line.
            AddSlotTexts(slot.Get(), titleItem != nullptr && titleItem->Get() != nullptr ? titleItem->Get() : "");
        }
    }

    // The digits are placed only now, at the "%num" rectangle of the slot picture, the units digit
    // 9 pixels right of the tens.
    const RECT num = GamePictureLayer(slot.Get(), kSaveSlotPicture, "%num", 0);
    if (m_digits[0].IsValid())
        m_digits[0]->SetPosition(num.left, num.top, 0);
    if (m_digits[1].IsValid())
        m_digits[1]->SetPosition(num.left + 9, num.top, 0);
    // Set even when nothing was read, so the page's Run does not read this slot again.
    m_info.read = true;
}

void AVGSaveDataItem::AddSlotTexts(IGBg* slot, const std::string& title)
{
    const RECT dateRect = GamePictureLayer(slot, kSaveSlotPicture, "%info", 0);
    m_date = NewSlotText(dateRect, GUID_GothicSet16, 0);
    AddChild(m_date.Get(), kPartPriority);
    m_date->SetTextF("%s", SaveSlotDateText(m_info.lastWrite).c_str());

    // The style is chosen from the title's length in bytes, so multi-byte characters count for
    // more than one.
    const SlotTitleStyle style = ChooseSlotTitleStyle(title.size());
    const RECT titleRect = GamePictureLayer(slot, kSaveSlotPicture, "%info", 1);
    m_title = NewSlotText(titleRect, style.bodySet, style.dy);
    AddChild(m_title.Get(), kPartPriority);
    m_title->SetTextF("%s", title.c_str());
}

HRESULT AVGSaveDataItem::SetVisible(bool visible)
{
    // The button's own result is returned; the thumbnail's is not checked.
    const HRESULT hr = PatternButtonEx::SetVisible(visible);
    if (m_thumb.IsValid())
        m_thumb->SetVisible(visible);
    return hr;
}

bool AVGSaveDataItem::OnInput(int32_t uiFlags, IGMouse* mouse, IGInput* input)
{
    // The base's answer is dropped, so input never passes on from a slot.
    VeskUIButton::OnInput(uiFlags, mouse, input);
    return true;
}
