// VeskScMenuWindow: the operations through which the scenario director runs
// a choice menu. The game's choice menu implements them; the director's menu
// loop calls them.
#pragma once

#include "director/VeskScWindow.h"
#include "kernel/ref_ptr.h"

struct IGCDBNode;

class VeskScMenuWindow : public VeskScWindow {
public:
    // Builds the items of a choice menu from its node.
    virtual HRESULT SetupItems(IGCDBNode* menu) = 0;
    // True once the reader has chosen an item.
    virtual bool IsDecided() = 0;

protected:
    // The menu being shown; the derived window fills it in SetupItems.
    ref_ptr<IGCDBNode> m_menu;
};
