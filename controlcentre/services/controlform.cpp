/*
 * Loads, saves and queries the Control Form layout kept in the form file. Load reads the whole
 * file into memory, parses it into a fresh layout and swaps it in only once parsing succeeds, then
 * points the recognizer at the layout. Save needs a successful Load first, because Load sets both
 * the path and the loaded flag.
 */
#include "controlcentre/services/controlform.h"

#include <algorithm>
#include <vector>

#include "controlcentre/services/formarchive.h"
#include "controlcentre/services/mfpservices.h"
#include "controlcentre/services/waitcursor.h"
#include "controlcentre/services/wholefile.h"
#include "platform/base/handles.h"
#include "platform/files/fileapi.h"

namespace {

// 16u << 20 is 16,777,216 bytes; larger files are refused before anything is read.
constexpr size_t kLongestLayout = 16u << 20;

}  // namespace

bool CControlForm::Load() {
    path_ = CMFPServices::GetFormFilePath();
    WaitCursorScope wait;
    HANDLE h = CreateFileA(path_.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, 0);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD size = GetFileSize(h, nullptr);
    std::vector<uint8_t> bytes;
    bool ok = size != INVALID_FILE_SIZE && size <= kLongestLayout;
    if (ok && size > 0) {
        bytes.assign(size, 0);
        DWORD done = 0;
        // A short read fails the load just like a read error.
        ok = ReadFile(h, bytes.data(), size, &done, nullptr) && done == size;
    }
    CloseHandle(h);
    if (!ok) return false;
    if (!bytes.empty()) {
        // Read into a layout of its own, so a damaged file changes nothing.
        CFormLayout loaded;
        try {
            FormArchive ar(std::move(bytes));
            loaded.Serialize(ar, path_);
        } catch (const FormArchiveError&) {
            return false;
        }
        // The swap happens only after Serialize returned without throwing.
        layout_.Swap(loaded);
    } else {
        layout_.Clear();
    }
    recognizer_.SetLayout(&layout_);
    loaded_ = true;
    return true;
}

bool CControlForm::Save() {
    if (!loaded_) return false;
    WaitCursorScope wait;
    FormArchive ar;
    try {
        layout_.Serialize(ar, path_);
    } catch (const FormArchiveError&) {
        return false;
    }
    // Written in pieces of the archive's 4,096-byte buffer.
    if (!tvn::writeWholeFile(path_, ar.Bytes())) return false;
    // Marked as stored only once the whole file is written.
    layout_.Stored();
    // The recognizer is pointed at the layout again after each load and save.
    recognizer_.SetLayout(&layout_);
    return true;
}

int CControlForm::GetMarkedValue(int type, int defaultValue) const {
    const CFormRecord* r = layout_.FindMarked(type);
    return r ? r->value : defaultValue;
}
