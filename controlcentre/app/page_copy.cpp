/*
 * Shows the copy settings on four sliders, a collate check box and a drawn picture of the copy
 * order. exchange moves values between the settings record and the controls, reversing the
 * contrast and size scales. UpdateTexts labels each slider from the string-id table texts_.
 * Showing the page reads the settings from the services. Hiding it reads the controls back and
 * writes them only when a slider, the check box or Defaults has set dirty.
 */
#include "controlcentre/app/page_copy.h"

#include "controlcentre/app/page_resources.h"
#include "controlcentre/app/resources.h"
#include "controlcentre/app/settingsdlg.h"
#include "controlcentre/services/mfpservices.h"
#include "platform/framework/controls.h"
#include "platform/framework/paint.h"
#include "platform/framework/resources.h"
#include "platform/framework/shell.h"
#include "platform/framework/mouse.h"

namespace {
constexpr int kType = 2203, kContrast = 2205, kSize = 2207, kPaper = 2208;
constexpr int kTypeText = 2209, kContrastText = 2211, kSizeText = 2212, kPaperText = 2215;
constexpr int kCollate = 2011, kOrderFrame = 2213, kOrderGroup = 2214, kDefaults = 2129;
constexpr int kHeading = 2210;
}  // namespace

CCopyPage::CCopyPage(CSettingsDlg* dlg)
    : CSkinDialog(IDD), settings_(dlg) {
    module = ccapp::kAppModule;
    ccapp::registerPageResources();
}

BOOL CCopyPage::OnInitDialog() {
    // Defaults fill the record first, so the controls show the default settings until the first
    // WM_SHOWWINDOW reads the current ones.
    CMFPServices::GetDefaultCopySettings(settings);
    // Value texts by slider position: copy type, contrast, size, paper type.
    for (UINT i = 0; i < 6; ++i) texts_[0][i] = ccapp::IDS_COPY_TYPE_FIRST + i;
    // Contrast runs backwards: position 0 shows the string for contrast 4 and position 4 the one
    // for contrast 0. This matches the 4 - position that exchange stores.
    for (UINT i = 0; i < 5; ++i) texts_[1][i] = ccapp::IDS_CONTRAST_FIRST + 4 - i;
    const UINT sizes[5] = {5129, 5132, 5130, 5131, 5133};  // position 0 is scale 4
    for (int i = 0; i < 5; ++i) texts_[2][i] = sizes[i];
    for (UINT i = 0; i < 4; ++i) texts_[3][i] = ccapp::IDS_PAPER_FIRST + i;
    // The base initialisation runs only after texts_ is filled. An exchange started from
    // DoDataExchange reaches UpdateTexts, which reads texts_.
    CSkinDialog::OnInitDialog();
    // A range lParam of max << 16 leaves 0 as the minimum, so the sliders span 0..5, 0..4, 0..4
    // and 0..3, one step per text in texts_.
    SendDlgItemMessageA(m_hWnd, kType, TBM_SETRANGE, TRUE, (5 << 16));
    SendDlgItemMessageA(m_hWnd, kContrast, TBM_SETRANGE, TRUE, (4 << 16));
    SendDlgItemMessageA(m_hWnd, kSize, TBM_SETRANGE, TRUE, (4 << 16));
    SendDlgItemMessageA(m_hWnd, kPaper, TBM_SETRANGE, TRUE, (3 << 16));
    // Positions are written again now that the ranges exist.
    exchange(false);
    defaultsButton.SetBitmaps(ccapp::IDB_BUTTON_NORMAL, ccapp::IDB_BUTTON_PRESSED, ccapp::IDB_BUTTON_FOCUSED, 0);
    if (settings_) settings_->StyleHeaderLabel(heading);
    // Putting the settings on the controls is not a user change.
    dirty = 0;
    return TRUE;
}

void CCopyPage::DoDataExchange(framework::CDataExchange* dx) {
    framework::DDX_Control(dx, kHeading, heading);
    framework::DDX_Control(dx, kDefaults, defaultsButton);
    if (heading.m_hWnd) exchange(dx->m_bSaveAndValidate != 0);
}

void CCopyPage::exchange(bool save) {
    auto pos = [this](int id) { return static_cast<int>(SendDlgItemMessageA(m_hWnd, id, TBM_GETPOS, 0, 0)); };
    auto set = [this](int id, int p) { SendDlgItemMessageA(m_hWnd, id, TBM_SETPOS, TRUE, p); };
    if (save) {
        settings.Mode = static_cast<BYTE>(pos(kType));
        // Example: slider position 3 stores contrast 1, and loading contrast 1 puts the slider
        // back at position 3.
        settings.Contrast = static_cast<BYTE>(4 - pos(kContrast));
        settings.Scale = static_cast<BYTE>(4 - pos(kSize));
        settings.PaperType = static_cast<BYTE>(pos(kPaper));
        // One check box drives both Collate and Order.
        settings.Collate = settings.Order = IsDlgButtonChecked(m_hWnd, kCollate) == BST_CHECKED ? 1 : 0;
        return;
    }
    // Stored values out of range are shown at the nearest end.
    set(kType, settings.Mode > 5 ? 5 : settings.Mode);
    set(kContrast, settings.Contrast > 4 ? 0 : 4 - settings.Contrast);
    set(kSize, settings.Scale > 4 ? 0 : 4 - settings.Scale);
    set(kPaper, settings.PaperType > 3 ? 3 : settings.PaperType);
    CheckDlgButton(m_hWnd, kCollate, settings.Collate ? BST_CHECKED : BST_UNCHECKED);
    UpdateTexts();
}

// A position outside its table, such as -1 or 6 on the type slider, leaves the label empty.
void CCopyPage::UpdateTexts() {
    const int sliders[4] = {kType, kContrast, kSize, kPaper};
    const int labels[4] = {kTypeText, kContrastText, kSizeText, kPaperText};
    const int counts[4] = {6, 5, 5, 4};
    for (int i = 0; i < 4; ++i) {
        int p = static_cast<int>(SendDlgItemMessageA(m_hWnd, sliders[i], TBM_GETPOS, 0, 0));
        char text[128] = "";
        if (p >= 0 && p < counts[i]) LoadStringA(ccapp::kAppModule, texts_[i][p], text, sizeof text);
        SetDlgItemTextA(m_hWnd, labels[i], text);
    }
}

// Draws the order picture for the check box's current state at the frame control's top-left
// corner. The mask is ANDed onto the dialog first and the image is then ORed over it. The old
// bitmap is selected back before the memory DC and the bitmaps are deleted.
void CCopyPage::paintOrder() {
    bool collated = IsDlgButtonChecked(m_hWnd, kCollate) == BST_CHECKED;
    HBITMAP mask = LoadBitmapA(
        ccapp::kAppModule, MAKEINTRESOURCEA(collated ? ccapp::IDB_ORDER_COLLATED_MASK : ccapp::IDB_ORDER_PLAIN_MASK));
    HBITMAP image = LoadBitmapA(
        ccapp::kAppModule, MAKEINTRESOURCEA(collated ? ccapp::IDB_ORDER_COLLATED_IMAGE : ccapp::IDB_ORDER_PLAIN_IMAGE));
    // Without the image nothing is drawn, but the mask is still freed below if it loaded.
    if (image) {
        RECT r{};
        GetWindowRect(::GetDlgItem(m_hWnd, kOrderFrame), &r);
        POINT at{r.left, r.top};
        // BitBlt on the dialog's DC needs client coordinates.
        ScreenToClient(m_hWnd, &at);
        HDC dc = paint::GetDC(m_hWnd);
        HDC mem = paint::CreateCompatibleDC(dc);
        auto draw = [&](HBITMAP b, DWORD rop) {
            if (!b) return;
            BITMAP info{};
            paint::GetObjectA(b, sizeof info, &info);
            HGDIOBJ old = paint::SelectObject(mem, b);
            paint::BitBlt(dc, at.x, at.y, info.bmWidth, info.bmHeight, mem, 0, 0, rop);
            paint::SelectObject(mem, old);
        };
        draw(mask, SRCAND);
        draw(image, SRCPAINT);
        paint::DeleteDC(mem);
        paint::ReleaseDC(m_hWnd, dc);
    }
    if (mask) paint::DeleteObject(mask);
    if (image) paint::DeleteObject(image);
}

LRESULT CCopyPage::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_SHOWWINDOW:
        if (wParam) {
            // When shown, the page reads the current settings from the services and puts them on
            // the controls.
            theServices.GetCopySettings(settings);
            exchange(false);
        } else {
            // When hidden, the page reads the controls back even if unchanged, but sends them only
            // if dirty is set.
            exchange(true);
            if (dirty) {
                theServices.SetCopySettings(settings);
                dirty = 0;
            }
        }
        break;
    // Every slider move arrives here; its label is refreshed and the page is marked changed.
    case WM_HSCROLL:
        UpdateTexts();
        dirty = 1;
        break;
    case WM_PAINT: {
        // The base paints first, so the picture drawn next is not painted over.
        LRESULT r = CSkinDialog::WindowProc(message, wParam, lParam);
        paintOrder();
        return r;
    }
    case WM_COMMAND:
        if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == kCollate) {
            RECT r{};
            HWND group = ::GetDlgItem(m_hWnd, kOrderGroup);
            GetWindowRect(group, &r);
            POINT a{r.left, r.top}, b{r.right, r.bottom};
            ScreenToClient(m_hWnd, &a);
            ScreenToClient(m_hWnd, &b);
            RECT client{a.x, a.y, b.x, b.y};
            // Invalidating the order group's area, converted to client coordinates, makes WM_PAINT
            // redraw the picture for the new check box state.
            InvalidateRect(m_hWnd, &client, TRUE);
            dirty = 1;
            return 0;
        }
        if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == kDefaults) {
            // Defaults go on the controls at once, and dirty makes sure they are written when the
            // page is hidden.
            CMFPServices::GetDefaultCopySettings(settings);
            exchange(false);
            dirty = 1;
            return 0;
        }
        break;
    }
    return CSkinDialog::WindowProc(message, wParam, lParam);
}
