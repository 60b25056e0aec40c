// The main job of the game: start-up, the brand logo with its call, then
// the title and a game played, over and over until the program quits; and
// the ending after a finished game.
#include <deque>
#include <memory>

#include "director/DirectorSeams.h"
#include "director/ScreenFade.h"
#include "director/SfCrossFade.h"
#include "director/SfShadingOffFade.h"
#include "game/AppClass.h"
#include "graphics/IGBgMng.h"
#include "kernel/IGInput.h"
#include "kernel/VeskIfSingleton.h"
#include "kernel/VeskInstanceGuids.h"
#include "kernel/VeskRootJob.h"
#include "kernel/VeskTimeCounter.h"
#include "platform/Clock.h"
#include "sound/IGMusicMng.h"
#include "sprite/VeskSpriteBg.h"
#include "sprite/VeskSpriteBox.h"

namespace {

// The results a test application's title menu answers, in turn.
std::deque<int32_t>& TitleResultsForTesting()
{
    // A function-local static, so the queue exists from its first use. SetTitleResultsForTesting
    // fills it and RunTitleMenu takes results from the front.
    static std::deque<int32_t> results;
    return results;
}

// Three voice managers preparing the call chosen from the tick count:
// one of the three speakers, or (choices 3 and 4) all three 6 dB lower.
struct CallVoices {
    // A manager stays empty when the seams provide no makeVoiceMng, so every use checks IsValid
    // first.
    ref_ptr<IGScVoiceMng> managers[3];

    CallVoices(IGScPlayer* player, const char* const names[3])
    {
        DirectorSeams& seams = GetDirectorSeams();
        for (auto& manager : managers)
            if (seams.makeVoiceMng)
                manager = seams.makeVoiceMng(player);
        // The choice comes from the tick count in steps of 57. For example, tick 1000 gives
        // 1000/57 = 17, and 17 % 5 = 2, so only the third name is prepared. Tick 1140 gives 20 % 5
        // = 0, so only the first name is prepared.
        const uint32_t choice = (GetTickCount() / 57u) % 5u;
        if (choice < 3) {
            Prepare(choice, names[choice], 0);
        } else {
            for (uint32_t i = 0; i < 3; ++i)
                Prepare(i, names[i], -600);
        }
    }
    void Prepare(uint32_t index, const char* name, int32_t volume)
    {
        if (managers[index].IsValid())
            managers[index]->PlayVoice(name, nullptr, volume);
        // Only managers that were given a voice are marked, so PlayAll starts a single speaker for
        // choices 0 to 2 even though all three managers may exist.
        prepared[index] = managers[index].IsValid();
    }
    void PlayAll()
    {
        for (uint32_t i = 0; i < 3; ++i)
            if (prepared[i])
                managers[i]->PlayAll();
    }
    // Checks every valid manager, not only the prepared ones. With no valid manager it reports
    // false at once.
    bool IsPlaying()
    {
        for (auto& manager : managers)
            if (manager.IsValid() && manager->IsPlaying())
                return true;
        return false;
    }
    bool prepared[3] = {};
};

const char* const kBrandCalls[3] = {"sys_brand_t.wav", "sys_brand_k.wav", "sys_brand_h.wav"};
const char* const kTitleCalls[3] = {"sys_title_t.wav", "sys_title_k.wav", "sys_title_h.wav"};

// The input service in force (the application's, as published).
bool AnyTriggered()
{
    // A missing input service counts as no input at all.
    IGInput* input = VeskIfSingleton<IGInput>::Get(INSTID_Input);
    return input != nullptr && input->AnyTriggered();
}

bool AnyActive()
{
    IGInput* input = VeskIfSingleton<IGInput>::Get(INSTID_Input);
    return input != nullptr && input->AnyActive();
}

// The root job the pictures join: the application's, else the published
// one.
VeskRootJob* TitleRoot(AppClass* app)
{
    // Prefers the application's own root job and falls back to the published instance.
    if (VeskRootJob* root = app->GetRootJob())
        return root;
    return VeskIfSingleton<VeskRootJob>::Get(INSTID_RootJob);
}

ref_ptr<VeskSpriteBg> PictureSprite(const char* path)
{
    // The sprite is returned even when the picture fails to load; it simply has no background.
    ref_ptr<VeskSpriteBg> sprite(new VeskSpriteBg);
    ref_ptr<IGBg> picture = LoadImageByName(path, 0);
    if (picture.IsValid())
        sprite->SetBg(picture.Get());
    return sprite;
}

} // namespace

void AppClass::MainJob()
{
    VeskTimeCounter clock;
    // A failed initialisation ends the job before any logo or title appears.
    if (FAILED(OnInit()))
        return;
    ShowBrandLogo();
    // The logo screen stays for at least the logo's fade and call. After that it waits until this
    // counter reaches 1600 or any input is triggered.
    while (clock.Get() < 1600 && !(AnyTriggered()))
        PumpOneFrame();
    RunTitleLoop();
}

void AppClass::RunFade(int32_t ms)
{
    // The temporary fader lives until the end of the full expression, so it stays alive for the
    // whole RunScreenFade call.
    RunScreenFade(ref_ptr<IGFaderPlugin>(new SfCrossFade(4)).Get(), ms);
}

void AppClass::ShowBrandLogo()
{
    auto voices = std::make_unique<CallVoices>(GetPlayer(), kBrandCalls);
    voices->PlayAll();
    ref_ptr<VeskSpriteBg> logo = PictureSprite("parts/title/brand_logo.png");
    // One frame is drawn and the screen is captured before the logo joins, so the 900 ms cross
    // fade goes from the earlier screen to the logo.
    PumpOneFrame();
    CaptureScreenForFade();
    if (VeskRootJob* root = TitleRoot(this))
        root->AddChild(logo.Get(), 0);
    RunFade(900);
    // Clicks do not shorten the logo: it stays while the call sounds.
    while (voices->IsPlaying())
        PumpOneFrame();
    // The capture is taken while the logo is still shown, so the next fade starts from the logo.
    // The logo is then removed, and the voices are released last.
    CaptureScreenForFade();
    logo->Detach();
    logo.Release();
    voices.reset();
}

int32_t AppClass::RunTitleMenu(int32_t)
{
    // The current screen is saved first. The title and a full-screen white box above it (priority
    // 1) then appear through a 1200 ms cross fade.
    CaptureScreenForFade();
    if (m_musicMng.IsValid())
        m_musicMng->PlayFile("music/BGM01.wav", true, 0, 0, 0);
    ref_ptr<VeskSpriteBg> title = PictureSprite("pic/parts/title/title.jpg");
    ref_ptr<VeskSpriteBox> white(new VeskSpriteBox);
    white->SetSize(800, 600);
    white->SetColor(0xFFFFFFFF);
    white->SetBlendMode(1);
    if (VeskRootJob* root = TitleRoot(this)) {
        root->AddChild(title.Get(), 0);
        root->AddChild(white.Get(), 1);
    }
    RunFade(1200);

    auto voices = std::make_unique<CallVoices>(GetPlayer(), kTitleCalls);
    VeskTimeCounter fade;
    bool called = false;
    for (;;) {
        const int32_t t = fade.Get();
        if (t >= 2400)
            break;
        // The white box fades out linearly over 2400 ms. For example, at t = 1200 the value is 255
        // × 0.5 = 127.5, which truncates to 127. The loop ends at 2400, before an alpha of 0 is
        // ever set, and the box is then detached.
        const int32_t alpha = t < 0 ? 255 : static_cast<int32_t>(255.0 * (1.0 - t / 2400.0));
        white->SetAlpha(static_cast<uint8_t>(alpha));
        PumpOneFrame();
        // The counter is read again after the frame, and the title call starts once, on the first
        // frame past 800 ms.
        if (!called && fade.Get() > 800) {
            voices->PlayAll();
            called = true;
        }
    }
    white->Detach();

    // A key still held from before does not start the game.
    m_waitingAtTitle = true;
    while (AnyActive())
        PumpOneFrame();
    for (;;) {
        if (AnyTriggered())
            break;
        PumpOneFrame();
    }
    m_waitingAtTitle = false;
    CaptureScreenForFade();
    voices.reset();
    white.Release();
    title->Detach();
    title.Release();
    // In a test run the queued answer is used; otherwise the title always answers 1.
    std::deque<int32_t>& results = TitleResultsForTesting();
    if (results.empty())
        return 1;
    const int32_t result = results.front();
    results.pop_front();
    return result;
}

void AppClass::SetTitleResultsForTesting(std::vector<int32_t> results)
{
    // Replaces any answers still queued instead of adding to them.
    TitleResultsForTesting().assign(results.begin(), results.end());
}

void AppClass::ShowEnding(int32_t, int32_t)
{
    if (m_musicMng.IsValid())
        m_musicMng->Stop(4000);
    PumpFramesFor(1000);
    CaptureScreenForFade();
    PumpOneFrame();
    RunFade(2000);
    if (m_musicMng.IsValid())
        m_musicMng->PlayFile("music/bgm02.wav", true, 0, 0, 0);
    CaptureScreenForFade();
    ref_ptr<VeskSpriteBg> picture = PictureSprite("pic/parts/title/end.jpg");
    if (VeskRootJob* root = TitleRoot(this))
        root->AddChild(picture.Get(), 0);
    RunScreenFade(ref_ptr<IGFaderPlugin>(new SfShadingOffFade(1, false)).Get(), 2000);
    PumpFramesFor(600);
    VeskTimeCounter wait;
    // The ending picture stays for up to 20000 ms, or until any input is triggered.
    while (wait.Get() < 20000 && !(AnyTriggered()))
        PumpOneFrame();
    if (m_musicMng.IsValid())
        m_musicMng->Stop(9000);
    PumpFramesFor(1000);
    CaptureScreenForFade();
    // The screen is captured with the picture still on it and the picture is then detached, so the
    // 6000 ms fade leads away from the ending picture.
    picture->Detach();
    RunFade(6000);
    CaptureScreenForFade();
    PumpFramesFor(1000);
    // The sprite is released only after the final frames, once nothing still shows it.
    picture.Release();
}
