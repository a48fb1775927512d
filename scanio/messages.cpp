#include "scanio/messages.h"

#include <algorithm>
#include <vector>

#include "platform/files/profile.h"
#include "platform/framework/msgbox.h"
#include "platform/window/window.h"

namespace scanio {

std::string profileString(const char* file, const char* section, const char* key, const char* defaultValue,
                          size_t maxChars) {
    // Our callers ask for short texts; the buffer never grows past 64 KB.
    std::vector<char> buffer(std::min<size_t>(maxChars, 65535) + 1);
    // A bare file name is the Windows directory's to the profile calls.
    DWORD n = GetPrivateProfileStringA(section, key, defaultValue, buffer.data(), DWORD(buffer.size()), file);
    return std::string(buffer.data(), n);
}

void ShowScanMessage(int n) {
    std::string key = "MSG" + std::to_string(n);
    std::string text = profileString("WexdMSG.loc", "PIMSEL MSG", key.c_str(), "UNKNOWN", 255);
    std::string caption = profileString("WexdMSG.loc", "PIMSEL MSG", "MSGTitle", "UNKNOWN", 63);
    MessageBoxA(GetFocus(), text.c_str(), caption.c_str(), MB_SYSTEMMODAL | MB_ICONWARNING);
}

}  // namespace scanio
