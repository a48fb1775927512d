/*
 * Loads and stores the Control Form layout file through FormArchive, together with the labels file
 * in the user's language beside it. It also keeps the versioned Fax To and Fax From lists and
 * settings snapshots, mapped by form ID. Records are owned by records_ and indexed by type in
 * byType_. The Add calls append a version only when it differs from the last one, and they set
 * changed_. A store writes the pending next form ID, and Stored then commits it to the layout. A
 * load empties the layout, rebuilds it, and throws FormArchiveError on data that runs short.
 */
#include "controlcentre/services/formlayout.h"

#include <cstdio>
#include <vector>

#include "controlcentre/services/formarchive.h"
#include "controlcentre/services/language.h"
#include "controlcentre/services/wholefile.h"
#include "platform/base/handles.h"
#include "platform/files/fileapi.h"

namespace {

constexpr int32_t kFormatVersion = 301;
// These minimum item sizes let GetCount refuse counts the remaining bytes could not hold.
constexpr size_t kRecordBytes = 96;    // the fixed fields of one record
constexpr size_t kEntryBytes = 5;      // a speed number and at least the line feed
constexpr size_t kSnapshotBytes = 14;  // five 16-bit values and one 32-bit value
constexpr size_t kFormIdBytes = 12;    // three 32-bit ids
// A labels file larger than 1 MiB counts as not found, so the next language is tried.
constexpr size_t kLongestLabelsFile = 1 << 20;

// Returns false when the file cannot be opened, its size is unknown or above `most`, or fewer
// bytes are read than expected. An empty file succeeds with `out` empty.
bool readFile(const std::string& path, std::vector<uint8_t>& out, size_t most) {
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, 0);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD size = GetFileSize(h, nullptr);
    bool ok = size != INVALID_FILE_SIZE && size <= most;
    if (ok) {
        out.assign(size, 0);
        DWORD done = 0;
        ok = size == 0 || (ReadFile(h, out.data(), size, &done, nullptr) && done == size);
    }
    CloseHandle(h);
    return ok;
}

// Labels are stored one per line, so a line break inside a label would shift every later label by
// a line.
std::string noLineBreaks(std::string s) {
    for (char& c : s)
        if (c == '\r' || c == '\n') c = ' ';
    return s;
}

}  // namespace

// --- labels file -------------------------------------------------------------

std::string LabelsFile::NameFor(const std::string& layoutPath, unsigned languageId) {
    char tail[16];
    // The language id is formatted as four lowercase hexadecimal digits: "form.lay" with 1033
    // (0x409) gives "form.lay-0409".
    std::snprintf(tail, sizeof tail, "-%04lx", static_cast<unsigned long>(languageId));
    return layoutPath + tail;
}

void LabelsFile::Add(const std::string& label) { lines_.push_back(noLineBreaks(label)); }

bool LabelsFile::Write(const std::string& path) const {
    std::string text;
    // Every line, the last included, ends in a carriage return and line feed.
    for (const std::string& l : lines_) text += l + "\r\n";
    return tvn::writeWholeFile(path, std::vector<uint8_t>(text.begin(), text.end()), text.size());
}

void LabelsFile::Read(const std::string& layoutPath, unsigned languageId) {
    lines_.clear();
    next_ = 0;
    found_ = false;
    std::vector<uint8_t> bytes;
    // For example, 0x0807 tries -0807, then -0007 (0x0807 & 0x3FF), then -0409. The first file
    // that reads wins.
    for (unsigned id : {languageId, languageId & 0x3FFu, 1033u}) {
        if (readFile(NameFor(layoutPath, id), bytes, kLongestLabelsFile)) {
            found_ = true;
            break;
        }
    }
    if (!found_) return;
    std::string line;
    for (uint8_t c : bytes) {
        if (c == '\n') {
            // A trailing carriage return is dropped from each line. A last line without a line
            // feed is still kept, but an empty piece after the final line feed is not.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines_.push_back(line);
            line.clear();
        } else {
            line.push_back(char(c));
        }
    }
    if (!line.empty()) lines_.push_back(line);
}

std::string LabelsFile::Next() {
    // A labels file with fewer lines than labelled records reads like a missing one.
    if (!found_ || next_ >= lines_.size()) return "Missing!";
    return lines_[next_++];
}

// --- layout --------------------------------------------------------------------

void CFormLayout::Clear() {
    records_.clear();
    for (auto& list : byType_) list.clear();
    walk_ = 0;
    lastFormId_ = 0;
    scannedFormId_ = 0;
    reserved_ = 0;
    toLists_.clear();
    fromLists_.clear();
    snapshots_.clear();
    formIds_.clear();
    changed_ = false;
}

// After the exchange, each record's back-pointer is re-aimed at the layout that now owns it.
void CFormLayout::Swap(CFormLayout& other) {
    std::swap(records_, other.records_);
    std::swap(walk_, other.walk_);
    std::swap(byType_, other.byType_);
    std::swap(lastFormId_, other.lastFormId_);
    std::swap(scannedFormId_, other.scannedFormId_);
    std::swap(reserved_, other.reserved_);
    std::swap(toLists_, other.toLists_);
    std::swap(fromLists_, other.fromLists_);
    std::swap(snapshots_, other.snapshots_);
    std::swap(formIds_, other.formIds_);
    std::swap(changed_, other.changed_);
    std::swap(printFax, other.printFax);
    std::swap(printScan, other.printScan);
    std::swap(printCopy, other.printCopy);
    std::swap(printScanToFileType, other.printScanToFileType);
    for (auto& r : records_) r->layout = this;
    for (auto& r : other.records_) r->layout = &other;
}

CFormRecord* CFormLayout::AddRecord(int type, const tvn::FormRect& rect, const std::string& label, int value) {
    // An out-of-range type adds nothing and returns null.
    if (type < 0 || type >= tvn::kFormRecordTypes) return nullptr;
    auto r = std::make_unique<CFormRecord>(this);
    r->type = type;
    r->rect = rect;
    r->label = label;
    r->value = value;
    // byType_ holds non-owning pointers; because each record lives in its own unique_ptr, those
    // addresses stay valid when records_ grows.
    byType_[size_t(type)].push_back(r.get());
    records_.push_back(std::move(r));
    return records_.back().get();
}

const std::vector<CFormRecord*>& CFormLayout::RecordsOf(int type) const {
    // An unknown type yields a shared empty list rather than an out-of-range index.
    static const std::vector<CFormRecord*> none;
    return type >= 0 && type < tvn::kFormRecordTypes ? byType_[size_t(type)] : none;
}

// First and Next share the walk_ cursor; once past the end, Next keeps returning null.
CFormRecord* CFormLayout::First() {
    walk_ = 0;
    return Next();
}

CFormRecord* CFormLayout::Next() { return walk_ < records_.size() ? records_[walk_++].get() : nullptr; }

// If `after` is not in the type's list, the index ends past the end and the result is null.
CFormRecord* CFormLayout::FindMarked(int type, const CFormRecord* after) const {
    const auto& list = RecordsOf(type);
    size_t i = 0;
    if (after) {
        while (i < list.size() && list[i] != after) ++i;
        ++i;
    }
    for (; i < list.size(); ++i)
        if (list[i]->marked) return list[i];
    return nullptr;
}

// An ID of -1 picks the latest snapshot. An unknown ID or a negative entry picks none and yields a
// default FormSettings. Entries are 1-based: if form 5 maps to snapshot 2, the result is
// snapshots_[1].
FormSettings CFormLayout::GetSnapshot(int formId) const {
    size_t id = snapshots_.size();
    if (formId != -1) {
        auto it = formIds_.find(formId);
        id = it == formIds_.end() || it->second.snapshot < 0 ? 0 : size_t(it->second.snapshot);
    }
    if (id >= 1 && id <= snapshots_.size()) return snapshots_[id - 1];
    return FormSettings{};
}

void CFormLayout::AddSnapshot(const FormSettings& snapshot) {
    // Settings equal to the last snapshot add no version, so printing an unchanged form sets no
    // change.
    if (!snapshots_.empty() && snapshots_.back() == snapshot) return;
    snapshots_.push_back(snapshot);
    changed_ = true;
}

// Uses the same lookup as GetSnapshot through the member pointer. It returns 2 and leaves `out`
// untouched when no list matches.
int CFormLayout::getList(const std::vector<FormFaxList>& lists, int32_t FormIdEntry::*which, FormFaxList& out,
                         int formId) const {
    size_t id = lists.size();
    if (formId != -1) {
        auto it = formIds_.find(formId);
        id = it == formIds_.end() || it->second.*which < 0 ? 0 : size_t(it->second.*which);
    }
    if (id < 1 || id > lists.size()) return 2;
    out = lists[id - 1];
    return 0;
}

int CFormLayout::GetToList(FormFaxList& list, int formId) const {
    return getList(toLists_, &FormIdEntry::toList, list, formId);
}

int CFormLayout::GetFromList(FormFaxList& list, int formId) const {
    return getList(fromLists_, &FormIdEntry::fromList, list, formId);
}

void CFormLayout::AddToList(const FormFaxList& list) {
    if (!toLists_.empty() && toLists_.back() == list) return;
    toLists_.push_back(list);
    changed_ = true;
}

void CFormLayout::AddFromList(const FormFaxList& list) {
    if (!fromLists_.empty() && fromLists_.back() == list) return;
    fromLists_.push_back(list);
    changed_ = true;
}

// Each size is the 1-based id of the newest item of its kind, or 0 when there is none.
CFormLayout::FormIdEntry CFormLayout::latestEntry() const {
    return FormIdEntry{int32_t(fromLists_.size()), int32_t(toLists_.size()), int32_t(snapshots_.size())};
}

// Called once the file is written: only then does the ID counter advance and the new ID map to the
// latest versions, matching the lastFormId_ + 1 that Serialize wrote.
void CFormLayout::Stored() {
    if (!changed_) return;
    ++lastFormId_;
    formIds_[lastFormId_] = latestEntry();
    changed_ = false;
}

void CFormLayout::storeLists(FormArchive& ar, const std::vector<FormFaxList>& lists, int type) {
    ar.PutLong(int32_t(lists.size()));
    // The loader reads this record count and discards it.
    ar.PutLong(int32_t(RecordsOf(type).size()));
    for (const FormFaxList& list : lists) {
        ar.PutLong(int32_t(list.size()));
        for (CFormFaxEntry e : list) e.Serialize(ar);
    }
}

void CFormLayout::loadLists(FormArchive& ar, std::vector<FormFaxList>& lists) {
    size_t count = ar.GetCount(4);
    ar.GetLong();  // the number of records of the list's type: not used
    for (size_t i = 0; i < count; ++i) {
        // Each list's entry count is checked against the smallest size an entry can take.
        FormFaxList list(ar.GetCount(kEntryBytes));
        for (CFormFaxEntry& e : list) e.Serialize(ar);
        lists.push_back(std::move(list));
    }
}

void CFormLayout::Serialize(FormArchive& ar, const std::string& layoutPath) {
    if (ar.IsStoring()) {
        LabelsFile labels;
        ar.PutLong(kFormatVersion);
        ar.PutLong(int32_t(records_.size()));
        // This slot is read back into reserved_ on load.
        ar.PutLong(0);
        // Each record adds its label to `labels` in file order; the labels file is written from
        // them after the archive.
        for (auto& r : records_) r->Serialize(ar, labels);
        storeLists(ar, toLists_, tvn::FR_FAXTO);
        storeLists(ar, fromLists_, tvn::FR_FAXFROM);
        ar.PutLong(int32_t(snapshots_.size()));
        for (FormSettings s : snapshots_) s.Serialize(ar);
        // A change is stored under the next form ID; the layout takes that
        // ID only once the file holds it (Stored), so a failed save issues none.
        ar.PutLong(changed_ ? lastFormId_ + 1 : lastFormId_);
        // An ID missing from the map repeats the entry of the ID before it, or zeros before any
        // entry. If the map holds 1 and 3, ID 2 is written with ID 1's entry.
        FormIdEntry previous;
        for (int id = 1; id <= lastFormId_; ++id) {
            auto it = formIds_.find(id);
            if (it != formIds_.end()) previous = it->second;
            ar.PutLong(previous.fromList);
            ar.PutLong(previous.toList);
            ar.PutLong(previous.snapshot);
        }
        if (changed_) {
            const FormIdEntry issued = latestEntry();
            ar.PutLong(issued.fromList);
            ar.PutLong(issued.toList);
            ar.PutLong(issued.snapshot);
        }
        // A labels file that cannot be written fails the store the same way a short read fails a
        // load.
        if (!labels.Write(LabelsFile::NameFor(layoutPath, tvn::userLanguageId())))
            throw FormArchiveError("the labels file cannot be written");
        return;
    }

    Clear();
    ar.GetLong();  // the format version
    size_t count = ar.GetCount(kRecordBytes);
    reserved_ = ar.GetLong();
    LabelsFile labels;
    labels.Read(layoutPath, tvn::userLanguageId());
    for (size_t i = 0; i < count; ++i) {
        auto r = std::make_unique<CFormRecord>(this);
        r->Serialize(ar, labels);
        byType_[size_t(r->type)].push_back(r.get());
        records_.push_back(std::move(r));
    }
    loadLists(ar, toLists_);
    loadLists(ar, fromLists_);
    // The count is checked against the 14-byte snapshot size before the vector is resized.
    snapshots_.resize(ar.GetCount(kSnapshotBytes));
    for (FormSettings& s : snapshots_) s.Serialize(ar);
    int32_t last = ar.GetLong();
    // The ID table is bounded by the bytes left, at 12 per ID, before the loop runs.
    if (last < 0 || size_t(last) > ar.Remaining() / kFormIdBytes)
        throw FormArchiveError("the form-ID table is larger than the file");
    lastFormId_ = last;
    // The stored table is dense: every ID from 1 to the last gets an entry.
    for (int id = 1; id <= lastFormId_; ++id) {
        FormIdEntry e;
        e.fromList = ar.GetLong();
        e.toList = ar.GetLong();
        e.snapshot = ar.GetLong();
        formIds_[id] = e;
    }
}
