// One interface manager for the whole scenario test program, with the
// engine's factory rows of the libraries the scenario code reaches.
#include <gtest/gtest.h>

#include "kernel/IGInterfaceMng.h"
#include "kernel/VeskGlobals.h"
#include "secure/VeskSecureFactoryRows.h"
#include "storage/VeskArchive2.h"

namespace {

class ScenarioEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    AddSecureFactoryRows();
    AddStorageFactoryRows();
    CreateInterfaceMng();
  }
  void TearDown() override { ReleaseInterfaceMng(); }
};

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new ScenarioEnvironment);

}  // namespace
