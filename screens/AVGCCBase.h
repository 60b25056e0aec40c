// The wrappers of the configuration dialog's controls. Each wrapper names
// one dialog item by its id on the page window it was shown on, and passes
// what happens to the item (shown, changed by the user, applied, a track
// bar let go) to the dialog's one callback. The item operations find the
// item anew each time and answer a neutral value when it does not exist
// (the page was never shown, or has gone).
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "kernel/VeskCallback.h"
#include "kernel/VeskObject.h"
#include "kernel/ref_ptr.h"
#include "platform/Win32Types.h"

class AVGCCBase;

// Event codes handed to AVGCCBase::Notify and on to the callback.
enum : uint32_t {
    kConfigEventInit = 0,      // the page is being made
    kConfigEventChanged = 1,   // the user changed the control
    kConfigEventApply = 3,     // OK or Apply was pressed
    kConfigEventEndTrack = 11, // a track bar was let go (after its code 1)
};

// (page window, wrapper, event code) -> accepted. On the apply code, false
// refuses the apply.
using ConfigControlCallback = IGCallbackProc_r3<bool, HWND, AVGCCBase*, uint32_t>;

class AVGCCBase : public VeskObject {
public:
    // The callback is held, counted (null allowed).
    AVGCCBase(int32_t id, ConfigControlCallback* callback);
    ~AVGCCBase() override;

    // Calls the callback with (page, this, code); false without one.
    virtual bool Notify(HWND page, uint32_t code);
    // Enables or disables the item (nothing when it does not exist).
    virtual void Enable(bool enable);

    int32_t GetId() const { return m_id; }
    // The page the item lies on: zero until the callback stores it on the
    // init event.
    HWND GetPageWindow() const { return m_page; }
    void SetPageWindow(HWND page) { m_page = page; }
    // The item, or null.
    HWND GetItem() const;

protected:
    // Sends to the item; the neutral value when it does not exist.
    LRESULT SendToItem(UINT message, WPARAM wParam, LPARAM lParam, LRESULT noItem) const;

private:
    int32_t m_id;
    HWND m_page = nullptr;
    ref_ptr<ConfigControlCallback> m_callback;
};

class AVGCCButton : public AVGCCBase {
public:
    using AVGCCBase::AVGCCBase;
    ~AVGCCButton() override;
};

// A check box or a radio button.
class AVGCCCheckBox : public AVGCCBase {
public:
    using AVGCCBase::AVGCCBase;
    ~AVGCCCheckBox() override;

    void SetCheck(bool checked);
    // True only for BST_CHECKED; false without the item.
    bool GetCheck() const;
};

// A drop-down list whose entries each carry a value text.
class AVGCCComboBox : public AVGCCBase {
public:
    using AVGCCBase::AVGCCBase;
    ~AVGCCComboBox() override;

    // Inserts the caption at position (-1 appends) and keeps value under the
    // index it got; -1 without the item.
    int32_t AddItem(const char* caption, const char* value, int32_t position);
    // The value kept for an index ("" when none).
    std::string GetItemValue(int32_t index) const;
    int32_t SetCurSel(int32_t index);
    int32_t GetCurSel() const;
    int32_t GetCount() const;

private:
    std::map<int32_t, std::string> m_values;
};

class AVGCCEditBox : public AVGCCBase {
public:
    using AVGCCBase::AVGCCBase;
    ~AVGCCEditBox() override;

    void SetText(const char* text);
    // The text read into 1024 bytes; "" without the item.
    std::string GetText() const;
};

class AVGCCTrackBar : public AVGCCBase {
public:
    using AVGCCBase::AVGCCBase;
    ~AVGCCTrackBar() override;

    // Range min..max (16-bit ends), line and page size step; -1 without the
    // item.
    int32_t SetRange(int32_t min, int32_t max, int32_t step);
    int32_t SetPos(int32_t pos);
    int32_t GetPos() const;
    int32_t SetTic(int32_t pos);
};
