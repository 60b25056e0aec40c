/*
 * Thin wrappers over dialog items that are named by id on a page window, used as the controls of
 * the configuration pages. Each item operation looks the item up again through GetItem, and does
 * nothing or returns a caller-chosen neutral value until SetPageWindow has stored a page. Notify
 * forwards events to the shared counted callback. The combo box also keeps a value text for each
 * list index it inserted.
 */
#include "screens/AVGCCBase.h"

#include <vector>

#include "platform/Controls.h"
#include "platform/Dialog.h"
#include "platform/Window.h"

AVGCCBase::AVGCCBase(int32_t id, ConfigControlCallback* callback) : m_id(id), m_callback(callback) {}

AVGCCBase::~AVGCCBase() = default;

// Returns the callback's answer unchanged, so on the apply event a wrapper without a callback
// reports false.
bool AVGCCBase::Notify(HWND page, uint32_t code)
{
    if (!m_callback.IsValid())
        return false;
    return m_callback->Invoke(page, this, code);
}

void AVGCCBase::Enable(bool enable)
{
    if (HWND item = GetItem())
        EnableWindow(item, enable ? TRUE : FALSE);
}

HWND AVGCCBase::GetItem() const
{
    // With no page stored yet, no lookup is made and the result is null.
    return m_page != nullptr ? GetDlgItem(m_page, m_id) : nullptr;
}

LRESULT AVGCCBase::SendToItem(UINT message, WPARAM wParam, LPARAM lParam, LRESULT noItem) const
{
    HWND item = GetItem();
    // noItem lets each caller pick its own failure value, for example -1 for positions and 0 for
    // counts.
    return item != nullptr ? SendMessageA(item, message, wParam, lParam) : noItem;
}

AVGCCButton::~AVGCCButton() = default;

AVGCCCheckBox::~AVGCCCheckBox() = default;

void AVGCCCheckBox::SetCheck(bool checked)
{
    SendToItem(BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0, 0);
}

bool AVGCCCheckBox::GetCheck() const
{
    // An indeterminate state also reads as false, because only BST_CHECKED counts as checked.
    return SendToItem(BM_GETCHECK, 0, 0, BST_UNCHECKED) == BST_CHECKED;
}

AVGCCComboBox::~AVGCCComboBox() = default;

int32_t AVGCCComboBox::AddItem(const char* caption, const char* value, int32_t position)
{
    HWND item = GetItem();
    if (item == nullptr)
        return -1;
    // A null caption is inserted as an empty string rather than passed to the control.
    const LPARAM text = PointerToLParam(const_cast<char*>(caption != nullptr ? caption : ""));
    const int32_t index = int32_t(SendMessageA(item, CB_INSERTSTRING, WPARAM(position), text));
    ReleasePointerLParam(text);
    // A negative index means the insert failed, and then no value is recorded for it.
    if (index >= 0)
        m_values[index] = value != nullptr ? value : "";
    return index;
}

std::string AVGCCComboBox::GetItemValue(int32_t index) const
{
    auto it = m_values.find(index);
    // GetCurSel gives -1 when nothing is selected, so passing it here yields "".
    return it != m_values.end() ? it->second : std::string();
}

int32_t AVGCCComboBox::SetCurSel(int32_t index)
{
    return int32_t(SendToItem(CB_SETCURSEL, WPARAM(index), 0, -1));
}

int32_t AVGCCComboBox::GetCurSel() const
{
    return int32_t(SendToItem(CB_GETCURSEL, 0, 0, -1));
}

int32_t AVGCCComboBox::GetCount() const
{
    return int32_t(SendToItem(CB_GETCOUNT, 0, 0, 0));
}

AVGCCEditBox::~AVGCCEditBox() = default;

void AVGCCEditBox::SetText(const char* text)
{
    if (HWND item = GetItem())
        SetWindowTextA(item, text != nullptr ? text : "");
}

std::string AVGCCEditBox::GetText() const
{
    HWND item = GetItem();
    if (item == nullptr)
        return std::string();
    // The whole text, however long (a folder may be any path the system
    // takes).
    std::vector<char> buffer(size_t(GetWindowTextLengthA(item)) + 1);
    GetWindowTextA(item, buffer.data(), int(buffer.size()));
    return buffer.data();
}

AVGCCTrackBar::~AVGCCTrackBar() = default;

int32_t AVGCCTrackBar::SetRange(int32_t min, int32_t max, int32_t step)
{
    HWND item = GetItem();
    if (item == nullptr)
        return -1;
    // Both ends are cut to 16 bits by the WORD casts. The line size and the page size both get
    // step, and the result is the page-size message's return value.
    SendMessageA(item, TBM_SETRANGE, TRUE, LPARAM(MAKELONG(WORD(min), WORD(max))));
    SendMessageA(item, TBM_SETLINESIZE, 0, LPARAM(step));
    return int32_t(SendMessageA(item, TBM_SETPAGESIZE, 0, LPARAM(step)));
}

int32_t AVGCCTrackBar::SetPos(int32_t pos)
{
    return int32_t(SendToItem(TBM_SETPOS, TRUE, LPARAM(pos), -1));
}

int32_t AVGCCTrackBar::GetPos() const
{
    return int32_t(SendToItem(TBM_GETPOS, 0, 0, -1));
}

int32_t AVGCCTrackBar::SetTic(int32_t pos)
{
    return int32_t(SendToItem(TBM_SETTIC, 0, LPARAM(pos), -1));
}
