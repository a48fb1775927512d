// The registry faults the control centre's start-up is tried on, with the
// words its box tells each by and the words of its debug line.
#pragma once

#include <gtest/gtest.h>

#include <string>

struct RegistryFault {
    const char* what;
    bool junk;  // a file that is no registry; else a read-only one
    const char* told;
    const char* logged;
};

inline const RegistryFault kRegistryFaults[] = {
    {"ReadOnly", false, "settings cannot be saved, because the system registry cannot be written",
     "is read-only: settings are read but cannot be saved"},
    {"Junk", true, "settings cannot be read, because the system registry is damaged",
     "is damaged and cannot be read: settings are not available"},
};

inline std::string registryFaultName(const ::testing::TestParamInfo<RegistryFault>& i) { return i.param.what; }
