/*
 * Edits the advanced fax settings, the fax forwarding record and the device clock. exchangeIn
 * copies the fax record into int members for the check box and radio exchange, then sets the
 * sliders, the forwarding combo and the phone field. Once initialised is set, it also writes the
 * date and time pickers and the value texts; exchangeOut reads all of these back. The clock is
 * handled separately: picking a clock date or time sets clockChanged and refreshes clock. Hiding
 * the page sends the clock unless the computer's time is used, and sends the fax settings and
 * forwarding together when dirty is set.
 */
#include "controlcentre/app/page_faxadvanced.h"

#include "controlcentre/app/page_controls.h"
#include "controlcentre/app/resources.h"
#include "controlcentre/app/settings_resources.h"
#include "controlcentre/app/settingsdlg.h"
#include "controlcentre/services/mfpservices.h"
#include "platform/framework/listview.h"

using namespace ccapp;

namespace {
enum : int {
    kDefaults = 2129, kSyncTime = 2011, kPrintId = 2012, kJournal = 2013, kForcedMemory = 2014, kEcm = 2016,
    kTone = 2236, kPulse = 2237, kRinger = 2211, kSpeaker = 2208, kRetryInterval = 2209, kRetryCount = 2244,
    kDiscard = 2213, kRingerText = 2218, kSpeakerText = 2216, kRetryIntervalText = 2217, kRetryCountText = 2245,
    kDiscardText = 2219, kSetToLabel = 2293, kClockDate = 2238, kClockTime = 2239, kForwardMode = 2292,
    kPhone = 2291, kStartDate = 2240, kStartTime = 2241, kEndDate = 2242, kEndTime = 2243,
    kPhoneLabel = 2294, kStartLabel = 2295, kEndLabel = 2296,
};
// The longest phone number kept, in characters; longer text is cut both when shown and when read.
constexpr size_t kPhoneLength = 46;
const UINT kForwardModes[] = {5592, 5593, 5594};
constexpr UINT kRingerTexts = 5049;
constexpr UINT kSpeakerTexts = 5030;

SYSTEMTIME pickerTime(HWND picker) {
    SYSTEMTIME st{};
    SendMessageA(picker, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&st));
    return st;
}

// GDT_VALID sets the picker's value rather than clearing it.
void setPickerTime(HWND picker, const SYSTEMTIME& st) {
    SendMessageA(picker, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&st));
}
}  // namespace

CFaxAdvancedPage::CFaxAdvancedPage(CSettingsDlg* dlg) : CSkinDialog(IDD_FAXADVANCED_PAGE, dlg), dlg_(dlg) {}

BOOL CFaxAdvancedPage::OnInitDialog() {
    // Defaults fill both records first, so the exchange during the base initialisation has values.
    // writing_ is set so that filling the controls does not count as a change.
    CMFPServices::GetDefaultFaxSettings(fax);
    CMFPServices::GetDefaultFaxForward(forward);
    writing_ = true;
    CSkinDialog::OnInitDialog();
    setSliderRange(*this, kRinger, 0, 3);
    setSliderRange(*this, kSpeaker, 0, 3);
    setSliderRange(*this, kRetryInterval, 0, 7);
    setSliderRange(*this, kRetryCount, 0, 2);
    setSliderRange(*this, kDiscard, 0, 30);
    // With a page size of 1, PageUp, PageDown and clicks on the track move the discard slider by
    // one step of its 0..30 range.
    SendMessageA(::GetDlgItem(m_hWnd, kDiscard), TBM_SETPAGESIZE, 0, 1);
    addComboItems(*this, kForwardMode, kForwardModes, 3);
    // Only range[0] is used, as the earliest selectable day for both forwarding date pickers. With
    // only GDTR_MIN given, range[1] is ignored and no maximum is set.
    SYSTEMTIME range[2] = {};
    range[0].wYear = 2000;
    range[0].wMonth = 1;
    range[0].wDay = 1;
    for (int id : {kStartDate, kEndDate})
        SendMessageA(::GetDlgItem(m_hWnd, id), DTM_SETRANGE, GDTR_MIN, reinterpret_cast<LPARAM>(range));
    // The exchange ran before the ranges and the list existed.
    exchangeIn(nullptr);
    writing_ = false;
    defaultsButton.SetBitmaps(IDB_BUTTON_NORMAL, IDB_BUTTON_PRESSED, IDB_BUTTON_FOCUSED, 0);
    dlg_->StyleHeaderLabel(heading);
    dirty = 0;
    clockChanged = 0;
    // From here on, exchangeIn also writes the forwarding pickers and value texts. The exchanges
    // above skipped them, leaving them for the first show.
    initialised = 1;
    return TRUE;
}

void CFaxAdvancedPage::DoDataExchange(framework::CDataExchange* dx) {
    framework::DDX_Control(dx, IDC_PAGE_HEADING, heading);
    framework::DDX_Control(dx, kDefaults, defaultsButton);
    if (dx->m_bSaveAndValidate) exchangeOut(dx);
    else exchangeIn(dx);
}

void CFaxAdvancedPage::exchangeIn(framework::CDataExchange* dx) {
    bool was = writing_;
    writing_ = true;
    // The DDX helpers work on the int members, so the record's bytes are copied into them first.
    dialMode = fax.DialMode;
    printId = fax.PrintID;
    forcedMemory = fax.ForcedMemory;
    journal = fax.TXRXJournal;
    useEcm = fax.UseECM;
    if (initialised) setForwardingPickers();
    // dx is null for calls made outside DoDataExchange; a local exchange in the load direction
    // then stands in for it.
    framework::CDataExchange own(this, FALSE);
    framework::CDataExchange* x = dx ? dx : &own;
    framework::DDX_Check(x, kPrintId, printId);
    framework::DDX_Check(x, kJournal, journal);
    framework::DDX_Check(x, kForcedMemory, forcedMemory);
    framework::DDX_Check(x, kEcm, useEcm);
    framework::DDX_Radio(x, kTone, dialMode);
    setSlider(*this, kRinger, fax.RingerVolume);
    setSlider(*this, kSpeaker, fax.SpeakerVolume);
    setSlider(*this, kRetryInterval, fax.RetryInterval);
    setSlider(*this, kRetryCount, fax.RetryCount);
    setSlider(*this, kDiscard, fax.DiscardSize);
    CheckDlgButton(m_hWnd, kSyncTime, fax.SyncTime ? BST_CHECKED : BST_UNCHECKED);
    // Status 1 or 2 means forwarding is on. The combo then shows 2 with printing and 1 without,
    // and the forwarding controls are enabled. Any other status shows 0 and disables them.
    if (forward.Status == 1 || forward.Status == 2) {
        setComboSelection(*this, kForwardMode, forward.PrintOut ? 2 : 1);
        EnableForwarding(true);
    } else {
        setComboSelection(*this, kForwardMode, 0);
        EnableForwarding(false);
    }
    setItemText(*this, kPhone, forward.PhoneNumber.substr(0, kPhoneLength));
    if (initialised) UpdateTexts();
    writing_ = was;
}

void CFaxAdvancedPage::exchangeOut(framework::CDataExchange* dx) {
    framework::CDataExchange own(this, TRUE);
    framework::CDataExchange* x = dx ? dx : &own;
    framework::DDX_Check(x, kPrintId, printId);
    framework::DDX_Check(x, kJournal, journal);
    framework::DDX_Check(x, kForcedMemory, forcedMemory);
    framework::DDX_Check(x, kEcm, useEcm);
    framework::DDX_Radio(x, kTone, dialMode);
    // No radio button checked keeps the dial mode.
    if (dialMode >= 0) fax.DialMode = static_cast<BYTE>(dialMode);
    fax.PrintID = static_cast<BYTE>(printId);
    fax.TXRXJournal = static_cast<BYTE>(journal);
    fax.ForcedMemory = static_cast<BYTE>(forcedMemory);
    fax.UseECM = static_cast<BYTE>(useEcm);
    fax.SyncTime = IsDlgButtonChecked(m_hWnd, kSyncTime) == BST_CHECKED;
    fax.RingerVolume = static_cast<BYTE>(slider(*this, kRinger));
    fax.SpeakerVolume = static_cast<BYTE>(slider(*this, kSpeaker));
    fax.RetryInterval = static_cast<BYTE>(slider(*this, kRetryInterval));
    fax.RetryCount = static_cast<BYTE>(slider(*this, kRetryCount));
    fax.DiscardSize = static_cast<BYTE>(slider(*this, kDiscard));
    // Selection 1 stores Status 1 without print-out, and 2 stores Status 1 with it. Selection 0 or
    // no selection (-1) turns forwarding off. A stored Status 2 therefore comes back as 1.
    switch (comboSelection(*this, kForwardMode)) {
    case 1: forward.Status = 1; forward.PrintOut = 0; break;
    case 2: forward.Status = 1; forward.PrintOut = 1; break;
    default: forward.Status = 0; forward.PrintOut = 0; break;
    }
    readPhoneNumber();
    readForwardingPickers();
}

void CFaxAdvancedPage::readPhoneNumber() { forward.PhoneNumber = itemText(*this, kPhone).substr(0, kPhoneLength); }

// The time pickers' current values are read first, so only their hour and minute change and the
// seconds become 0. The date pickers get a SYSTEMTIME holding only year, month and day, and the
// same SYSTEMTIME is reused from start to end.
void CFaxAdvancedPage::setForwardingPickers() {
    SYSTEMTIME st{};
    st.wYear = forward.StartYear;
    st.wMonth = forward.StartMonth;
    st.wDay = forward.StartDay;
    setPickerTime(::GetDlgItem(m_hWnd, kStartDate), st);
    SYSTEMTIME t = pickerTime(::GetDlgItem(m_hWnd, kStartTime));
    t.wHour = forward.StartHour;
    t.wMinute = forward.StartMinute;
    t.wSecond = 0;
    setPickerTime(::GetDlgItem(m_hWnd, kStartTime), t);
    st.wYear = forward.EndYear;
    st.wMonth = forward.EndMonth;
    st.wDay = forward.EndDay;
    setPickerTime(::GetDlgItem(m_hWnd, kEndDate), st);
    t = pickerTime(::GetDlgItem(m_hWnd, kEndTime));
    t.wHour = forward.EndHour;
    t.wMinute = forward.EndMinute;
    t.wSecond = 0;
    setPickerTime(::GetDlgItem(m_hWnd, kEndTime), t);
}

// Each end of the forwarding window combines the day from its date picker with the hour and minute
// from its time picker; seconds are not kept.
void CFaxAdvancedPage::readForwardingPickers() {
    SYSTEMTIME d = pickerTime(::GetDlgItem(m_hWnd, kStartDate));
    SYSTEMTIME t = pickerTime(::GetDlgItem(m_hWnd, kStartTime));
    forward.StartDay = static_cast<BYTE>(d.wDay);
    forward.StartMonth = static_cast<BYTE>(d.wMonth);
    forward.StartYear = d.wYear;
    forward.StartHour = static_cast<BYTE>(t.wHour);
    forward.StartMinute = static_cast<BYTE>(t.wMinute);
    d = pickerTime(::GetDlgItem(m_hWnd, kEndDate));
    t = pickerTime(::GetDlgItem(m_hWnd, kEndTime));
    forward.EndDay = static_cast<BYTE>(d.wDay);
    forward.EndMonth = static_cast<BYTE>(d.wMonth);
    forward.EndYear = d.wYear;
    forward.EndHour = static_cast<BYTE>(t.wHour);
    forward.EndMinute = static_cast<BYTE>(t.wMinute);
}

// Unlike forwarding, the clock keeps seconds. This runs on each user change to a clock picker, so
// clock holds the latest pick.
void CFaxAdvancedPage::readClock() {
    SYSTEMTIME d = pickerTime(::GetDlgItem(m_hWnd, kClockDate));
    SYSTEMTIME t = pickerTime(::GetDlgItem(m_hWnd, kClockTime));
    clock.Day = static_cast<BYTE>(d.wDay);
    clock.Month = static_cast<BYTE>(d.wMonth);
    clock.Year = d.wYear;
    clock.Hour = static_cast<BYTE>(t.wHour);
    clock.Minute = static_cast<BYTE>(t.wMinute);
    clock.Second = static_cast<BYTE>(t.wSecond);
}

// Ringer and speaker positions 0..3 map to four strings each; the other sliders show their number.
// The clock label and pickers are enabled only while the computer's time is not used.
void CFaxAdvancedPage::UpdateTexts() {
    setItemText(*this, kRingerText, tableString(kRingerTexts, slider(*this, kRinger), 4));
    setItemText(*this, kSpeakerText, tableString(kSpeakerTexts, slider(*this, kSpeaker), 4));
    setItemText(*this, kRetryIntervalText, framework::format("%d", slider(*this, kRetryInterval)));
    setItemText(*this, kRetryCountText, framework::format("%d", slider(*this, kRetryCount)));
    setItemText(*this, kDiscardText, framework::format("%d", slider(*this, kDiscard)));
    bool fromComputer = IsDlgButtonChecked(m_hWnd, kSyncTime) == BST_CHECKED;
    for (int id : {kSetToLabel, kClockDate, kClockTime}) enableItem(*this, id, !fromComputer);
}

// Covers the phone field, the four forwarding pickers and their three labels.
void CFaxAdvancedPage::EnableForwarding(bool on) {
    for (int id : {kPhone, kStartDate, kStartTime, kEndDate, kEndTime, kStartLabel, kEndLabel, kPhoneLabel})
        enableItem(*this, id, on);
}

LRESULT CFaxAdvancedPage::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_SHOWWINDOW:
        if (wParam) {
            theServices.GetFaxSettings(fax);
            theServices.ReadFaxForward(forward);
            // Setting the pickers under writing_ keeps their DTN_DATETIMECHANGE notifications from
            // marking the page changed.
            writing_ = true;
            setForwardingPickers();
            writing_ = false;
            // The exchange is skipped until OnInitDialog has finished.
            if (initialised) exchangeIn(nullptr);
            dlg_->returnPage = CSettingsDlg::Fax;
        } else {
            exchangeOut(nullptr);
            // A clock picked on this visit is sent unless the computer's time
            // is used; either way it is done with, so a later visit does not
            // send a time chosen now.
            if (clockChanged && IsDlgButtonChecked(m_hWnd, kSyncTime) != BST_CHECKED)
                theServices.SetPrinterClock(&clock);
            clockChanged = 0;
            if (dirty) {
                // Fax settings and forwarding are sent together whenever either has changed.
                theServices.SetFaxSettings(fax);
                theServices.SendFaxForward(&forward);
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
        // Defaults are handled even while writing_ is set; they reset both records and mark them
        // for sending.
        if (code == BN_CLICKED && id == kDefaults) {
            CMFPServices::GetDefaultFaxSettings(fax);
            CMFPServices::GetDefaultFaxForward(forward);
            exchangeIn(nullptr);
            dirty = 1;
            return 0;
        }
        // Notifications caused by the page's own writes stop here.
        if (writing_) break;
        if (code == BN_CLICKED && id == kSyncTime) {
            dirty = 1;
            // Refreshing the texts enables or disables the clock pickers for the new check box
            // state.
            UpdateTexts();
        } else if (code == BN_CLICKED &&
                   (id == kPrintId || id == kJournal || id == kForcedMemory || id == kEcm || id == kTone ||
                    id == kPulse)) {
            dirty = 1;
        } else if (code == CBN_SELCHANGE && id == kForwardMode) {
            dirty = 1;
            // The forwarding controls are enabled only for selections 1 and 2; 0 or no selection
            // disables them.
            EnableForwarding(comboSelection(*this, kForwardMode) > 0);
        } else if (code == EN_CHANGE && id == kPhone) {
            dirty = 1;
            // The phone number is copied into forward as it is typed, cut to 46 characters.
            readPhoneNumber();
        }
        break;
    }
    case WM_NOTIFY: {
        const NMHDR* nm = reinterpret_cast<const NMHDR*>(lParam);
        if (!nm || nm->code != DTN_DATETIMECHANGE || writing_) break;
        int id = static_cast<int>(nm->idFrom);
        // The clock pickers only set clockChanged, since the clock is sent on its own. The
        // forwarding pickers, ids 2240 to 2243 from start date to end time, mark the page dirty.
        if (id == kClockDate || id == kClockTime) {
            clockChanged = 1;
            readClock();
        } else if (id >= kStartDate && id <= kEndTime) {
            dirty = 1;
        }
        break;
    }
    }
    return CSkinDialog::WindowProc(message, wParam, lParam);
}
