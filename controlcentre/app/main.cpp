// tvnk3820: the all-in-one control centre.
#include "controlcentre/app/settingsapp.h"
#include "platform/ipc/cmdline.h"
#include "platform/ipc/process.h"

// Runs the single application object on the command tail, shuts it down afterwards, and returns
// its exit code.
CSettingsApp theApp;

int main() {
    int code = theApp.start(ipc::commandTail(GetCommandLineA()));
    ccapp::shutdown(theApp);
    return code;
}
