/*
 * Decides whether the running application may write into its save folder by keeping the folder's
 * lock, and logs the folder and lock fault when it cannot.
 */
#include "scenario/SaveFolderGuard.h"

#include "kernel/IGApp.h"
#include "kernel/VeskApp.h"
#include "kernel/VeskDiagnostics.h"
#include "kernel/VeskGlobals.h"
#include "storage/VeskUserFolder.h"

bool KeepSaveFolderLockForWrite()
{
    auto* app = dynamic_cast<VeskApp*>(GetCurrentApp());
    VeskSpecialFolder* folder = app != nullptr ? app->GetSpecialFolder() : nullptr;
    // Without an application or a special folder the write is allowed.
    if (folder == nullptr || folder->KeepSaveFolderLock())
        return true;
    WriteLog(SystemLog, "save: the save folder %s is held by another copy of the game now%s; nothing is written there",
             folder->GetFolder().c_str(),
             folder->GetSaveFolderLockFault().empty() ? "" : (" (" + folder->GetSaveFolderLockFault() + ")").c_str());
    return false;
}
