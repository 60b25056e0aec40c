// The display's link to the engine window (its callback chain and menu bar)
// and to the root job that composes the frame.
#include <utility>

#include "graphics/DisplayLink.h"
#include "kernel/IGInterfaceMng.h"
#include "kernel/IGWindow.h"
#include "kernel/VeskCallback.h"
#include "kernel/VeskClassGuids.h"
#include "kernel/VeskInstanceGuids.h"
#include "kernel/VeskMenubar.h"
#include "kernel/VeskRootJob.h"
#include "platform/Window.h"

namespace {

// The display's own window when it is given none: visible, clip siblings,
// caption, system menu, minimise and maximise boxes.
constexpr DWORD kDisplayWindowStyle = 0x12CB0000u;

// Wraps one engine window through a counted reference and gets its root job only on the first
// SetScreenSize call; until then UpdateFrame and SetViewRects do nothing, and GetTopTarget,
// GetPresentRegion and GetRootJob return null.
class KernelDisplayLink final : public DisplayLink {
public:
    explicit KernelDisplayLink(IGWindow* window) : m_window(window) {}
    // Passing an empty handler takes the member callback off the window before the link goes, so
    // the window is left with no callback bound to this object.
    ~KernelDisplayLink() override { SetMessageHandler(nullptr); }

    HWND GetHandle() override { return m_window->GetHandle(); }
    IGWindow* GetWindow() override { return m_window.Get(); }
    void SetStyles(DWORD exStyle, DWORD style) override { m_window->SetStyles(exStyle, style); }

    // Gives 0 when there is no bar or it is hidden; otherwise it gives the bar height that
    // GetBarInfo reports.
    int32_t GetMenubarOffset() override
    {
        VeskMenubar* bar = m_window->GetMenubar();
        if (!bar || !bar->IsShown())
            return 0;
        MenubarInfo info;
        bar->GetBarInfo(&info);
        return info.barHeight;
    }
    void HideMenubar() override
    {
        VeskMenubar* bar = m_window->GetMenubar();
        if (bar && bar->IsShown())
            bar->ShowOnMainWindow(false);
    }

    // The old callback is removed before the new handler is stored, so repeated calls never leave
    // two callbacks on the window, and an empty handler leaves none at all.
    void SetMessageHandler(MessageHandler handler) override
    {
        if (m_callback.IsValid()) {
            m_window->RemoveMessageCallback(m_callback.Get());
            m_callback.Release();
        }
        m_handler = std::move(handler);
        if (!m_handler)
            return;
        m_callback = MakeMemberCallback(&KernelDisplayLink::OnMessage, this);
        m_window->AddMessageCallback(m_callback.Get());
    }

    // Only the first call finds or makes the root job; later calls reuse it and only run Init
    // again with the new size.
    HRESULT SetScreenSize(int32_t width, int32_t height) override
    {
        if (!m_rootJob.IsValid()) {
            // The root job published for the display, else a new one.
            IGInterfaceMng* mng = GetInterfaceMng();
            IUnknown* published = nullptr;
            // A new job is created when there is no interface manager, when the lookup fails, or
            // when it yields null.
            if (mng && SUCCEEDED(mng->GetInstance(INSTID_RootJob, &published)) && published) {
                m_rootJob = ref_ptr<VeskRootJob>(static_cast<VeskRootJob*>(published));
                published->Release();
            } else {
                ref_ptr<VeskRootJob> made;
                if (FAILED(CreateInstance(CLSID_VeskRootJob, &made)) || !made.IsValid())
                    return VESK_E_FAIL;
                m_rootJob = made;
            }
        }
        const SIZE size = {width, height};
        return m_rootJob->Init(&size);
    }
    void UpdateFrame() override
    {
        if (m_rootJob.IsValid())
            m_rootJob->UpdateFrame();
    }
    void SetViewRects(const RECT* shown, const RECT* source) override
    {
        if (m_rootJob.IsValid())
            m_rootJob->SetRects(shown, source);
    }
    IGDrawTarget* GetTopTarget() override
    {
        return m_rootJob.IsValid() ? m_rootJob->GetCurrentDrawTarget() : nullptr;
    }
    IGMultiRects* GetPresentRegion() override
    {
        return m_rootJob.IsValid() ? m_rootJob->GetPresentRects() : nullptr;
    }
    VeskRootJob* GetRootJob() override { return m_rootJob.Get(); }

private:
    // The handler reports through its bool whether it took the message, and that value goes into
    // info.handled; with no handler set, the result is 0 and the message stays unhandled.
    LRESULT OnMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, VeskWindowCallbackInfo& info)
    {
        bool handled = false;
        const LRESULT result = m_handler ? m_handler(hwnd, message, wParam, lParam, handled) : 0;
        info.handled = handled;
        return result;
    }

    ref_ptr<IGWindow> m_window;
    ref_ptr<VeskRootJob> m_rootJob;
    ref_ptr<WindowMessageCallback> m_callback;
    MessageHandler m_handler;
};

} // namespace

// A null window makes a new one at 0,0 of width by height in kDisplayWindowStyle, so the sizes are
// used only in that case; the caller gets the link from new.
DisplayLink* MakeKernelDisplayLink(IGWindow* window, int32_t width, int32_t height)
{
    ref_ptr<IGWindow> own(window);
    if (!own.IsValid()) {
        if (FAILED(CreateInstance(CLSID_VeskWindow, &own)) || !own.IsValid())
            return nullptr;
        own->CreateBasic("", kDisplayWindowStyle, 0, 0, width, height, nullptr, nullptr, nullptr, nullptr);
    }
    // A window without a handle is refused here, whether it was given or just made.
    if (!own->GetHandle())
        return nullptr;
    return new KernelDisplayLink(own.Get());
}
