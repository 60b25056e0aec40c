// The engine factory table: the kernel's rows and the rows other libraries
// add, registered in row order.
#include "kernel/VeskEngineFactoryTable.h"

#include <algorithm>

#include "kernel/VeskBuffer.h"
#include "kernel/VeskClassGuids.h"
#include "kernel/VeskFactory.h"
#include "kernel/VeskCounter.h"
#include "kernel/VeskIfCash.h"
#include "kernel/VeskInput.h"
#include "kernel/VeskMouse.h"
#include "kernel/VeskRootJob.h"
#include "kernel/VeskWindow.h"

namespace {

// The kernel's own rows.
const EngineFactoryRow kKernelRows[] = {
    {kRowVeskBuffer, &CLSID_VeskBuffer, &MakeEngineFactory<VeskFactory<VeskBuffer>>, nullptr},
    {kRowVeskWindow, &CLSID_VeskWindow, &MakeEngineFactory<VeskFactory<VeskWindow>>, nullptr},
    {kRowVeskIfCash, &CLSID_VeskIfCash, &MakeEngineFactory<VeskFactory<VeskIfCash>>, nullptr},
    {kRowVeskIfCash2, &CLSID_VeskIfCash2, &MakeEngineFactory<VeskFactory<VeskIfCash2>>, nullptr},
    {kRowVeskIfCash3, &CLSID_VeskIfCash3, &MakeEngineFactory<VeskFactory<VeskIfCash3>>, nullptr},
    {kRowVeskCounter, &CLSID_VeskCounter, &MakeEngineFactory<VeskFactory<VeskCounter>>, nullptr},
    {kRowVeskRootJob, &CLSID_VeskRootJob, &MakeEngineFactory<VeskFactory<VeskRootJob>>, nullptr},
    {kRowVeskMouse, &CLSID_VeskMouse, &MakeEngineFactory<VeskFactory<VeskMouse>>, nullptr},
    {kRowVeskInput, &CLSID_VeskInput, &MakeEngineFactory<VeskFactory<VeskInput>>, nullptr},
};

std::vector<EngineFactoryRow>& Rows()
{
    static std::vector<EngineFactoryRow> rows = [] {
        std::vector<EngineFactoryRow> initial(std::begin(kKernelRows), std::end(kKernelRows));
        return initial;
    }();
    return rows;
}

} // namespace

void AddEngineFactoryRows(const EngineFactoryRow* rows, size_t count)
{
    auto& table = Rows();
    for (size_t i = 0; i < count; ++i) {
        const EngineFactoryRow& row = rows[i];
        auto at = std::lower_bound(table.begin(), table.end(), row.row,
                                   [](const EngineFactoryRow& r, uint32_t n) { return r.row < n; });
        if (at != table.end() && at->row == row.row)
            continue;
        table.insert(at, row);
    }
}

std::vector<EngineFactoryRow> GetEngineFactoryRows()
{
    // Kept in row order: the kernel's rows are listed in order and every
    // added row is inserted at its place.
    return Rows();
}

HRESULT RegisterEngineFactories()
{
    IGInterfaceMng* mng = GetInterfaceMng();
    if (mng == nullptr)
        return S_OK;
    for (const EngineFactoryRow& row : GetEngineFactoryRows()) {
        if (row.action != nullptr)
            row.action();
        if (row.classId == nullptr || row.makeFactory == nullptr)
            continue;
        // Held here while it is offered: a refused factory (its class GUID is
        // filed already) is destroyed again instead of being lost.
        ref_ptr<IGFactory> factory(row.makeFactory());
        mng->RegisterFactory(*row.classId, factory.Get());
    }
    return S_OK;
}
