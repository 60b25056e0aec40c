// Page state of the scenario player: the page defaults, the step from one
// page to the next, the hand-over to the director, the ageing of continual
// effects, the scene shown before the first text page of a run, and the
// run states cleared when a run begins.
#include "scenario/VeskScenario.h"

#include "kernel/VeskResult.h"
#include "scenario/ScenarioTree.h"
#include "storage/IGCDBNode.h"
#include "storage/VeskCDBNode.h"

namespace {

ref_ptr<IGCDBNode> NewTree() { return ref_ptr<IGCDBNode>(new VeskCDBNode()); }

void DeleteIfPresent(IGCDBNode* tree, const char* path)
{
    if (tree->GetNode(path))
        tree->DeleteNode(path);
}

} // namespace

HRESULT VeskScenario::ResetPageState()
{
    m_page = NewTree();
    m_prevPage = NewTree();
    IGCDBNode* page = m_page.Get();
    page->GetOrCreateLong("plane/bg/no")->Set(0);
    IGCDBDataLongArray* pos = page->GetOrCreateLongArray("plane/bg/plane_info/pos");
    pos->Set(0, 0);
    pos->Set(0, 1);
    IGCDBDataLongArray* zoom = page->GetOrCreateLongArray("plane/bg/plane_info/zoom");
    zoom->Set(4096, 0);
    zoom->Set(4096, 1);
    page->GetOrCreateLong("plane/bg/plane_info/alpha")->Set(0);
    page->GetOrCreateLong("music/no")->Set(0);
    page->GetOrCreateLong("music/volume")->Set(0);
    m_pageTemplate = NewTree();
    m_pageTemplate->GetOrCreateLong("music_fade/fadeout_time")->Set(700);
    m_pageTemplate->GetOrCreateLong("music_fade/fadein_time")->Set(0);
    return S_OK;
}

HRESULT VeskScenario::AdvancePage()
{
    if (!m_page.IsValid())
        return VESK_E_FAIL;
    if (!m_prevPage.IsValid())
        m_prevPage = NewTree();
    IGCDBNode* page = m_page.Get();
    m_prevPage->CopyFrom(page);
    for (const char* path : {"info", "sequence", "effect/line", "text", "page_setting", "plane/cg"})
        DeleteIfPresent(page, path);
    page->GetOrCreateNode("plane/last_stand")->CopyFrom(page->GetOrCreateNode("plane/stand"));
    DeleteIfPresent(page, "plane/stand");
    DeleteIfPresent(page, "plane/overlap");
    if (m_pageTemplate.IsValid())
        page->GetOrCreateNode("page_setting")->CopyFrom(m_pageTemplate.Get());
    return S_OK;
}

HRESULT VeskScenario::PreparePage()
{
    AdvancePage();
    return BuildPage(m_page.Get(), m_page.Get());
}

VESK_SC_SEQ_RESULT VeskScenario::ShowCurrentPage()
{
    if (IGScDirector* director = m_director.Get())
        return director->ShowTextPage();
    return VESK_SC_SEQ_CONTINUE;
}

HRESULT VeskScenario::AgeContinualEffects()
{
    if (!m_page.IsValid())
        return S_OK;
    IGCDBNode* effects = m_page->GetOrCreateNode("effect/continual");
    CDBHandle h = effects->BeginNodes();
    while (IGCDBNode* effect = effects->NextNode(h)) {
        IGCDBDataLong* lifetime = effect->GetOrCreateLong("sys/lifetime");
        lifetime->Set(lifetime->Get() + 1);
    }
    effects->EndNodes(h);
    return S_OK;
}

HRESULT VeskScenario::ShowPageWithoutText()
{
    if (!m_firstPage)
        return S_OK;
    if (m_page.IsValid() && m_director.IsValid()) {
        ref_ptr<IGCDBNode> scene = NewTree();
        scene->CopyFrom(m_page.Get());
        // A run that begins at a waiting command shows its pictures alone;
        // a loaded save made at one brings its screen back as it was, with
        // the text window its page had (a choice is made over the window).
        const int32_t hide = m_pageFromSave ? TreeInt(m_page.Get(), "page_setting/window/hide") : 1;
        for (const char* path : {"text", "effect/line", "page_setting"})
            DeleteIfPresent(scene.Get(), path);
        scene->GetOrCreateLong("page_setting/window/hide")->Set(hide);
        if (m_pageFromSave)
            scene->GetOrCreateLong(kPageOfLoadedSave)->Set(1);
        // The window comes back with the plate of the speaker it showed last
        // (the newest history record), emptied as the end of that page left it.
        if (m_pageFromSave && !m_history.empty()) {
            for (const char* path : {"text/name", "text/true_name"})
                SetTreeString(scene.Get(), path, TreeString(m_history.front().Get(), path).c_str());
        }
        // The director reads the player's page tree: the scene stands in for
        // it while shown, and the page comes back however the wait ends (a
        // quit leaves by an exception).
        struct Restore {
            ref_ptr<IGCDBNode>& slot;
            ref_ptr<IGCDBNode> saved;
            ~Restore() { slot = saved; }
        } restore{m_page, m_page};
        m_page = scene;
        ref_ptr<IGScDirector> director = m_director;
        director->ShowTextPage();
    }
    AgeContinualEffects();
    m_firstPage = 0;
    m_pageFromSave = 0;
    return S_OK;
}

HRESULT VeskScenario::ResetRunStates()
{
    if (!m_root.IsValid())
        return S_OK;
    m_root->GetOrCreateLong("avg/auto_play/state")->Set(0);
    m_root->GetOrCreateLong("avg/skip_to_menu/state")->Set(0);
    m_root->GetOrCreateLong("avg/viewpoint/frametype")->Set(0);
    return S_OK;
}
