// The one global environment of the sprite tests: factories and the
// interface manager.
#include "sprite/tests/SpriteTestSupport.h"

namespace {
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new SpriteEnvironment);
} // namespace
