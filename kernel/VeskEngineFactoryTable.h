// The engine factory table: the engine's classes registered with the
// interface manager in a fixed order at its start-up (RegisterEngineFactories,
// called by the manager's Init and by VeskInterfaceInitProc).
//
// The table is assembled from rows. The kernel's own rows are built in; each
// later library adds the rows of its classes with AddEngineFactoryRows, under
// the row numbers below, before the interface manager is created (the
// program's start-up calls each library's row function; a library's tests
// call it in their fixtures). The kernel never depends on those libraries.
// Registration runs in ascending row number, so the table keeps its order
// whoever adds a row and when; the scrambler registry is the last row. Rows
// added after the manager exists take effect at the next
// RegisterEngineFactories (rows already registered are left as they are).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "kernel/IGInterfaceMng.h"

// Row numbers of the table, in its order.
enum EngineFactoryRowNumber : uint32_t {
    kRowVeskBuffer = 10,
    kRowVeskWindow = 20,
    kRowVeskBgMng = 30,
    kRowVeskIfCash = 40,
    kRowVeskIfCash2 = 50,
    kRowVeskIfCash3 = 60,
    kRowVeskCounter = 70,
    kRowVeskRootJob = 80,
    kRowVeskMouse = 90,
    kRowVeskInput = 100,
    kRowVeskFont = 110,
    kRowVeskFontMaker = 120,
    kRowVeskImageEffector = 130,
    kRowVeskCDBNode = 140,
    kRowVeskArchive2 = 150,
    kRowVeskStreamMng = 160,
    kRowVeskAlphaMap = 170,
    kRowVeskDisplayDx9 = 180,
    kRowVeskDrawTarget2D = 190,
    kRowVeskSpriteBg = 200,
    kRowVeskSpriteBox = 210,
    kRowVeskSpriteEffector = 220,
    kRowVeskSceneFader = 225, // the display's scene fader
    kRowVeskPcmDecorder = 230,
    kRowVeskPcmDevice = 240,
    kRowVeskMusicMng = 250,
    kRowVeskSeMng = 260,
    kRowVeskBg = 270,
    kRowBuildAlphaTables = 275, // registers nothing: the pixel pipeline's tables
    kRowVeskPGXLoader = 280,
    kRowVeskPGXSaver = 290,
    kRowVeskBMPLoader = 300,
    kRowVeskJPEGLoader = 310,
    kRowVeskJPEGSaver = 320,
    kRowVeskPNGLoader = 330,
    kRowVeskJGXSaver = 340,
    kRowVeskSecureMng = 350, // through VeskFactorySigleton: one shared registry
    kRowVeskScenario = 360,
};

struct EngineFactoryRow {
    uint32_t row;            // EngineFactoryRowNumber
    const GUID* classId;     // null for a row that only runs its action
    IGFactory* (*makeFactory)(); // a new factory with count 0; null for an action row
    void (*action)();        // run at the row's turn instead of registering; else null
};

// Adds rows to the table. A row number that is present already is ignored,
// so a library may add its rows more than once.
void AddEngineFactoryRows(const EngineFactoryRow* rows, size_t count);

// The table as it stands, in registration order.
std::vector<EngineFactoryRow> GetEngineFactoryRows();

// Registers every row with GetInterfaceMng() in order; the first
// registration of a class GUID wins. Always 0.
HRESULT RegisterEngineFactories();

// A factory-maker for a row: a new VeskFactory<T> (count 0).
template <class Factory>
IGFactory* MakeEngineFactory()
{
    return new Factory();
}
