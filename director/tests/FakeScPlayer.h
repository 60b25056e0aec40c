// A scenario player for the director's tests: the real player (its request
// rules, trees and history) with its trees made in the test instead of by
// Init and Start, standing inside a run (so requests are called), script
// errors collected in memory, and a skip mode the test sets.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "scenario/VeskScenario.h"
#include "scenario/tests/ScenarioStateFixture.h"
#include "storage/VeskCDBNode.h"
#include "storage/VeskMemStream.h"

class FakeScPlayer final : public VeskScenario {
public:
    using A = VeskScenarioTestAccess;

    FakeScPlayer()
    {
        A::Root(*this) = ref_ptr<IGCDBNode>(new VeskCDBNode());
        Root()->GetOrCreateString("app/name")->Set("vesk-test");
        Root()->GetOrCreateLong("global_savedata/init")->Set(1);
        Root()->GetOrCreateLong("avg/auto_play/enable")->Set(1);
        Root()->GetOrCreateLong("avg/skip_to_menu/enable")->Set(1);
        A::Tables(*this) = ref_ptr<IGCDBNode>(new VeskCDBNode());
        InitLocalVariables();
        InitGlobalVariables();
        ResetPageState();
        m_errors = ref_ptr<VeskMemStream>(new VeskMemStream());
        SetErrorOutput(m_errors.Get(), false);
        A::Page(*this) = ref_ptr<IGCDBNode>(new VeskCDBNode());
        A::PrevPage(*this) = ref_ptr<IGCDBNode>(new VeskCDBNode());
        // Inside a run: pending requests are called.
        A::RunDepth(*this) = 1;
    }
    ~FakeScPlayer() override
    {
        SetErrorOutput(nullptr, true);
        A::Director(*this).Release();
    }

    // -1: the player's own rule; otherwise the mode answered every frame.
    int32_t GetSkipMode() override { return skipMode >= 0 ? skipMode : VeskScenario::GetSkipMode(); }
    int32_t skipMode = 0;
    // Set: a request counts as running whatever the player's own state.
    bool IsRequestRunning() override { return requestRunning || VeskScenario::IsRequestRunning(); }
    bool requestRunning = false;
    // Macros are recorded (label, then the nine arguments) and run the hook
    // instead of a script.
    HRESULT RunMacro(IGScDirector*, const char* label, const char* a1, const char* a2, const char* a3,
                     const char* a4, const char* a5, const char* a6, const char* a7, const char* a8,
                     const char* a9) override
    {
        macros.push_back({label, a1, a2, a3, a4, a5, a6, a7, a8, a9});
        if (onMacro)
            onMacro();
        return S_OK;
    }
    std::vector<std::vector<std::string>> macros;
    std::function<void()> onMacro;

    IGCDBNode* Root() { return GetRootNode(); }
    IGCDBNode* Tables() { return GetTableNode(); }
    IGCDBNode* Page() { return GetPageNode(); }
    // The page becomes the previous page; a new empty page follows.
    IGCDBNode* NextPage()
    {
        A::PrevPage(*this) = A::Page(*this);
        A::Page(*this) = ref_ptr<IGCDBNode>(new VeskCDBNode());
        return Page();
    }
    // No previous page (the first page of a run).
    void ForgetPreviousPage() { A::PrevPage(*this).Release(); }
    void SetRunDepth(int32_t depth) { A::RunDepth(*this) = depth; }

    // The script errors so far, then emptied.
    std::string TakeErrors()
    {
        std::string text(m_errors->GetSize(), '\0');
        m_errors->Seek(0);
        if (!text.empty())
            m_errors->Read(text.data(), static_cast<uint32_t>(text.size()));
        m_errors->Clear();
        return text;
    }

private:
    ref_ptr<VeskMemStream> m_errors;
};

// Handlers for the game's requests that record "name:param" and answer the
// given result.
inline std::shared_ptr<std::vector<std::string>> RecordRequests(IGScPlayer* player,
                                                                std::vector<std::string> names,
                                                                VESK_SC_SEQ_RESULT result = VESK_SC_SEQ_CONTINUE)
{
    auto log = std::make_shared<std::vector<std::string>>();
    for (const std::string& name : names)
        player->RegisterRequest(name.c_str(), MakeRequest([log, result](const char* n, const char* p, IGScPlayer*) {
                                    log->push_back(std::string(n) + ":" + (p ? p : ""));
                                    return result;
                                }).Get());
    return log;
}
