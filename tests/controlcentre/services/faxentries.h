// Speed Send fax entries written to the registry's list as the Settings
// utility leaves them, with their Control Form flags.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "tools/machineroot/speedsendentry.h"

namespace testlists {

inline void addFaxEntry(DWORD index, const std::string& name, const std::string& number, bool from, bool to) {
    ASSERT_TRUE(writeFaxEntry(index, name, number, from, to));
}

}  // namespace testlists
