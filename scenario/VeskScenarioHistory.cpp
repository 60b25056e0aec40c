// History records of the scenario player: the backlog of shown pages,
// newest at the front, and the tree the history screen reads. Records are
// shared with the save snapshot until the history drops them, so a record
// is never changed in place: a merge puts a new tree at the front.
#include "scenario/VeskScenario.h"

#include "scenario/ScenarioTree.h"

#include <string>
#include <vector>

#include "kernel/VeskResult.h"
#include "platform/Debug.h"
#include "storage/IGCDBNode.h"
#include "storage/VeskCDBNode.h"
#include "storage/VeskMemStream.h"

namespace {

ref_ptr<IGCDBNode> CopyOf(IGCDBNode* source)
{
    ref_ptr<IGCDBNode> copy(new VeskCDBNode());
    if (source)
        copy->CopyFrom(source);
    return copy;
}

} // namespace

HRESULT VeskScenario::SetHistoryLimit(int32_t limit, int32_t savedLimit)
{
    // A negative limit would never end the trimming: it counts as none.
    m_historyLimit = limit < 0 ? 0 : limit;
    m_snapshot.historyLimit = savedLimit < 0 ? 0 : savedLimit;
    return ClearHistory();
}

HRESULT VeskScenario::ClearHistory()
{
    m_history.clear();
    m_snapshot.history.clear();
    m_historyMerge = 0;
    return S_OK;
}

HRESULT VeskScenario::AddHistory(IGCDBNode* page, bool pageEnds)
{
    if (!m_history.empty() && m_historyMerge) {
        const std::string joined = TreeString(m_history.front().Get(), "text/text") + TreeString(page, "text/text");
        ref_ptr<IGCDBNode> merged = CopyOf(page);
        merged->GetOrCreateString("text/text")->Set(joined.c_str());
        m_history.front() = merged;
    } else {
        m_history.push_front(CopyOf(page));
    }
    m_historyMerge = pageEnds ? 0 : 1;
    if (m_historyLimit > 0) {
        while (m_history.size() > static_cast<size_t>(m_historyLimit))
            m_history.pop_back();
    }
    return S_OK;
}

int32_t VeskScenario::GetHistoryCount() { return static_cast<int32_t>(m_history.size()); }

IGCDBNode* VeskScenario::GetHistoryAt(int32_t index)
{
    if (index < 0 || static_cast<size_t>(index) >= m_history.size())
        return nullptr;
    return m_history[static_cast<size_t>(index)].Get();
}

HRESULT VeskScenario::BuildHistoryNode()
{
    ref_ptr<IGCDBNode> tree(new VeskCDBNode());
    const int32_t count = GetHistoryCount();
    tree->GetOrCreateLong("info/max")->Set(count);
    tree->GetOrCreateLong("info/num")->Set(count);
    for (int32_t i = 0; i < count; ++i) {
        const std::string path = "history/" + std::to_string(i);
        tree->GetOrCreateNode(path.c_str())->CopyFrom(GetHistoryAt(i));
    }
    ref_ptr<VeskMemStream> text(new VeskMemStream());
    tree->Dump(text.Get(), 0);
    std::vector<char> dump(size_t(text->GetSize()) + 1, '\0');
    text->Seek(0);
    text->Read(dump.data(), text->GetSize());
    OutputDebugStringA(dump.data());
    if (ref_ptr<IGScDirector> director = m_director; director.IsValid())
        director->OpenHistory(tree.Get(), 0);
    return S_OK;
}
