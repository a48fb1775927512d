// drvsetup: installs ("-i<dir>", "-r") or removes ("-d") the printer package.
#include "platform/ipc/process.h"
#include "setup/drvsetup/drvsetup.h"

int main() { return drvsetup::run(GetCommandLineA()); }
