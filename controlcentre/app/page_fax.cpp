/*
 * Shows the fax settings record on sliders, combo boxes and two edit fields. exchangeIn puts the
 * record on the controls and exchangeOut reads it back, both mapping the contrast and print
 * quality sliders in reverse. writing_ is set while the page itself writes to controls, so their
 * notifications do not set dirty. dirty decides whether hiding the page sends the settings to the
 * services. The Setup and Advanced buttons only switch pages.
 */
#include "controlcentre/app/page_fax.h"

#include <algorithm>

#include "controlcentre/app/page_controls.h"
#include "controlcentre/app/resources.h"
#include "controlcentre/app/settings_resources.h"
#include "controlcentre/app/settingsdlg.h"
#include "controlcentre/services/mfpservices.h"

using namespace ccapp;

namespace {
enum : int {
    kDefaults = 2129, kAdvanced = 2130, kSetup = 2233,
    kType = 2206, kQuality = 2216, kResolution = 2230, kContrast = 2231, kPaper = 2204, kRings = 2207,
    kReceiveMode = 2226, kConfirm = 2227, kReduction = 2229, kFaxId = 2234, kName = 2235,
    kTypeText = 2214, kQualityText = 2218, kResolutionText = 2228, kContrastText = 2232, kPaperText = 2213,
    kRingsText = 2240,
};
constexpr int kFaxIdLimit = 19;
constexpr int kNameLimit = 39;
const UINT kReceiveModes[] = {5020, 5021, 5022, 5023};
const UINT kConfirmModes[] = {5060, 5061, 5062};
const UINT kReductions[] = {5112, 5113, 5114};

// A combo selection as a stored byte: none selected keeps the old value.
BYTE selectionOr(int selection, BYTE old) { return selection >= 0 ? static_cast<BYTE>(selection) : old; }
}  // namespace

CFaxPage::CFaxPage(CSettingsDlg* dlg) : CSkinDialog(IDD_FAX_PAGE, dlg), dlg_(dlg) {}

BOOL CFaxPage::OnInitDialog() {
    // Defaults fill the record first, so the exchange during the base initialisation has values.
    // writing_ stays set throughout, so notifications from filling the controls do not count as
    // changes.
    CMFPServices::GetDefaultFaxSettings(fax);
    writing_ = true;
    CSkinDialog::OnInitDialog();
    SendMessageA(::GetDlgItem(m_hWnd, kFaxId), EM_LIMITTEXT, kFaxIdLimit, 0);
    SendMessageA(::GetDlgItem(m_hWnd, kName), EM_LIMITTEXT, kNameLimit, 0);
    addComboItems(*this, kReceiveMode, kReceiveModes, 4);
    addComboItems(*this, kConfirm, kConfirmModes, 3);
    addComboItems(*this, kReduction, kReductions, 3);
    // The rings slider spans 1..7; the others start at 0, with one position per stored value.
    setSliderRange(*this, kRings, 1, 7);
    setSliderRange(*this, kResolution, 0, 2);
    setSliderRange(*this, kPaper, 0, 2);
    setSliderRange(*this, kType, 0, 2);
    setSliderRange(*this, kContrast, 0, 4);
    setSliderRange(*this, kQuality, 0, 1);
    // The exchange ran before the lists and ranges existed.
    exchangeIn();
    writing_ = false;
    for (CSkinButton* b : {&defaultsButton, &setupButton, &advancedButton})
        b->SetBitmaps(IDB_BUTTON_NORMAL, IDB_BUTTON_PRESSED, IDB_BUTTON_FOCUSED, 0);
    dlg_->StyleHeaderLabel(heading);
    // Filling the controls during initialisation is not a user change.
    dirty = 0;
    return TRUE;
}

void CFaxPage::DoDataExchange(framework::CDataExchange* dx) {
    framework::DDX_Control(dx, IDC_PAGE_HEADING, heading);
    framework::DDX_Control(dx, kDefaults, defaultsButton);
    framework::DDX_Control(dx, kSetup, setupButton);
    framework::DDX_Control(dx, kAdvanced, advancedButton);
    if (dx->m_bSaveAndValidate) exchangeOut();
    else exchangeIn();
}

void CFaxPage::exchangeIn() {
    // writing_ is saved and restored rather than cleared, so a call made while OnInitDialog holds
    // it set leaves it set.
    bool was = writing_;
    writing_ = true;
    setSlider(*this, kRings, fax.AnswerRings);
    setSlider(*this, kResolution, fax.Resolution);
    setSlider(*this, kPaper, fax.PaperSize);
    setSlider(*this, kType, fax.Type);
    // Stored values above the slider's end are clamped. Contrast 1 sets position 3 and contrast 9
    // sets position 0. Print quality 0 sets position 1, and any other value sets position 0.
    setSlider(*this, kContrast, 4 - std::min<int>(fax.Contrast, 4));
    setSlider(*this, kQuality, 1 - std::min<int>(fax.PrintQuality, 1));
    // A stored index past the end of the list leaves the combo with no selection; exchangeOut then
    // keeps the stored value.
    setComboSelection(*this, kReceiveMode, fax.ReceiveMode);
    setComboSelection(*this, kConfirm, fax.MessageConfirm);
    setComboSelection(*this, kReduction, fax.AutoReduction);
    setItemText(*this, kFaxId, fax.SystemID);
    setItemText(*this, kName, fax.SystemName);
    UpdateTexts();
    writing_ = was;
}

void CFaxPage::exchangeOut() {
    fax.AnswerRings = static_cast<BYTE>(slider(*this, kRings));
    fax.Resolution = static_cast<BYTE>(slider(*this, kResolution));
    fax.PaperSize = static_cast<BYTE>(slider(*this, kPaper));
    fax.Type = static_cast<BYTE>(slider(*this, kType));
    // Reverses the mapping: contrast position 3 stores 1, and quality position 0 stores 1.
    fax.Contrast = static_cast<BYTE>(4 - slider(*this, kContrast));
    fax.PrintQuality = static_cast<BYTE>(1 - slider(*this, kQuality));
    // CB_GETCURSEL gives -1 when nothing is selected, and selectionOr keeps the old byte in that
    // case.
    fax.ReceiveMode = selectionOr(comboSelection(*this, kReceiveMode), fax.ReceiveMode);
    fax.MessageConfirm = selectionOr(comboSelection(*this, kConfirm), fax.MessageConfirm);
    fax.AutoReduction = selectionOr(comboSelection(*this, kReduction), fax.AutoReduction);
    fax.SystemID = itemText(*this, kFaxId);
    fax.SystemName = itemText(*this, kName);
}

void CFaxPage::UpdateTexts() {
    // tableString gives an empty label for positions outside its table.
    setItemText(*this, kTypeText, tableString(5095, slider(*this, kType), 3));
    // Position 0 is the draft quality, position 1 the letter quality.
    setItemText(*this, kQualityText, slider(*this, kQuality) == 0 ? loadString(5081) : loadString(5080));
    setItemText(*this, kResolutionText, tableString(5090, slider(*this, kResolution), 3));
    // The contrast text is indexed by the stored value, 4 - position.
    setItemText(*this, kContrastText, tableString(5010, 4 - slider(*this, kContrast), 5));
    setItemText(*this, kPaperText, tableString(5070, slider(*this, kPaper), 3));
    setItemText(*this, kRingsText, framework::format("%d", slider(*this, kRings)));
}

LRESULT CFaxPage::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_SHOWWINDOW:
        if (wParam) {
            // When shown, the page reads the settings from the services onto the controls. When
            // hidden, it reads them back and sends them only if they changed.
            theServices.GetFaxSettings(fax);
            exchangeIn();
        } else {
            exchangeOut();
            if (dirty) {
                theServices.SetFaxSettings(fax);
                dirty = 0;
            }
        }
        break;
    case WM_HSCROLL:
        UpdateTexts();
        dirty = 1;
        break;
    case WM_COMMAND: {
        int id = LOWORD(wParam);
        WORD code = HIWORD(wParam);
        if (code == BN_CLICKED && id == kDefaults) {
            CMFPServices::GetDefaultFaxSettings(fax);
            exchangeIn();
            dirty = 1;
            return 0;
        }
        if (code == BN_CLICKED && id == kSetup) {
            // Switching pages leaves dirty as it is.
            dlg_->ShowPage(CSettingsDlg::SpeedSend);
            return 0;
        }
        if (code == BN_CLICKED && id == kAdvanced) {
            dlg_->ShowPage(CSettingsDlg::FaxAdvanced);
            return 0;
        }
        // Combo and edit changes count only when the user makes them, not while the page is
        // filling the controls.
        if (!writing_ && ((code == CBN_SELCHANGE && (id == kReceiveMode || id == kConfirm || id == kReduction)) ||
                          (code == EN_CHANGE && (id == kFaxId || id == kName))))
            dirty = 1;
        break;
    }
    }
    return CSkinDialog::WindowProc(message, wParam, lParam);
}
