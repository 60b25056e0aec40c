// The scrambler registry's row of the engine factory table.
#include "secure/VeskSecureFactoryRows.h"

#include "kernel/VeskClassGuids.h"
#include "kernel/VeskEngineFactoryTable.h"
#include "kernel/VeskFactory.h"
#include "secure/VeskSecureMng.h"

void AddSecureFactoryRows()
{
    static const EngineFactoryRow rows[] = {
        {kRowVeskSecureMng, &CLSID_VeskSecureMng, &MakeEngineFactory<VeskFactorySigleton<VeskSecureMng>>, nullptr},
    };
    AddEngineFactoryRows(rows, sizeof rows / sizeof rows[0]);
}
