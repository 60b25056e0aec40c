// The settings reader's size bound (SetPrivateProfileSizeLimit) set for the
// length of one test, and set back afterwards; for the tests of the
// settings reader and of the settings above it.
#pragma once

#include <cstdint>

#include "platform/Profile.h"

class ProfileSizeLimit
{
public:
    explicit ProfileSizeLimit(uint64_t bytes) : old_(PrivateProfileSizeLimit()) { SetPrivateProfileSizeLimit(bytes); }
    ~ProfileSizeLimit() { SetPrivateProfileSizeLimit(old_); }
    ProfileSizeLimit(const ProfileSizeLimit&) = delete;
    ProfileSizeLimit& operator=(const ProfileSizeLimit&) = delete;

private:
    uint64_t old_;
};
