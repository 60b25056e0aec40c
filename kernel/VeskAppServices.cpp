// Service start-up and shut-down of the application.
#include <algorithm>

#include "graphics/IGDisplay.h"
#include "kernel/IGInterfaceMng.h"
#include "kernel/VeskApp.h"
#include "kernel/VeskClassGuids.h"
#include "kernel/VeskDiagnostics.h"
#include "kernel/VeskIfSingleton.h"
#include "kernel/VeskInstanceGuids.h"
#include "kernel/VeskRootJob.h"
#include "platform/Gdi.h"
#include "platform/Input.h"
#include "platform/Timer.h"
#include "sound/IGMusicMng.h"
#include "sound/IGPcmDevice.h"
#include "sound/IGSeMng.h"

// Installed by the font library (VeskApp.cpp holds it).
extern DefaultFontSetsRegistrar g_defaultFontSetsRegistrar;

namespace {

constexpr DWORD kMainWindowStyle = 0x12CB0000; // visible, clip children, caption, system menu, min/max boxes
constexpr WORD kToggleScreenCommand = 10004;

// Files object under instanceId with the interface manager and does nothing when no manager
// exists; ExitInstance passes null for each id it takes back.
void Publish(const GUID& instanceId, IUnknown* object)
{
    if (IGInterfaceMng* mng = GetInterfaceMng())
        mng->SetInstance(instanceId, object);
}

} // namespace

void VeskApp::InitInstance()
{
    NormalizeFolderPath(m_identity.moduleFolder);

    // Asks for the finest timer period from 1 to 9 ms and keeps the first one accepted; if every
    // request fails, m_timerResolution keeps its earlier value.
    for (UINT p = 1; p <= 9; ++p) {
        if (timeBeginPeriod(p) == TIMERR_NOERROR) {
            m_timerResolution = int32_t(p);
            break;
        }
    }
    // An auto-reset event (second argument FALSE) that starts signalled (third argument TRUE).
    m_pacingEvent = CreateEventA(nullptr, FALSE, TRUE, nullptr);

    // The counter starts from 0 and is filed both as the IGCounter singleton and with the
    // interface manager under the same id.
    CreateInstance(CLSID_VeskCounter, &m_counter);
    if (m_counter.IsValid()) {
        m_counter->Reset(0);
        VeskIfSingleton<IGCounter>::Set(INSTID_SystemCounter, m_counter.Get());
        Publish(INSTID_SystemCounter, m_counter.Get());
    }

    CreateInstance(CLSID_VeskWindow, &m_window);
    const int32_t W = m_identity.width;
    const int32_t H = m_identity.height;
    if (m_window.IsValid()) {
        // The placement is clamped into the virtual screen. With left 0, width 1920, W 800 and a
        // saved x of 1500, max gives 1500 and min gives 1920-800 = 1120. A saved x of -50 becomes
        // 0. If W is wider than the screen, min wins and x can fall left of left.
        const int32_t left = GetSystemMetrics(SM_XVIRTUALSCREEN);
        const int32_t top = GetSystemMetrics(SM_YVIRTUALSCREEN);
        int32_t width = GetSystemMetrics(SM_CXVIRTUALSCREEN);
        if (width == 0)
            width = GetSystemMetrics(SM_CXSCREEN);
        int32_t height = GetSystemMetrics(SM_CYVIRTUALSCREEN);
        if (height == 0)
            height = GetSystemMetrics(SM_CYSCREEN);
        m_placement.x = std::min(left + width - W, std::max(m_placement.x, left));
        m_placement.y = std::min(top + height - H, std::max(m_placement.y, top));
        m_window->CreateBasic(m_identity.caption.c_str(), kMainWindowStyle, m_placement.x, m_placement.y, W, H,
                              nullptr, nullptr, nullptr, m_identity.windowClassName.c_str());
        // The callback holds no reference on this, so the application must outlive every message
        // the window delivers.
        m_windowCallback = MakeMemberCallback(&VeskApp::OnWindowMessage, this);
        m_window->AddMessageCallback(m_windowCallback.Get());
        Publish(INSTID_MainWindow, m_window.Get());
    }

    // Clears any earlier table, then binds Alt+Enter to kToggleScreenCommand.
    m_accelerators.Destroy();
    m_accelerators.AddAccelerator(ACCEL{FVIRTKEY | FALT, VK_RETURN, kToggleScreenCommand});

    CreateInstance(CLSID_VeskBgMng, &m_imageMng);
    if (m_imageMng.IsValid())
        Publish(INSTID_ImageMng, m_imageMng.Get());

    CreateInstance(CLSID_VeskDisplayDx9, &m_display);
    // A display is required: FatalError ends the process, so every later use of m_display has an
    // object.
    if (!m_display.IsValid())
        FatalError("必要インターフェイスの取得に失敗しました(2)");
    // A failed Direct3D start clears both flags, which sends control into the second Init with 0
    // as its last argument. The result of that fallback is not checked.
    if (m_identity.useDirect3D) {
        const HRESULT hr = m_display->Init(m_window.Get(), W, H, m_placement.bitsPerPixel, m_placement.fullScreen, W,
                                           H, 32, m_identity.noResolutionChange ? 2 : 1);
        if (FAILED(hr)) {
            m_identity.useDirect3D = false;
            m_identity.noResolutionChange = false;
        }
    }
    if (!m_identity.useDirect3D)
        m_display->Init(m_window.Get(), W, H, m_placement.bitsPerPixel, m_placement.fullScreen, W, H, 32, 0);

    // The root job is the display's own, so it is taken only after Init.
    m_rootJob = ref_ptr<VeskRootJob>(m_display->GetRootJob());
    Publish(INSTID_Display, m_display.Get());
    Publish(INSTID_RootJob, m_rootJob.Get());

    CreateInstance(CLSID_VeskInput, &m_input);
    CreateInstance(CLSID_VeskMouse, &m_mouse);
    // Input and mouse are published even when their creation failed, unlike the other services.
    Publish(INSTID_Input, m_input.Get());
    Publish(INSTID_Mouse, m_mouse.Get());
    if (m_input.IsValid())
        m_input->SetWindow(m_window.Get());
    if (m_mouse.IsValid())
        m_mouse->SetWindow(m_window.Get());
    if (m_rootJob.IsValid())
        m_rootJob->SetInputDevices(m_mouse.Get(), m_input.Get());

    CreateInstance(CLSID_VeskPcmDevice, &m_soundDevice);
    CreateInstance(CLSID_VeskMusicMng, &m_musicMng);
    CreateInstance(CLSID_VeskSeMng, &m_seMng);
    // The music and sound-effect managers are initialised and published only when a PCM device
    // exists.
    if (m_soundDevice.IsValid()) {
        // Without an output the device hands out silent sounds.
        m_soundDevice->Init(m_window.Get());
        if (m_musicMng.IsValid())
            m_musicMng->Init(m_soundDevice.Get());
        if (m_seMng.IsValid())
            m_seMng->Init(m_soundDevice.Get());
        Publish(INSTID_PcmDevice, m_soundDevice.Get());
        Publish(INSTID_MusicMng, m_musicMng.Get());
        Publish(INSTID_SeMng, m_seMng.Get());
    }

    CreateInstance(CLSID_VeskFontMaker, &m_fontMaker);
    if (m_fontMaker.IsValid()) {
        // One font maker is filed under both ids. The font sets are registered once, and only when
        // the font library installed a registrar.
        Publish(INSTID_FontMakerFirst, m_fontMaker.Get());
        Publish(INSTID_FontMakerSecond, m_fontMaker.Get());
        if (g_defaultFontSetsRegistrar)
            g_defaultFontSetsRegistrar(m_fontMaker.Get());
    }

    m_activityClock = ref_ptr<VeskTimeCounter>(new VeskTimeCounter);
    m_activityClock->Set(1000, 0);
}

void VeskApp::TakeDisplayMode()
{
    if (!m_display.IsValid())
        return;
    // The outputs are seeded with the stored values, so the placement keeps them for any output
    // GetMode leaves untouched.
    int32_t bits = m_placement.bitsPerPixel;
    bool full = m_placement.fullScreen;
    m_display->GetMode(nullptr, nullptr, &bits, &full);
    m_placement.bitsPerPixel = bits;
    m_placement.fullScreen = full;
}

void VeskApp::ExitInstance()
{
    if (m_display.IsValid()) {
        // The mode is read before Term, while the display is still initialised.
        TakeDisplayMode();
        m_display->Term();
        // When no display exists, the root job kept from start-up is detached instead.
        if (VeskRootJob* root = m_display->GetRootJob())
            root->DetachAll();
    } else if (m_rootJob.IsValid()) {
        m_rootJob->DetachAll();
    }
    static const GUID* const kWithdrawn[] = {
        &INSTID_Display, &INSTID_RootJob, &INSTID_SystemCounterSecond, &INSTID_MainWindow, &INSTID_ImageMng,
        &INSTID_NoService, &INSTID_Mouse, &INSTID_Input, &INSTID_PcmDevice, &INSTID_MusicMng, &INSTID_SeMng,
        &INSTID_FontMakerSecond, &INSTID_FontMakerFirst,
    };
    // Each listed id is withdrawn. The window is released only after its entry is gone.
    for (const GUID* id : kWithdrawn)
        Publish(*id, nullptr);
    m_window.Release();
}
