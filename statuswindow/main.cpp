// kt38sw32: the status window and control program.
#include <cstring>

#include "platform/ipc/cmdline.h"
#include "platform/ipc/process.h"
#include "statuswindow/program.h"

int main() {
    STARTUPINFOA si{};
    si.cb = sizeof si;
    GetStartupInfoA(&si);
    // The show command from the startup info is used only when STARTF_USESHOWWINDOW is set.
    // Otherwise the window shows normally.
    int show = (si.dwFlags & STARTF_USESHOWWINDOW) ? si.wShowWindow : SW_SHOWNORMAL;
    return sw::StatusWindowMain(ipc::commandTail(GetCommandLineA()), show);
}
