// The fax cover page of a Control Form fax: drawn through a memory drawing
// context of the window system in pixels (y downward), put into a 1-bit
// page bitmap of the imaging library, the note area of the scanned form
// combined into it, and saved as a temporary JPEG file.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "controlcentre/services/controlform.h"
#include "controlcentre/services/mfpservices.h"
#include "controlcentre/services/localtime.h"
#include "controlcentre/services/scanfiles.h"
#include "platform/files/fileapi.h"
#include "platform/framework/paint.h"
#include "platform/imaging/dib.h"
#include "platform/imaging/edit.h"
#include "platform/ipc/globalmem.h"

namespace {

constexpr int kCoverWidth = 1700;   // 8.5 inches at 200 dots per inch
constexpr int kCoverHeight = 2200;  // 11 inches
constexpr int kCoverDpi = 200;
constexpr int kCoverJpegQuality = 2;

// The cover page's texts (string ids 4001 to 4007).
constexpr const char* kTitle = "Fax";                          // 4001
constexpr const char* kPagesLabel = "Pages:";                  // 4002
constexpr const char* kDateLabel = "Date:";                    // 4003
constexpr const char* kPagesValue = "%1!d! (including cover)";  // 4004
constexpr const char* kToLabel = "To:";                        // 4005
constexpr const char* kFromLabel = "From:";                    // 4006
constexpr const char* kFaxLabel = "Fax:";                      // 4007

constexpr const char* kLabelFace = "Arial Black";
constexpr const char* kValueFace = "Arial";
constexpr int kTitlePoints = 128;
constexpr int kLabelPoints = 24;
constexpr int kValuePoints = 26;
constexpr int kTitleExtra = -15;  // extra space between the title's characters

int baselineOf(int row) { return 700 + 50 * row; }

// A point size as the drawing context converts it (rounded).
int pointHeight(HDC dc, int points) {
    int dpi = paint::GetDeviceCaps(dc, LOGPIXELSY);
    if (dpi <= 0) dpi = 96;
    return -((points * dpi * 2 + 72) / 144);
}

// "Arial Black" is a face of the heaviest weight: asked for as such, so a
// system that draws it from its Arial family draws it in the bold face.
HFONT makeFont(HDC dc, const char* face, int points) {
    const bool black = std::string(face) == kLabelFace;
    return paint::CreateFontA(pointHeight(dc, points), 0, 0, 0, black ? 900 : FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0,
                              face);
}

void text(HDC dc, int x, int y, const std::string& s, HFONT font, UINT align, int extra = 0) {
    if (s.empty()) return;
    HGDIOBJ old = paint::SelectObject(dc, font);
    paint::SetTextAlign(dc, align);
    paint::SetBkMode(dc, TRANSPARENT);
    paint::SetTextColor(dc, RGB(0, 0, 0));
    if (extra == 0) {
        paint::TextOutA(dc, x, y, s.c_str(), int(s.size()));
    } else {
        // The extra space goes after every character: each advance is the
        // character's own width plus the extra.
        std::vector<INT> dx(s.size());
        for (size_t k = 0; k < s.size(); ++k) {
            SIZE size{};
            paint::GetTextExtentPoint32A(dc, &s[k], 1, &size);
            dx[k] = size.cx + extra;
        }
        paint::ExtTextOutA(dc, x, y, 0, nullptr, s.c_str(), UINT(s.size()), dx.data());
    }
    paint::SelectObject(dc, old);
}

// "%1!d!" of a message text replaced by the number.
std::string formatNumber(const std::string& pattern, int n) {
    std::string out = pattern;
    const size_t at = out.find("%1!d!");
    if (at != std::string::npos) out.replace(at, 5, std::to_string(n));
    return out;
}

// Today in the long date form, as "%#x" gives it: "Saturday, December 05, 2026".
std::string longDate() {
    static const char* const days[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
    static const char* const months[] = {"January", "February", "March",     "April",   "May",      "June",
                                         "July",    "August",   "September", "October", "November", "December"};
    const tvn::ClockRecord now = tvn::localTime();
    if (now.Month < 1 || now.Month > 12 || now.Day < 1 || now.Day > 31) return {};
    using namespace std::chrono;
    const year_month_day date{year(now.Year), month(now.Month), day(now.Day)};
    if (!date.ok()) return {};
    const unsigned weekday = year_month_weekday(sys_days(date)).weekday().c_encoding();
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%s, %s %02u, %u", days[weekday], months[now.Month - 1], unsigned(now.Day),
                  unsigned(now.Year));
    return buffer;
}

// The number or address of a Speed Send entry, read now ("" when it does not read).
bool readEntry(int number, std::string& name, std::string& address) {
    DWORD type = 0;
    return CMFPServices::GetSpeedSendEntry(number, name, address, type, nullptr, nullptr);
}

// The drawing of the context's bitmap put into the 1-bit page: dark pixels
// black. The bitmap is read back as 32-bit DIB rows a band at a time; the
// page and the DIB both run bottom row first, so scan line n of the one is
// row n of the other.
void takeDrawing(HDC dc, HBITMAP surface, HGLOBAL page) {
    const size_t size = GlobalSize(page);
    BYTE* data = static_cast<BYTE*>(GlobalLock(page));
    const auto layout = imaging::dibLayout(data, size);
    if (layout && layout->bitsPerPixel == 1) {
        constexpr int kBandLines = 64;
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = layout->width;
        info.bmiHeader.biHeight = layout->height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        const size_t bandStride = size_t(layout->width) * 4;
        std::vector<BYTE> band(bandStride * kBandLines);
        for (int scan = 0; scan < layout->height; scan += kBandLines) {
            const int got = paint::GetDIBits(dc, surface, UINT(scan), UINT(kBandLines), band.data(), &info,
                                             DIB_RGB_COLORS);
            if (got <= 0) break;
            for (int i = 0; i < got; ++i) {
                const BYTE* src = band.data() + size_t(i) * bandStride;
                BYTE* row = data + layout->bitsOffset + size_t(scan + i) * layout->rowBytes;
                // A dark pixel clears its bit: entry 0 of the page's colours is black.
                for (int x = 0; x < layout->width; ++x) {
                    const BYTE* p = src + size_t(x) * 4;  // blue, green, red
                    if (imaging::greyOf(p[2], p[1], p[0]) < 128) row[x / 8] &= BYTE(~(0x80 >> (x % 8)));
                }
            }
        }
    }
    GlobalUnlock(page);
}

}  // namespace

void CControlForm::DrawCoverRow(int row, const std::string& label1, const std::string& value1,
                                const std::string& label2, const std::string& value2) {
    if (!coverDc_) return;
    const HDC dc = coverDc_;
    const int y = baselineOf(row);
    HFONT labels = makeFont(dc, kLabelFace, kLabelPoints);
    HFONT values = makeFont(dc, kValueFace, kValuePoints);
    text(dc, 225, y, label1, labels, TA_LEFT | TA_BASELINE);
    text(dc, 850, y, label2, labels, TA_LEFT | TA_BASELINE);
    text(dc, 375, y, value1, values, TA_LEFT | TA_BASELINE);
    text(dc, 972, y, value2, values, TA_LEFT | TA_BASELINE);
    paint::DeleteObject(labels);
    paint::DeleteObject(values);
}

void CControlForm::DrawCoverLine(int row) {
    if (!coverDc_) return;
    const HDC dc = coverDc_;
    const int y = 50 * row + 687;  // 12.5 above the row's baseline, cut to a whole pixel
    HPEN pen = paint::CreatePen(PS_SOLID, 2, RGB(0, 0, 0));
    HGDIOBJ old = paint::SelectObject(dc, pen);
    paint::MoveToEx(dc, 225, y, nullptr);
    paint::LineTo(dc, 1475, y);
    paint::SelectObject(dc, old);
    paint::DeleteObject(pen);
}

bool CControlForm::DrawCoverPage(std::string& path, const FormFaxList& chosen, const CFormFaxEntry& from,
                                 int pageCount) {
    path.clear();
    HGLOBAL page = imaging::createWhiteDib(kCoverWidth, kCoverHeight, kCoverDpi);
    if (!page) return false;
    HDC dc = paint::CreateCompatibleDC(0);
    HBITMAP surface = dc ? paint::CreateBitmap(kCoverWidth, kCoverHeight, 1, 1, nullptr) : 0;
    if (!surface) {
        if (dc) paint::DeleteDC(dc);
        GlobalFree(page);
        return false;
    }
    HGDIOBJ oldBitmap = paint::SelectObject(dc, surface);
    paint::PatBlt(dc, 0, 0, kCoverWidth, kCoverHeight, WHITENESS);
    coverDc_ = dc;

    HFONT title = makeFont(dc, kLabelFace, kTitlePoints);
    text(dc, 150, 400, kTitle, title, TA_LEFT | TA_TOP, kTitleExtra);
    paint::DeleteObject(title);

    DrawCoverRow(0, kPagesLabel, formatNumber(kPagesValue, pageCount + 1), kDateLabel, longDate());
    DrawCoverLine(1);
    int row = 2;
    for (const CFormFaxEntry& e : chosen) {
        std::string name, address;
        if (!readEntry(e.speedNumber, name, address)) name = e.name;
        const bool first = row == 2;
        DrawCoverRow(row, first ? kToLabel : "", name, first ? kFaxLabel : "", address);
        ++row;
    }
    DrawCoverLine(row);
    row += 1;  // the rule's row stays free of text
    {
        std::string name, address;
        if (!readEntry(from.speedNumber, name, address)) name = from.name;
        DrawCoverRow(row, kFromLabel, name, kFaxLabel, address);
    }
    ++row;
    DrawCoverLine(row);
    ++row;

    // The drawing goes into the page before the note area is laid on it,
    // read from the bitmap once it is out of the context.
    paint::SelectObject(dc, oldBitmap);
    takeDrawing(dc, surface, page);
    paint::DeleteObject(surface);
    paint::DeleteDC(dc);
    coverDc_ = 0;

    // The note area as recognition located it; a layout without one, or a
    // form without a picture, leaves the page below the From row empty.
    const tvn::FormRect& note = recognizer_.NoteArea();
    if (scannedImage_ && !layout_.RecordsOf(tvn::FR_FAXNOTE).empty() && note.right > note.left &&
        note.bottom > note.top) {
        HGLOBAL cut = imaging::cropDib(scannedImage_, note.left, note.top, note.right, note.bottom);
        if (cut) {
            const size_t size = GlobalSize(cut);
            const auto layout = imaging::dibLayout(static_cast<const BYTE*>(GlobalLock(cut)), size);
            GlobalUnlock(cut);
            if (layout) imaging::combineDib(page, (kCoverWidth - layout->width) / 2, baselineOf(row + 2), cut);
            GlobalFree(cut);
        }
    }

    const std::string file = CMFPServices::MakeTempFileName("JPG", "TVN");
    const bool saved = CMFPServices::SaveImageFile(page, file, tvn::IMAGE_FORMAT_JPEG, kCoverJpegQuality);
    GlobalFree(page);
    if (!saved) {
        DeleteFileA(file.c_str());
        return false;
    }
    path = file;
    return true;
}
