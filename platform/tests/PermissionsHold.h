// For the tests of a file its owner may not read: the superuser opens any
// file whatever its permissions, so that such a case would see nothing
// where the tests run as root. While a PermissionsHold lives, the
// permissions hold for the thread that made it as for any owner: the
// capabilities that pass over them are taken out of its effective set
// (they stay permitted) and given back at the end. Opens heed this;
// access() does not (it answers for the superuser with every capability
// permitted). An account without those capabilities loses nothing.
#pragma once

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

class PermissionsHold
{
public:
    PermissionsHold()
    {
        if (syscall(SYS_capget, &header_, kept_) != 0)
            return;
        __user_cap_data_struct lowered[2] = {kept_[0], kept_[1]};
        for (const int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH})
            lowered[capability / 32].effective &= ~(1u << (capability % 32));
        lowered_ = syscall(SYS_capset, &header_, lowered) == 0;
    }
    ~PermissionsHold()
    {
        if (lowered_)
            syscall(SYS_capset, &header_, kept_);
    }
    PermissionsHold(const PermissionsHold&) = delete;
    PermissionsHold& operator=(const PermissionsHold&) = delete;

private:
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct kept_[2]{};
    bool lowered_ = false;
};
