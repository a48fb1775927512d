/*
 * Reads and writes the fax list entries and the default settings through a FormArchive, each
 * Serialize choosing its direction by IsStoring, and compares entries by number plus a name
 * matched without ASCII case.
 */
#include "controlcentre/services/formlists.h"

#include "controlcentre/services/formarchive.h"

namespace {
// The length limit passed to GetLine when a stored name is read back.
constexpr size_t kLongestName = 4096;

// Only A to Z are folded to lower case, and every other byte must match exactly: "Smith" equals
// "SMITH", and names of different lengths fail at once.
bool sameWithoutCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}
}  // namespace

void CFormFaxEntry::Serialize(FormArchive& ar) {
    if (ar.IsStoring()) {
        ar.PutLong(speedNumber);
        // The line feed ends the name in the file, so a name cannot hold one.
        std::string clean = name;
        for (char& c : clean)
            if (c == '\n') c = ' ';
        ar.PutBytes(clean.data(), clean.size());
        ar.PutBytes("\n", 1);
        return;
    }
    speedNumber = ar.GetLong();
    // Reading stops at the line feed written by the storing branch, so a name that held a line
    // feed comes back with a space in its place.
    name = ar.GetLine(kLongestName);
}

bool CFormFaxEntry::operator==(const CFormFaxEntry& other) const {
    return speedNumber == other.speedNumber && sameWithoutCase(name, other.name);
}

void FormSettings::Serialize(FormArchive& ar) {
    if (ar.IsStoring()) {
        ar.PutWord(uint16_t(contrast));
        ar.PutWord(uint16_t(faxResolution));
        ar.PutWord(uint16_t(scanMode));
        ar.PutWord(uint16_t(scale));
        ar.PutWord(uint16_t(fileType));
        ar.PutLong(collate);
        return;
    }
    // The read order must mirror the write order above, contrast first, which is not the order the
    // fields are declared in the header.
    contrast = ar.GetWord();
    faxResolution = ar.GetWord();
    scanMode = ar.GetWord();
    scale = ar.GetWord();
    fileType = ar.GetWord();
    collate = ar.GetLong();
}
