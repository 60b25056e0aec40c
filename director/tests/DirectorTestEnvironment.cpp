/*
 * Registers the director tests' one global environment with googletest at load time.
 */
#include "director/tests/DirectorTestEnvironment.h"

namespace {
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new DirectorEnvironment);
} // namespace
