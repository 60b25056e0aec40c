// The sound tests' one environment: the engine's classes registered with a
// fresh interface manager, error boxes off.
#include <gtest/gtest.h>

#include "sound/tests/SoundFixtures.h"

namespace {
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new sound_test::SoundEnvironment);
} // namespace
