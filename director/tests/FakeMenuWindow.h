// A choice-menu window for the director's tests before the game's own
// exists: "open" and "close" take effectMs each (alpha ramps), the reader
// "decides" a scripted number of frames after the menu has opened, and the
// decision is written as "result/id" into the menu node.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "director/VeskScMenuWindow.h"
#include "storage/IGCDBNode.h"

class FakeMenuWindow final : public VeskScMenuWindow {
public:
    HRESULT SetupItems(IGCDBNode* menu) override
    {
        m_menu = ref_ptr<IGCDBNode>(menu);
        ++setups;
        m_openFrames = 0;
        m_decided = false;
        return S_OK;
    }
    bool IsDecided() override { return m_decided; }

    void UpdateEffect(int32_t elapsed) override
    {
        const std::string effect = GetEffect();
        if (effect == "open") {
            effects.push_back("open");
            SetAlpha(uint8_t(elapsed >= effectMs ? 255 : 255 * elapsed / effectMs));
            if (elapsed >= effectMs)
                FinishEffect();
            return;
        }
        if (effect == "close") {
            effects.push_back("close");
            SetAlpha(uint8_t(elapsed >= effectMs ? 0 : 255 - 255 * elapsed / effectMs));
            if (elapsed >= effectMs)
                FinishEffect();
            return;
        }
        if (!effect.empty()) {
            FinishEffect();
            return;
        }
        // Idle and in the tree: the reader chooses after decideAfterFrames.
        if (m_menu.IsValid() && !m_decided && decideAfterFrames >= 0 && ++m_openFrames > decideAfterFrames) {
            m_decided = true;
            if (onDecide)
                onDecide();
            if (IGCDBDataLong* id = m_menu->GetOrCreateLong("result/id"))
                id->Set(decideId);
        }
    }

    int32_t effectMs = 100;
    // Idle frames in the tree before the decision; -1 never decides.
    int32_t decideAfterFrames = 2;
    int32_t decideId = 1;
    int32_t setups = 0;
    // Called in the frame of the decision.
    std::function<void()> onDecide;
    std::vector<std::string> effects;

private:
    int32_t m_openFrames = 0;
    bool m_decided = false;
};
