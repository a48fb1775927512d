// A machine whose shared sections cannot be mapped: every export answers its
// failure code (nothing is thrown across the library's C exports, nothing
// is granted from the process's stand-in tables), and the library maps the
// sections once the machine allows it again.
#include <fstream>
#include <functional>

#include "tests/portshare/fixture.h"

using namespace portshare;

namespace {

class Sections : public PortshareMachine {};

TEST_F(Sections, AMachineWhoseSectionsCannotBeMappedGetsFailureCodes) {
    {
        // The folder of the sections is a file on this machine.
        TestRoot broken;
        std::ofstream(broken.path() / "shm") << "not a folder";
        PortshareReattach();
        ASSERT_FALSE(sectionsMapped());

        BYTE reply[256] = {};
        BYTE data[16] = {};
        struct Call {
            const char* what;
            std::function<DWORD()> call;
            DWORD answer;
        } calls[] = {
            // First, so that the requests below would be granted if the host
            // were kept anywhere.
            {"StartPortshare", [&] { return StartPortshare(host); }, 0},
            {"RequestCommPriority", [&] { return RequestCommPriority(client, kPrinter, 0); }, PORT_NOHOST},
            {"RequestPrinter", [&] { return RequestPrinter(client, kPrinter, 0); }, PORT_NOHOST},
            {"GetPrinterCID", [&] { return GetPrinterCID(kPrinter, 0); }, PORT_NOHOST},
            {"CheckCPortStatus", [&] { return CheckCPortStatus(kPrinter); }, PORT_NOHOST},
            {"ReleaseCommPriority", [&] { return ReleaseCommPriority(client, 1); }, 0},
            {"ReleasePrinter", [&] { return ReleasePrinter(client, 1); }, 0},
            {"RegisterForAlert", [&] { return RegisterForAlert(client, kPrinter, 0); }, 0},
            {"UnRegisterForAlert", [&] { return UnRegisterForAlert(client, 1); }, 0},
            {"SendCommand",
             [&] { return DWORD(SendCommand(1, MODE_PACKET, CMD_BUSY_QUERY, 7, reply, sizeof reply)); }, 0},
            {"SendCommandScanner",
             [&] { return DWORD(SendCommandScanner(1, MODE_PACKET, CMD_BUSY_QUERY, 7, reply, 8)); }, 0},
            {"SendCommandPrinter",
             [&] { return DWORD(SendCommandPrinter(1, MODE_PACKET, CMD_BUSY_QUERY, 7, reply, sizeof reply)); }, 0},
            {"SendDataBlock", [&] { return DWORD(SendDataBlock(1, MODE_PACKET, data, sizeof data)); }, 0},
            {"ReadDataBlock", [&] { return DWORD(ReadDataBlock(1, MODE_PACKET, reply, sizeof reply)); }, 0},
            {"CheckCommPriority", [] { return CheckCommPriority(); }, 0},
            {"CheckCtrlComm", [] { return CheckCtrlComm(); }, 0},
            {"GetPrintStatus", [] { return GetPrintStatus(0); }, 0},
            {"ControlProc", [] { return ControlProc(1); }, 0},
            {"GlobalMonitor", [] { return GlobalMonitor(); }, 0},
            {"HandlePlugin", [] { return HandlePlugin(DBT_DEVICEARRIVAL); }, 1},
            {"ReadProc", [] { return ReadProc(0); }, 0},
            {"WriteProc", [] { return WriteProc(0); }, 0},
            {"SendError", [] { return DWORD(SendError(0, 0)); }, 0},
            {"PostError", [] { return PostError(0, 0); }, 0},
            {"EndPortshare", [] { return EndPortshare(0); }, 0},
        };
        for (const Call& c : calls) EXPECT_EQ(c.call(), c.answer) << c.what;
        EXPECT_EQ(threadStarts, 0);
        EXPECT_TRUE(writes().empty());
    }
    // The machine of the fixture maps again, and its port is granted.
    PortshareReattach();
    ASSERT_TRUE(sectionsMapped());
    startHost(false);
    EXPECT_EQ(RequestCommPriority(client, kPrinter, 0), 1u);
}

}  // namespace
