/*
 * Builds and runs the yes/no question window. On its first Run it renders the message into the
 * stretched frame image. It then adds yes and no push buttons taken from the buttons sheet, placed
 * by the "%yes" and "%no" layers. UpdateEffect fades the window and forces the initial focus while
 * it opens. It also records the hovered button and the result, with 1 for yes and 0 for no.
 * AskYesNo runs the window modally, ends it once a result exists or a cancel turns the no button
 * on, and returns true for any result other than 0.
 */
#include "game/AvgCommonYesNo.h"

#include <algorithm>

#include "game/GameFontSets.h"
#include "game/GamePicture.h"
#include "game/ShownTextObserver.h"
#include "game/ModalWindow.h"
#include "game/PopupText.h"
#include "kernel/IGInput.h"
#include "kernel/VeskEasing.h"
#include "kernel/VeskIfSingleton.h"
#include "kernel/VeskInstanceGuids.h"
#include "sprite/TextStyleDesc.h"
#include "sprite/VeskSpritePattern.h"
#include "sprite/VeskTextSprite.h"
#include "sprite/ZoomImage.h"

namespace {

const char kFrame[] = "pic/parts/common/cmn_window_yesno.pgx";
const char kButtons[] = "pic/parts/common/cmn_buttons.pgx";
constexpr int32_t kCancelAction = 0x10000020;

ref_ptr<VeskBasicButton> MakeButton(IGBg* buttons, int part)
{
    PatternStateTable table{0, 1, 2, 1, -1, -1};
    ref_ptr<VeskSpritePatternEx> look(new VeskSpritePatternEx(buttons, part, &table, true));
    return ref_ptr<VeskBasicButton>(new VeskBasicButton(look.Get(), ButtonPush, false));
}

} // namespace

AvgCommonYesNo::AvgCommonYesNo(const char* message, int32_t initialFocus)
    : m_message(message != nullptr ? message : ""), m_initialFocus(initialFocus)
{
    SetFlags(0x7001);
}

AvgCommonYesNo::~AvgCommonYesNo() = default;

void AvgCommonYesNo::Run()
{
    // Built once, on the first Run, after the constructor has stored the message and focus.
    if (!m_built)
        Build();
    VeskScWindow::Run();
}

void AvgCommonYesNo::Build()
{
    m_built = true;
    ref_ptr<IGBg> textImage = RenderPopupText(m_message);
    const SIZE textSize = GamePictureSize(textImage.Get());

    ref_ptr<IGBg> picture = LoadGamePicture(kFrame);
    const SIZE pictureSize = GamePictureSize(picture.Get());
    m_textArea = GamePictureLayer(picture.Get(), kFrame, "%text", 0);
    // The width is never less than the picture's, but the height has no floor. For example, a
    // 300×150 picture with a 240×50 text layer and 100×30 text gives a width of max(300, 160) =
    // 300 and a height of 30 + 100 = 130.
    m_width = std::max<int32_t>(pictureSize.cx, textSize.cx + pictureSize.cx - (m_textArea.right - m_textArea.left));
    m_height = textSize.cy + pictureSize.cy - (m_textArea.bottom - m_textArea.top);

    m_frame = ref_ptr<VeskSpriteBg>(new VeskSpriteBg());
    ref_ptr<IGBg> built;
    if (picture.IsValid() && m_width >= 1 && m_height >= 1)
        built = CreateZoomImageFromInfo(picture.Get(), nullptr, m_width, m_height);
    if (built.IsValid()) {
        if (textImage.IsValid())
            built->Blt(textImage.Get(), m_textArea.left, m_textArea.top, 255, nullptr, nullptr, nullptr, 0);
        m_frame->SetBg(built.Get());
    }
    AddChild(m_frame.Get(), 0);
    SetSize(m_width, m_height);

    ref_ptr<IGBg> buttons = LoadGamePicture(kButtons);
    m_yes = MakeButton(buttons.Get(), 0);
    m_no = MakeButton(buttons.Get(), 1);
    // The buttons take the key focus (the initial focus and the arrow keys
    // move it between them); without a navigation record the root job would
    // drop a focus the mouse does not hold.
    UINavigation navigation;
    navigation.left = -1;
    navigation.right = -1;
    m_yes->SetNavigation(&navigation);
    m_no->SetNavigation(&navigation);
    AddChild(m_yes.Get(), 1);
    AddChild(m_no.Get(), 1);
    const RECT yes = GamePictureLayer(picture.Get(), kFrame, "%yes", 0);
    const RECT no = GamePictureLayer(picture.Get(), kFrame, "%no", 0);
    // Both buttons keep their distance from the bottom-right corner, as in the picture, after the
    // frame is stretched.
    m_yes->SetPosition(m_width - (pictureSize.cx - yes.left), m_height - (pictureSize.cy - yes.top), 0);
    m_no->SetPosition(m_width - (pictureSize.cx - no.left), m_height - (pictureSize.cy - no.top), 0);
}

void AvgCommonYesNo::UpdateEffect(int32_t elapsedMs)
{
    const std::string effect = GetEffect();
    // With no effect running, input is unlocked. A result recorded below locks it again in the
    // same frame.
    if (effect.empty()) {
        SetInputLock(false);
    } else if (effect == "open") {
        if (elapsedMs > 299) {
            SetAlpha(255);
            // After opening, the initial focus is dropped, so focus is no longer forced.
            m_initialFocus = -1;
            FinishEffect();
        } else {
            SetAlpha(EaseByte(1, 300, elapsedMs, 0, 255));
            // During the opening fade, focus is set again every frame: 0 focuses no and 1 focuses
            // yes.
            if (m_initialFocus == 0 && m_no.IsValid())
                m_no->SetFocus();
            else if (m_initialFocus == 1 && m_yes.IsValid())
                m_yes->SetFocus();
        }
    } else if (effect == "close") {
        SetInputLock(true);
        // Closing keeps full alpha for 200 ms, fades over the next 400 ms, and ends at 600 ms.
        if (elapsedMs > 599) {
            SetAlpha(0);
            FinishEffect();
        } else if (elapsedMs >= 200) {
            SetAlpha(EaseByte(1, 400, elapsedMs - 200, 255, 0));
        }
    } else {
        SetInputLock(true);
        FinishEffect();
    }

    if (m_yes.IsValid() && m_yes->HasFocus())
        m_hovered = 1;
    else if (m_no.IsValid() && m_no->HasFocus())
        m_hovered = 0;
    else
        m_hovered = -1;
    if (m_yes.IsValid() && m_yes->IsOn())
        m_result = 1;
    // When both buttons are on in the same frame, no wins because it is checked last.
    if (m_no.IsValid() && m_no->IsOn())
        m_result = 0;
    if (m_result != -1)
        SetInputLock(true);
}

bool AskYesNo(const char* text, int32_t initialFocus, int32_t priority, const POINT* position)
{
    // Without a root job or a frame pump no one could answer: the answer is
    // no, the side that changes nothing.
    VeskRootJob* root = ModalWindowRoot();
    // Returns without reporting the text or showing the window.
    if (root == nullptr)
        return false;
    ReportShownText("question", text);
    ref_ptr<AvgCommonYesNo> box(new AvgCommonYesNo(text, initialFocus));
    RunModalWindow(root, box.Get(), priority, position, [&box] {
        if (box->GetResult() != -1)
            return true;
        IGInput* input = VeskIfSingleton<IGInput>::Get(INSTID_Input);
        // A cancel turns the no button on, so the next UpdateEffect records 0, and the following
        // check ends the wait with the answer no.
        if (input != nullptr && (input->GetState(kCancelAction) & ActionRepeat) != 0) {
            box->GetYesButton()->SetOn(false);
            box->GetNoButton()->SetOn(true);
        }
        return false;
    });
    // Returns true for any result other than 0.
    return box->GetResult() != 0;
}
