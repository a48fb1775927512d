// A second process for the ipc tests. Modes:
//   section <name> <value>  attach the 64-byte section, answer its first word as exit code,
//                           store <value>, set "peer-ready", wait for "peer-go", detach
//   report <code>           write the command line, arguments, show command and current
//                           directory to c/peer-report.txt, exit with <code>
//   mutex <name>            take the named mutex and end without releasing it
//   sleep                   wait until killed
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "platform/base/clock.h"
#include "platform/base/handles.h"
#include "platform/base/machine.h"
#include "platform/ipc/process.h"
#include "platform/ipc/section.h"
#include "platform/ipc/sync.h"

int main(int argc, char** argv) {
    if (argc < 2) return 100;
    std::string mode = argv[1];
    if (mode == "section" && argc >= 4) {
        HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, "peer-ready");
        HANDLE go = CreateEventA(nullptr, TRUE, FALSE, "peer-go");
        auto* words = static_cast<DWORD*>(ipc::sectionAttach(argv[2], 64));
        if (!words) return 101;
        DWORD seen = ipc::sharedWord(words[0]).load();
        ipc::sharedWord(words[0]).store(static_cast<DWORD>(std::atoi(argv[3])));
        SetEvent(ready);
        if (WaitForSingleObject(go, 30000) != WAIT_OBJECT_0) return 102;
        ipc::sectionDetach(words);
        CloseHandle(ready);
        CloseHandle(go);
        return static_cast<int>(seen & 0xFF);
    }
    if (mode == "report" && argc >= 3) {
        STARTUPINFOA si;
        GetStartupInfoA(&si);
        std::ofstream out(machine::root() / "c" / "peer-report.txt");
        out << GetCommandLineA() << "\n";
        for (int i = 1; i < argc; ++i) out << "[" << argv[i] << "]";
        out << "\n" << si.wShowWindow << "\n" << machine::currentDirectory() << "\n";
        return std::atoi(argv[2]);
    }
    if (mode == "mutex" && argc >= 3) {
        // Opening an existing mutex does not take it: wait for it.
        HANDLE m = CreateMutexA(nullptr, TRUE, argv[2]);
        return m && WaitForSingleObject(m, 0) == WAIT_OBJECT_0 ? 0 : 103;
    }
    if (mode == "sleep") {
        for (;;) Sleep(1000);
    }
    return 100;
}
