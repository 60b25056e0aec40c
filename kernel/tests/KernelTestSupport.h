// Small counted and plain objects for the kernel tests, and a fixture that
// runs each test inside its own interface manager.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/IGInterfaceMng.h"
#include "kernel/VeskObject.h"

// A counted object (count word) that writes what happens to it into a log.
struct Probe final : VeskCountWord<Probe, IUnknown> {
    explicit Probe(std::vector<std::string>* log = nullptr, std::string name = "probe")
        : log(log), name(std::move(name))
    {
    }
    ~Probe()
    {
        if (log != nullptr)
            log->push_back("destroy " + name);
    }
    uint32_t Release() override
    {
        ++releases;
        return VeskCountWord<Probe, IUnknown>::Release();
    }
    int32_t Count() const { return m_count; }

    std::vector<std::string>* log;
    std::string name;
    int releases = 0;
};

// A plain object that counts its destructions.
struct PlainProbe : VeskObject {
    explicit PlainProbe(int* destroyed) : destroyed(destroyed) {}
    ~PlainProbe() override { ++*destroyed; }
    int* destroyed;
};

// Each test runs inside an interface manager of its own, torn down at the end.
class WithInterfaceMng : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(CreateInterfaceMng(), S_OK); }
    void TearDown() override { ReleaseInterfaceMng(); }

    // Outlives the manager's teardown, so objects it destroys may log here.
    std::vector<std::string> log;
};
