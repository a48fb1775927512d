// Speed Send fax entries written to the registry's list as the Settings
// utility leaves them, with their Control Form flags.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "controlcentre/services/recordset.h"

namespace testlists {

inline void addFaxEntry(DWORD index, const std::string& name, const std::string& number, bool from, bool to) {
    CRegRecordSet set;
    ASSERT_EQ(set.Open("Software\\Torvane\\K3820 All-In-One\\SpeedSendEntries"), 0);
    ASSERT_GE(set.AddNew(), 0);
    set.SetDWord("SpeedSendIndex", index);
    set.SetString("DisplayName", name);
    set.SetDWord("Type", 1);
    set.SetString("EmailAddress", "");
    set.SetString("FaxNumber", number);
    set.SetDWord("FaxNoEmail", 0);
    set.SetDWord("ControlFormTo", to);
    set.SetDWord("ControlFormFrom", from);
    set.ClearNewFlag();
}

}  // namespace testlists
