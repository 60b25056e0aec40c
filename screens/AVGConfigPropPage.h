// One page of the configuration dialog: its key (0 view, 1 control, 2
// system, 3 sound), the page window once the page has been shown, and the
// wrappers of its controls in ascending id order. Pages live on the stack
// of AVGConfigDlg::DoModal; while one lives it can be found by its key
// (the page procedure and the dialog's callback find pages this way).
#pragma once

#include <cstdint>
#include <map>

#include "kernel/ref_ptr.h"
#include "platform/Win32Types.h"
#include "screens/AVGCCBase.h"

class AVGConfigPropPage {
public:
    // Enters the page under its key (replacing a page of the same key).
    explicit AVGConfigPropPage(int32_t key);
    // Leaves the registry.
    virtual ~AVGConfigPropPage();

    AVGConfigPropPage(const AVGConfigPropPage&) = delete;
    AVGConfigPropPage& operator=(const AVGConfigPropPage&) = delete;

    // The live page of a key, or null.
    static AVGConfigPropPage* FindPage(int32_t key);

    // Takes the wrapper over; an id already present keeps its first wrapper
    // (the new one is dropped).
    void AddControl(AVGCCBase* control);
    AVGCCBase* FindControl(int32_t id) const;
    const std::map<int32_t, ref_ptr<AVGCCBase>>& GetControls() const { return m_controls; }

    int32_t GetKey() const { return m_key; }
    // Null until the page got WM_INITDIALOG.
    HWND GetHwnd() const { return m_hwnd; }
    void SetHwnd(HWND hwnd) { m_hwnd = hwnd; }

private:
    HWND m_hwnd = nullptr;
    int32_t m_key;
    std::map<int32_t, ref_ptr<AVGCCBase>> m_controls;
};
