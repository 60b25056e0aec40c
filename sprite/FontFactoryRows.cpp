// The factory rows of the font classes.
#include "kernel/VeskClassGuids.h"
#include "kernel/VeskEngineFactoryTable.h"
#include "kernel/VeskFactory.h"
#include "sprite/VeskFont.h"

void AddFontFactoryRows()
{
    static const EngineFactoryRow rows[] = {
        {kRowVeskFont, &CLSID_VeskFont, &MakeEngineFactory<VeskFactory<VeskFont>>, nullptr},
    };
    AddEngineFactoryRows(rows, sizeof rows / sizeof rows[0]);
}
