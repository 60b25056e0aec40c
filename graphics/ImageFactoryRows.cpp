// Rows of the image front end and the codecs.
#include "graphics/ImageFactoryRows.h"

#include "graphics/VeskAlphaMap.h"
#include "graphics/VeskBMPLoader.h"
#include "graphics/VeskBgMng.h"
#include "graphics/VeskJGXSaver.h"
#include "graphics/VeskJPEGLoader.h"
#include "graphics/VeskPGXLoader.h"
#include "graphics/VeskPGXSaver.h"
#include "graphics/VeskPNGLoader.h"
#include "kernel/VeskEngineFactoryTable.h"
#include "kernel/VeskFactory.h"

// Registers nine rows, each pairing a row id with a class GUID and the maker of a VeskFactory for
// that class; the fourth field is null in every row.
void AddImageFactoryRows()
{
    // The table is static, so it is built once and its storage stays valid for the whole program
    // after this function returns.
    static const EngineFactoryRow rows[] = {
        {kRowVeskBgMng, &CLSID_VeskBgMng, &MakeEngineFactory<VeskFactory<VeskBgMng>>, nullptr},
        {kRowVeskAlphaMap, &CLSID_VeskAlphaMap, &MakeEngineFactory<VeskFactory<VeskAlphaMap>>, nullptr},
        {kRowVeskPGXLoader, &CLSID_VeskPGXLoader, &MakeEngineFactory<VeskFactory<VeskPGXLoader>>, nullptr},
        {kRowVeskPGXSaver, &CLSID_VeskPGXSaver, &MakeEngineFactory<VeskFactory<VeskPGXSaver>>, nullptr},
        {kRowVeskBMPLoader, &CLSID_VeskBMPLoader, &MakeEngineFactory<VeskFactory<VeskBMPLoader>>, nullptr},
        {kRowVeskJPEGLoader, &CLSID_VeskJPEGLoader, &MakeEngineFactory<VeskFactory<VeskJPEGLoader>>, nullptr},
        {kRowVeskJPEGSaver, &CLSID_VeskJPEGSaver, &MakeEngineFactory<VeskFactory<VeskJPEGSaver>>, nullptr},
        {kRowVeskPNGLoader, &CLSID_VeskPNGLoader, &MakeEngineFactory<VeskFactory<VeskPNGLoader>>, nullptr},
        {kRowVeskJGXSaver, &CLSID_VeskJGXSaver, &MakeEngineFactory<VeskFactory<VeskJGXSaver>>, nullptr},
    };
    // The count is worked out from the array itself (nine rows here), so adding or removing a row
    // needs no other change.
    AddEngineFactoryRows(rows, sizeof rows / sizeof rows[0]);
}
