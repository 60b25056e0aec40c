/*
 * Keeps a process-wide map from page key to the live page. Each constructor enters itself and
 * replaces any earlier page of that key. The destructor erases the entry only while it still
 * points at this page, so the later page stays findable.
 */
#include "screens/AVGConfigPropPage.h"

namespace {

std::map<int32_t, AVGConfigPropPage*>& Registry()
{
    // A function-local static is built on first use, so it exists before any page registers.
    static std::map<int32_t, AVGConfigPropPage*> pages;
    return pages;
}

} // namespace

AVGConfigPropPage::AVGConfigPropPage(int32_t key) : m_key(key)
{
    Registry()[key] = this;
}

AVGConfigPropPage::~AVGConfigPropPage()
{
    auto it = Registry().find(m_key);
    // A later page of the same key took the entry over: it stays.
    if (it != Registry().end() && it->second == this)
        Registry().erase(it);
}

AVGConfigPropPage* AVGConfigPropPage::FindPage(int32_t key)
{
    auto it = Registry().find(key);
    return it != Registry().end() ? it->second : nullptr;
}

void AVGConfigPropPage::AddControl(AVGCCBase* control)
{
    if (control == nullptr)
        return;
    ref_ptr<AVGCCBase> held(control);
    m_controls.emplace(control->GetId(), held);
}

AVGCCBase* AVGConfigPropPage::FindControl(int32_t id) const
{
    auto it = m_controls.find(id);
    return it != m_controls.end() ? it->second.Get() : nullptr;
}
