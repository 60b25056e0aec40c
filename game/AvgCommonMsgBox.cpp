/*
 * Builds and shows the modal message box. SetMessage lays out the text. SetMode reads the text
 * size, so it must come after SetMessage; it chooses the frame picture, adds the OK button for
 * mode 1, and sizes the window. OnAttach adds the frame and text, and UpdateEffect fades the box
 * in and out. The display timer starts only when opening ends. IsFinished then decides on a
 * time-out, the OK button, or any input. ShowMessageBox reports the text, builds the box, centres
 * it, and runs it through OpenWaitClose.
 */
#include "game/AvgCommonMsgBox.h"

#include "game/GameFontSets.h"
#include "game/GamePicture.h"
#include "game/GameScenarioPlayer.h"
#include "game/ShownTextObserver.h"
#include "game/ModalWindow.h"
#include "game/PopupText.h"
#include "kernel/IGInput.h"
#include "kernel/VeskEasing.h"
#include "kernel/VeskIfSingleton.h"
#include "kernel/VeskInstanceGuids.h"
#include "kernel/VeskRootJob.h"
#include "scenario/IGScPlayer.h"
#include "sprite/TextStyleDesc.h"
#include "sprite/VeskSpritePattern.h"
#include "sprite/ZoomImage.h"

namespace {

const char kPlainFrame[] = "pic/parts/common/cmn_window.pgx";
const char kButtonFrame[] = "pic/parts/common/cmn_window_yesno.pgx";
const char kButtons[] = "pic/parts/common/cmn_buttons.pgx";

} // namespace

AvgCommonMsgBox::AvgCommonMsgBox()
{
    SetFlags(GetFlags() | 0x6000);
    m_frame = ref_ptr<VeskSpriteBg>(new VeskSpriteBg());
    m_text = ref_ptr<VeskTextSprite>(new VeskTextSprite());
    m_text->SetTextStyle(PopupTextStyle());
}

AvgCommonMsgBox::~AvgCommonMsgBox() = default;

void AvgCommonMsgBox::SetMessage(const char* text)
{
    m_text->SetAutoSize(true, true);
    m_text->SetMargins(5, 5, 5, 5);
    m_text->SetText(text != nullptr ? text : "");
    m_text->Layout();
    int32_t w = 0;
    int32_t h = 0;
    m_text->GetSize(&w, &h);
    // Past 700 the width becomes fixed at 700 while the height is still sized automatically, and
    // the text is laid out again.
    if (w > 700) {
        m_text->SetAutoSize(false, true);
        m_text->SetSize(700, h);
        m_text->Layout();
    }
}

void AvgCommonMsgBox::SetMode(int32_t mode)
{
    m_mode = mode;
    // Any earlier OK button is removed, so calling SetMode again does not stack buttons.
    if (m_ok.IsValid()) {
        if (m_ok->HasParent())
            m_ok->Detach();
        m_ok.Release();
    }
    if (mode == 1) {
        ref_ptr<IGBg> buttons = LoadGamePicture(kButtons);
        PatternStateTable table{0, 1, 2, 1, -1, -1};
        ref_ptr<VeskSpritePatternEx> look(new VeskSpritePatternEx(buttons.Get(), 2, &table, true));
        m_ok = ref_ptr<VeskBasicButton>(new VeskBasicButton(look.Get(), ButtonPush, false));
        AddChild(m_ok.Get(), 1);
    }

    // Every mode other than 1 uses the plain frame and has no button.
    const char* path = mode == 1 ? kButtonFrame : kPlainFrame;
    ref_ptr<IGBg> picture = LoadGamePicture(path);
    const SIZE pictureSize = GamePictureSize(picture.Get());
    const RECT textArea = GamePictureLayer(picture.Get(), path, "%text", 0);
    int32_t textW = 0;
    int32_t textH = 0;
    m_text->GetSize(&textW, &textH);
    int32_t frameW = textW;
    int32_t frameH = textH;
    if (picture.IsValid()) {
        // The frame is the text size plus the picture's margins outside "%text". For example, a
        // 300×120 picture with a 260×60 text layer, holding 500×30 text, gives a 540×90 frame.
        frameW += pictureSize.cx - (textArea.right - textArea.left);
        frameH += pictureSize.cy - (textArea.bottom - textArea.top);
    }
    // Cleared first, so a failed build shows no picture rather than an old one.
    m_frame->SetBg(nullptr);
    if (picture.IsValid() && frameW >= 1 && frameH >= 1) {
        ref_ptr<IGBg> built = CreateZoomImageFromInfo(picture.Get(), nullptr, frameW, frameH);
        if (built.IsValid())
            m_frame->SetBg(built.Get());
    }
    // Without a picture the window is just the size of the text.
    m_width = frameW;
    m_height = frameH;
    SetSize(m_width, m_height);
    m_text->SetPosition(textArea.left, textArea.top, 0);
    if (m_ok.IsValid()) {
        const RECT no = GamePictureLayer(picture.Get(), path, "%no", 0);
        // The button keeps the distance from the bottom-right corner that its "%no" layer has in
        // the picture.
        m_ok->SetPosition(m_width - (pictureSize.cx - no.left), m_height - (pictureSize.cy - no.top), 0);
    }
}

void AvgCommonMsgBox::OnAttach()
{
    VeskScWindow::OnAttach();
    // The frame and text join only on the first attach.
    if (!m_frame->HasParent())
        AddChild(m_frame.Get(), 0);
    if (!m_text->HasParent())
        AddChild(m_text.Get(), 1);
}

void AvgCommonMsgBox::UpdateEffect(int32_t elapsedMs)
{
    const std::string effect = GetEffect();
    if (effect == "open") {
        if (elapsedMs < 300) {
            SetInputLock(true);
            SetAlpha(EaseByte(0, 300, elapsedMs, 0, 255));
        } else {
            // Starting the timer here makes any time-out count from the end of the opening fade.
            m_displayTimer.Set(0, 1);
            SetInputLock(false);
            SetAlpha(255);
            FinishEffect();
        }
    } else if (effect == "close") {
        // Closing fades out over 200 ms with input locked.
        if (elapsedMs < 200) {
            SetInputLock(true);
            SetAlpha(EaseByte(0, 200, elapsedMs, 255, 0));
        } else {
            SetAlpha(0);
            FinishEffect();
        }
    } else if (!effect.empty()) {
        FinishEffect();
    }
}

bool AvgCommonMsgBox::IsFinished()
{
    // A time-out needs both a started timer and a non-zero time. For example, with 3000 ms the box
    // finishes 3000 ms after the opening ends.
    if (m_displayTimer.GetState() == 1 && m_displayMs != 0 && m_displayTimer.Get() > m_displayMs)
        return true;
    // With an OK button, only that button or the time-out ends the box; other input is ignored.
    if (m_mode == 1 && m_ok.IsValid())
        return m_ok->IsOn();
    IGInput* input = VeskIfSingleton<IGInput>::Get(INSTID_Input);
    // Without an input service nothing could dismiss a box that has no
    // time-out: it closes once it is open.
    if (input == nullptr)
        return m_displayMs == 0 && m_displayTimer.GetState() == 1;
    // Without a button, any triggered input dismisses the box.
    return input->AnyTriggered();
}

void ShowMessageBox(const char* text, int32_t mode, int32_t displayMs, int32_t priority)
{
    // Without a root job or a frame pump the box could never run.
    VeskRootJob* root = ModalWindowRoot();
    // Returns without reporting or showing anything.
    if (root == nullptr)
        return;
    ReportShownText("msgbox", text);
    ref_ptr<AvgCommonMsgBox> box(new AvgCommonMsgBox());
    box->SetMessage(text);
    box->SetMode(mode);
    box->SetDisplayTime(displayMs);
    // Centred on (400, 260). For example, a width of 540 puts the left edge at 130.
    box->SetPosition(400 - box->GetWindowWidth() / 2, 260 - box->GetWindowHeight() / 2, 0);
    root->AddChild(box.Get(), priority);
    // The lambda captures box by reference, which holds because OpenWaitClose returns before box
    // goes out of scope. Every frame on which the box is not finished, it asks the scenario player
    // for a call request.
    OpenWaitClose(box.Get(), [&box] {
        if (box->IsFinished())
            return true;
        if (IGScPlayer* player = GetScenarioPlayer())
            player->CallRequest();
        return false;
    });
}
