#include "game/ModalWindow.h"

#include "kernel/IGApp.h"
#include "kernel/VeskIfSingleton.h"
#include "kernel/VeskInstanceGuids.h"

VeskRootJob* ModalWindowRoot()
{
    VeskRootJob* root = VeskIfSingleton<VeskRootJob>::Get(INSTID_RootJob);
    if (root == nullptr || GetCurrentApp() == nullptr)
        return nullptr;
    return root;
}
