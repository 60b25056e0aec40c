// The game tests run in the director tests' environment: every factory the
// game stands on and the interface manager.
#include "director/tests/DirectorTestEnvironment.h"

namespace {
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new DirectorEnvironment);
} // namespace
