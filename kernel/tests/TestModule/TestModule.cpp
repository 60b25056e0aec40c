// A plug-in module for the module-loading tests. It carries its own copy of
// the kernel, adds one factory row for a class of its own and exports the
// kernel's VeskInterfaceInitProc, which registers that row with the host.
#include "kernel/VeskEngineFactoryTable.h"
#include "kernel/VeskFactory.h"
#include "kernel/tests/TestModule/TestModuleGuids.h"

namespace {

struct ModuleObject final : VeskCountWord<ModuleObject, IUnknown> {
};

const EngineFactoryRow kModuleRows[] = {
    {kTestModuleRow, &CLSID_TestModuleObject, &MakeEngineFactory<VeskFactory<ModuleObject>>, nullptr},
};

struct AddRows {
    AddRows() { AddEngineFactoryRows(kModuleRows, 1); }
} g_addRows;

} // namespace

// Keeps the export in the module: it lives in the kernel library, which is
// linked in only as far as something refers to it.
extern "C" __attribute__((visibility("default"))) void* TestModuleInitProcAddress()
{
    return reinterpret_cast<void*>(&VeskInterfaceInitProc);
}
