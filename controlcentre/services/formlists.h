// What a printed Control Form showed besides its design: the Fax To and
// Fax From entries (speed number and name) and the default settings.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class FormArchive;

class CFormFaxEntry {
public:
    CFormFaxEntry() = default;
    CFormFaxEntry(int32_t number, std::string name) : speedNumber(number), name(std::move(name)) {}
    // The speed number, then the name's characters and a line feed.
    void Serialize(FormArchive& archive);
    // Equal numbers and names equal without case.
    bool operator==(const CFormFaxEntry& other) const;

    int32_t speedNumber = -1;  // -1 when new
    std::string name;
};

using FormFaxList = std::vector<CFormFaxEntry>;

struct FormSettings {
    int32_t fileType = 1;  // scan file type
    int32_t contrast = 2;  // contrast index
    int32_t faxResolution = 0;
    int32_t scanMode = 0;
    int32_t scale = 0;  // scale index
    int32_t collate = 0;
    // Contrast, fax resolution, scan mode, scale and file type as 16-bit
    // values, then collate as 32-bit.
    void Serialize(FormArchive& archive);
    bool operator==(const FormSettings& other) const = default;
};
