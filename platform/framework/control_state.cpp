// Per-window state of the controls, control class registration and the
// dialog-item helpers.
#include "platform/framework/control_state.h"

#include <cctype>
#include <map>
#include <memory>
#include <mutex>

#include "platform/framework/dialog.h"
#include "platform/framework/trackbar_geometry.h"

namespace framework::detail {

namespace {
// Guards states(). state() returns its reference after unlocking; the reference stays valid until
// dropState for that window, because each state lives in its own heap block.
std::mutex g_mutex;
std::map<HWND, std::unique_ptr<ControlState>>& states() {
    static std::map<HWND, std::unique_ptr<ControlState>> m;
    return m;
}
}  // namespace

ControlState& state(HWND h) {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto& slot = states()[h];
    if (!slot) slot = std::make_unique<ControlState>();
    return *slot;
}

void dropState(HWND h) {
    std::lock_guard<std::mutex> lock(g_mutex);
    states().erase(h);
}

std::string windowText(HWND h) {
    int n = GetWindowTextLengthA(h);
    // Empty text and a failed length both give an empty string. The buffer holds one extra char
    // for the terminator, and the string is then cut to what GetWindowTextA copied.
    if (n <= 0) return {};
    std::string s(static_cast<size_t>(n) + 1, '\0');
    int got = GetWindowTextA(h, s.data(), n + 1);
    s.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return s;
}

void notifyParent(HWND control, WORD code) {
    HWND parent = GetParent(control);
    if (!parent) return;
    // The control id is cut to 16 bits in the low word of wParam, with the code in the high word.
    SendMessageA(parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID(control)), code),
                 static_cast<LPARAM>(control));
}

void setText(HWND h, const std::string& text) {
    SendMessageA(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

// Folds each byte with tolower. When one string is a prefix of the other, the shorter sorts first:
// "ab" against "ABC" gives -1.
int compareNoCase(const std::string& a, const std::string& b) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        int x = std::tolower(static_cast<unsigned char>(a[i])), y = std::tolower(static_cast<unsigned char>(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

void registerControlClasses(const ControlClass* classes, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        WNDCLASSEXA probe{};
        // A class GetClassInfoExA already knows is skipped, so whoever registered it first keeps
        // its procedure.
        if (GetClassInfoExA(0, classes[i].name, &probe)) continue;
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = classes[i].proc;
        wc.lpszClassName = classes[i].name;
        RegisterClassExA(&wc);
    }
}

}  // namespace framework::detail

using namespace framework::detail;

void InitCommonControls() {
    // Every base control is wrapped in painted<>, which handles painting, WM_SETREDRAW, fonts and
    // destruction before the control's own procedure sees a message.
    static const ControlClass entries[] = {
        {"Button", painted<buttonProc>},
        {"Static", painted<staticProc>},
        {"Edit", painted<editProc>},
        {"ListBox", painted<listBoxWithScrollProc>},
        {"ComboBox", painted<comboBoxProc>},
        {"msctls_trackbar32", painted<trackbarWithGeometryProc>},
        {"msctls_updown32", painted<upDownProc>},
        {"msctls_progress32", painted<progressProc>},
    };
    registerControlClasses(entries);
    registerListViewClasses();
    registerTabClass();
    registerOtherClasses();
    framework::registerDialogClass();
}

BOOL SetDlgItemTextA(HWND dialog, int id, LPCSTR text) {
    HWND h = GetDlgItem(dialog, id);
    if (!h) return FALSE;
    // A null text is set as the empty string.
    return SendMessageA(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : "")) ? TRUE : FALSE;
}

UINT GetDlgItemTextA(HWND dialog, int id, LPSTR buffer, int size) {
    HWND h = GetDlgItem(dialog, id);
    if (!h) {
        // A missing item still leaves an empty string in the caller's buffer.
        if (buffer && size > 0) buffer[0] = '\0';
        return 0;
    }
    return static_cast<UINT>(SendMessageA(h, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(buffer)));
}

BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned) {
    // When isSigned is set, the value is reinterpreted as an int, so 0xFFFFFFFF is written as
    // "-1".
    std::string s = isSigned ? std::to_string(static_cast<int>(value)) : std::to_string(value);
    return SetDlgItemTextA(dialog, id, s.c_str());
}

UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned) {
    if (translated) *translated = FALSE;
    HWND h = GetDlgItem(dialog, id);
    if (!h) return 0;
    std::string s = windowText(h);
    // Only spaces are skipped, before and after the number. A minus sign is accepted only when
    // isSigned, so "-1" fails an unsigned read.
    size_t i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    bool negative = false;
    if (isSigned && i < s.size() && s[i] == '-') {
        negative = true;
        ++i;
    }
    if (i >= s.size() || !std::isdigit(static_cast<unsigned char>(s[i]))) return 0;
    unsigned long long v = 0;
    for (; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i) {
        v = v * 10 + static_cast<unsigned>(s[i] - '0');
        // Overflow is checked after each digit. Signed input may reach 0x80000000, so
        // "-2147483648" passes, and the check below then rejects "2147483648", which has no minus.
        // Unsigned input fails above 0xFFFFFFFF.
        if (v > (isSigned ? 0x80000000ull : 0xFFFFFFFFull)) return 0;
    }
    while (i < s.size() && s[i] == ' ') ++i;
    // Any character left after the number and its trailing spaces fails the whole read, leaving
    // *translated FALSE.
    if (i != s.size()) return 0;
    if (isSigned && !negative && v > 0x7FFFFFFFull) return 0;
    if (translated) *translated = TRUE;
    // "  -42 " reads 42 with its sign, returns the UINT bit pattern of -42 and sets *translated to
    // TRUE.
    return negative ? static_cast<UINT>(-static_cast<long long>(v)) : static_cast<UINT>(v);
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
    HWND h = GetDlgItem(dialog, id);
    if (!h) return FALSE;
    SendMessageA(h, BM_SETCHECK, check, 0);
    return TRUE;
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
    HWND h = GetDlgItem(dialog, id);
    return h ? static_cast<UINT>(SendMessageA(h, BM_GETCHECK, 0, 0)) : 0;
}

BOOL CheckRadioButton(HWND dialog, int first, int last, int check) {
    // Ids in first..last without a window are skipped. A check id outside the range unchecks every
    // button, and the answer is TRUE regardless.
    for (int id = first; id <= last; ++id) {
        HWND h = GetDlgItem(dialog, id);
        if (h) SendMessageA(h, BM_SETCHECK, id == check ? BST_CHECKED : BST_UNCHECKED, 0);
    }
    return TRUE;
}

LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
    HWND h = GetDlgItem(dialog, id);
    return h ? SendMessageA(h, message, wParam, lParam) : 0;
}
