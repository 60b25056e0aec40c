// The scrambler registry's row of the engine factory table.
#pragma once

// Adds the row that registers VeskFactorySigleton<VeskSecureMng> under
// CLSID_VeskSecureMng, the table's last row. Call it before the interface
// manager is created (the program's start-up, or a test's fixture); calling
// it again does nothing.
void AddSecureFactoryRows();
