// The sound classes' rows of the engine factory table.
#include "kernel/VeskClassGuids.h"
#include "kernel/VeskEngineFactoryTable.h"
#include "kernel/VeskFactory.h"
#include "sound/VeskMusicMng.h"
#include "sound/VeskPcmDecorder.h"
#include "sound/VeskPcmDevice.h"
#include "sound/VeskSeMng.h"

// This gives the engine factory table four rows: decoder, device, music manager and effect
// manager. Each row pairs a row key and class id with a factory maker and a null last field.
void AddSoundFactoryRows()
{
    // Static storage keeps the array alive after the function returns.
    static const EngineFactoryRow rows[] = {
        {kRowVeskPcmDecorder, &CLSID_VeskPcmDecorder, &MakeEngineFactory<VeskFactory<VeskPcmDecorder>>, nullptr},
        {kRowVeskPcmDevice, &CLSID_VeskPcmDevice, &MakeEngineFactory<VeskFactory<VeskPcmDevice>>, nullptr},
        {kRowVeskMusicMng, &CLSID_VeskMusicMng, &MakeEngineFactory<VeskFactory<VeskMusicMng>>, nullptr},
        {kRowVeskSeMng, &CLSID_VeskSeMng, &MakeEngineFactory<VeskFactory<VeskSeMng>>, nullptr},
    };
    // The count comes from the array's size, here 4.
    AddEngineFactoryRows(rows, sizeof rows / sizeof rows[0]);
}
