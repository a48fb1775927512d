#include "setup/dacl/dacl.h"

#include "platform/framework/msgbox.h"
#include "setup/dacl/args.h"
#include "setup/dacl/setdacl.h"

namespace dacl {

DWORD run(const std::string& commandTail) {
    Args args = parseArgs(commandTail);
    if (args.usage) {
        MessageBoxA(0, kUsageText, kUsageCaption, MB_OK | MB_ICONINFORMATION);
        return 0;
    }
    if (args.tooLong) {
        // Refused whole rather than cut: a shortened path could name another key.
        Failure f{ERROR_INVALID_PARAMETER, "RegOpenKeyEx"};
        showSystemError(f);
        return f.code;
    }
    Failure f = setDaclOnKey(args.keyPath, args.mode);
    if (f.code != ERROR_SUCCESS) showSystemError(f);
    return f.code;
}

}  // namespace dacl
