// The scanned Control Form: scanning the form alone, reading it (turned by
// 180 degrees once when its ID bars do not check), the form ID from the
// bars, and the diagnostic copy of the picture.
#include <cstring>
#include <vector>

#include "controlcentre/services/controlform.h"
#include "controlcentre/services/mfpservices.h"
#include "controlcentre/services/registrykey.h"
#include "controlcentre/services/twainsession.h"
#include "platform/base/byteorder.h"
#include "platform/ipc/globalmem.h"

namespace {

// Pixel rows are taken to start at byte 48, just after a 40-byte header and two 4-byte colour
// entries; RotateImage copies these bytes unchanged.
constexpr size_t kDibPrefix = 40 + 8;  // header and two colour entries

// Reads the DWORD "ControlForm" under the "Debug" settings key. It is false when the key cannot be
// opened, the value is absent, or the value is zero.
bool debugControlForm() {
    CSettingsKey key;
    if (!key.Open("Debug")) return false;
    DWORD value = 0;
    return key.GetDWord("ControlForm", value) && value != 0;
}


}  // namespace

// The scanned picture is owned by the form and released with it.
CControlForm::~CControlForm() { FreeImage(); }

// Zeroing the handle after freeing makes a second call do nothing.
void CControlForm::FreeImage() {
    if (scannedImage_) GlobalFree(scannedImage_);
    scannedImage_ = 0;
}

// Takes ownership of `picture` and frees any picture held before.
void CControlForm::SetImage(HGLOBAL picture) {
    FreeImage();
    scannedImage_ = picture;
}

// Returns whether a picture is now held. On a failed scan, any page block that came back is freed.
// On success, only the first page handle is kept and the block holding the handles is freed.
bool CControlForm::Scan() {
    FreeImage();
    HGLOBAL block = 0;
    int count = 1;
    if (theServices.TwainScan(6, &block, &count, 2, false) != 0) {
        if (block) CTwainSession::FreePages(block);
        return false;
    }
    std::vector<HGLOBAL> pages;
    if (block && CTwainSession::ReadPageHandles(block, pages) && !pages.empty()) {
        scannedImage_ = pages.front();
        // Pages past the first (none with a limit of 1) are not kept.
        for (size_t k = 1; k < pages.size(); ++k) GlobalFree(pages[k]);
    }
    if (block) GlobalFree(block);
    SaveScannedImage();
    return scannedImage_ != 0;
}

// Writes to the fixed desktop path only while the debug flag is set. RotateImage calls it again,
// so the file shows the last picture read.
void CControlForm::SaveScannedImage() {
    if (!scannedImage_ || !debugControlForm()) return;
    CMFPServices::SaveImageFile(scannedImage_, "c:\\Windows\\Desktop\\Scanned Form.bmp", 0, -1);
}

// A nonzero result from the recognizer is returned as it is, and 1 means there is no picture to
// read. Only a read that succeeds but fails the ID check is retried, once, on the picture turned
// 180 degrees; failing again gives 3. If RotateImage fails, the second read sees the unturned
// picture.
int CControlForm::Recognize() {
    auto readOnce = [this]() {
        if (!scannedImage_) return 1;
        const BYTE* bytes = static_cast<const BYTE*>(GlobalLock(scannedImage_));
        if (!bytes) return 1;
        const int r = recognizer_.Recognize(bytes, GlobalSize(scannedImage_));
        GlobalUnlock(scannedImage_);
        return r;
    };
    int r = readOnce();
    if (r == 0 && !CheckFormID()) {
        RotateImage();
        r = readOnce();
        if (r == 0 && !CheckFormID()) r = 3;
    }
    return r;
}

// Marked barcode values 0–15 give the ID bits and 16–23 give an 8-bit check. The check holds when
// check + id % 250 equals 250. For example, id 7 needs check 243, so values 16, 17, 20, 21, 22 and
// 23 must be marked. The ID is stored only when the check holds.
bool CControlForm::CheckFormID() {
    unsigned id = 0, check = 0;
    for (CFormRecord* r : layout_.RecordsOf(tvn::FR_BARCODE)) {
        if (!r->marked || r->value < 0 || r->value > 23) continue;
        if (r->value <= 15)
            id |= 1u << r->value;
        else
            check |= 1u << (r->value - 16);
    }
    if (check + id % 250 != 250) return false;
    layout_.SetScannedFormId(int(id));
    return true;
}

// Turns the picture 180 degrees into a new block: row y takes source row height-1-y with its
// pixels reversed. On any refusal it returns false and leaves the picture unchanged.
bool CControlForm::RotateImage() {
    if (!scannedImage_) return false;
    const size_t size = GlobalSize(scannedImage_);
    const BYTE* src = static_cast<const BYTE*>(GlobalLock(scannedImage_));
    if (!src) return false;
    // Only an uncompressed 1-bit picture whose rows are all there is turned.
    bool ok = size >= kDibPrefix && getU32(src) == 40 && getU16(src + 14) == 1 && getU32(src + 16) == 0;
    const int32_t width = ok ? int32_t(getU32(src + 4)) : 0;
    const int32_t height = ok ? int32_t(getU32(src + 8)) : 0;
    ok = ok && width > 0 && height > 0 && width <= 1000000 && height <= 1000000;
    // Rows are padded to whole 32-bit words: a width of 100 gives (131 / 32) * 4 = 16 bytes.
    const size_t rowBytes = ok ? (size_t(width) + 31) / 32 * 4 : 0;
    // Dividing instead of multiplying rowBytes by height keeps the check from overflowing. The
    // subtraction cannot wrap because size was checked to be at least 48.
    ok = ok && (size - kDibPrefix) / rowBytes >= size_t(height);
    HGLOBAL turned = ok ? GlobalAlloc(GHND, kDibPrefix + rowBytes * size_t(height)) : 0;
    BYTE* dst = turned ? static_cast<BYTE*>(GlobalLock(turned)) : nullptr;
    if (!dst) {
        GlobalUnlock(scannedImage_);
        if (turned) GlobalFree(turned);
        return false;
    }
    std::memcpy(dst, src, kDibPrefix);
    // The image size is that of the rows written here.
    const uint32_t imageSize = uint32_t(rowBytes * size_t(height));
    // Writes the header's image size field, at offset 20, in little-endian order.
    for (int k = 0; k < 4; ++k) dst[20 + k] = BYTE(imageSize >> (8 * k));
    // GHND fills the new block with zero bits. When colour entry 0 is black, zero would mean
    // black, so the rows are preset to all ones first.
    const bool entry0Black = src[40] == 0 && src[41] == 0 && src[42] == 0;
    const BYTE* in = src + kDibPrefix;
    BYTE* out = dst + kDibPrefix;
    // The fill (row padding) is white.
    if (entry0Black) std::memset(out, 0xFF, rowBytes * size_t(height));
    for (int32_t y = 0; y < height; ++y) {
        const BYTE* from = in + size_t(height - 1 - y) * rowBytes;
        BYTE* to = out + size_t(y) * rowBytes;
        // For example, with width 10, x = 0 reads fx = 9, which is byte 1 under mask 0x40, and
        // writes byte 0 under mask 0x80.
        for (int32_t x = 0; x < width; ++x) {
            const int32_t fx = width - 1 - x;
            const bool bit = (from[fx >> 3] >> (7 - (fx & 7))) & 1;
            const BYTE mask = BYTE(0x80 >> (x & 7));
            if (bit)
                to[x >> 3] |= mask;
            else
                to[x >> 3] &= BYTE(~mask);
        }
    }
    GlobalUnlock(turned);
    GlobalUnlock(scannedImage_);
    // The old picture is freed only after the turned one is complete.
    GlobalFree(scannedImage_);
    scannedImage_ = turned;
    SaveScannedImage();
    return true;
}
