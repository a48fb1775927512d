// The Control Form's layout: its records in file order and by type, and,
// for every form ever printed, the Fax To and Fax From lists and the
// settings snapshot that form showed, under the form ID printed in its bars.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "controlcentre/services/formlists.h"
#include "controlcentre/services/formrecord.h"
#include "controlcentre/services/settingsrecords.h"

class FormArchive;

// The labels of the layout's records, one line (carriage return and line
// feed) per labelled record, in the user's language: the layout file's
// path, a hyphen and the language id in four hexadecimal digits.
class LabelsFile {
public:
    static std::string NameFor(const std::string& layoutPath, unsigned languageId);
    // Storing: collects the lines and writes them at Write.
    void Add(const std::string& label);
    bool Write(const std::string& path) const;
    // Loading: the file for the full language id, its primary language,
    // then 1033; with none of them every label reads "Missing!".
    void Read(const std::string& layoutPath, unsigned languageId);
    std::string Next();

private:
    std::vector<std::string> lines_;
    size_t next_ = 0;
    bool found_ = false;
};

class CFormLayout {
public:
    CFormLayout() = default;
    CFormLayout(const CFormLayout&) = delete;
    CFormLayout& operator=(const CFormLayout&) = delete;

    // Loads or stores the layout file's format; the labels file beside
    // `layoutPath` is read or written with it. A store of a changed layout
    // writes the next form ID for the latest lists and snapshot; the layout
    // itself moves to that ID at Stored, once the file is in place.
    void Serialize(FormArchive& archive, const std::string& layoutPath);
    void Stored();
    void Clear();
    // Exchanges the whole content with another layout.
    void Swap(CFormLayout& other);

    // The records.
    CFormRecord* AddRecord(int type, const tvn::FormRect& rect, const std::string& label, int value);
    const std::vector<std::unique_ptr<CFormRecord>>& Records() const { return records_; }
    const std::vector<CFormRecord*>& RecordsOf(int type) const;
    CFormRecord* First();
    CFormRecord* Next();
    // The next marked record of that type after `after` (the first when none).
    CFormRecord* FindMarked(int type, const CFormRecord* after = nullptr) const;

    // Draws every record, from the last in file order to the first.
    void Draw(HDC dc, int dpi);
    // The device's settings into the print copies (registry copies when the
    // device does not answer), and Scan To entry 1's file type.
    void ReadDeviceSettings();
    // The Speed Send entries 1 to 70 chosen for the form's lists.
    void BuildFaxLists(FormFaxList& from, FormFaxList& to) const;

    // What a form showed, by its form ID (-1: the latest).
    FormSettings GetSnapshot(int formId) const;
    void AddSnapshot(const FormSettings& snapshot);
    int GetToList(FormFaxList& list, int formId) const;    // 0, or 2 without such a list
    int GetFromList(FormFaxList& list, int formId) const;  // 0, or 2 without such a list
    void AddToList(const FormFaxList& list);
    void AddFromList(const FormFaxList& list);

    int LastFormId() const { return lastFormId_; }
    int ScannedFormId() const { return scannedFormId_; }
    void SetScannedFormId(int id) { scannedFormId_ = id; }
    bool Changed() const { return changed_; }
    size_t ToListCount() const { return toLists_.size(); }
    size_t FromListCount() const { return fromLists_.size(); }
    size_t SnapshotCount() const { return snapshots_.size(); }

    struct FormIdEntry {
        int32_t fromList = 0;
        int32_t toList = 0;
        int32_t snapshot = 0;
    };
    const std::map<int, FormIdEntry>& FormIds() const { return formIds_; }

    // The device's settings copied when a form is printed.
    tvn::FaxSettings printFax;
    tvn::ScanSettings printScan;
    tvn::CopySettings printCopy;
    int printScanToFileType = 0;

private:
    void storeLists(FormArchive& archive, const std::vector<FormFaxList>& lists, int type);
    void loadLists(FormArchive& archive, std::vector<FormFaxList>& lists);
    FormIdEntry latestEntry() const;  // the latest lists and snapshot
    int getList(const std::vector<FormFaxList>& lists, int32_t FormIdEntry::*which, FormFaxList& out,
                int formId) const;

    std::vector<std::unique_ptr<CFormRecord>> records_;
    size_t walk_ = 0;
    std::array<std::vector<CFormRecord*>, tvn::kFormRecordTypes> byType_;
    int lastFormId_ = 0;
    int scannedFormId_ = 0;
    int32_t reserved_ = 0;
    std::vector<FormFaxList> toLists_;    // id = index + 1
    std::vector<FormFaxList> fromLists_;  // id = index + 1
    std::vector<FormSettings> snapshots_; // id = index + 1
    std::map<int, FormIdEntry> formIds_;
    bool changed_ = false;
};
