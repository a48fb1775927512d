// A Speed Send fax entry written to the registry's list as the Settings
// utility leaves it, with its Control Form flags: the tests and the gallery
// set up the machines whose faxes they send with it (the programs' service
// library, which holds the record set, is linked into both).
#pragma once

#include <string>

#include "controlcentre/services/recordset.h"

// False when the list cannot be opened or the record not added.
inline bool writeFaxEntry(DWORD index, const std::string& name, const std::string& number, bool from, bool to) {
    CRegRecordSet set;
    if (set.Open("Software\\Torvane\\K3820 All-In-One\\SpeedSendEntries") != 0 || set.AddNew() < 0) return false;
    set.SetDWord("SpeedSendIndex", index);
    set.SetString("DisplayName", name);
    set.SetDWord("Type", 1);
    set.SetString("EmailAddress", "");
    set.SetString("FaxNumber", number);
    set.SetDWord("FaxNoEmail", 0);
    set.SetDWord("ControlFormTo", to);
    set.SetDWord("ControlFormFrom", from);
    set.ClearNewFlag();
    return true;
}
