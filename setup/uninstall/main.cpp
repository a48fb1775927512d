// tvnuninstall: the package's scripted uninstaller.
#include "platform/ipc/cmdline.h"
#include "platform/ipc/process.h"
#include "setup/uninstall/uninstall.h"

int main() { return tvnuninstall::runUninstaller(ipc::commandTail(GetCommandLineA())); }
