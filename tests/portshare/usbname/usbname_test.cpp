// Usbname against the simulated K3820, through the library that loads it:
// which device ID text finds the USB printer, and the printer instance's
// port number.
#include "portshare/regutil.h"
#include "tests/portshare/fixture.h"

using namespace portshare;

namespace {

class Discovery : public PortshareMachine {};

TEST_F(Discovery, UsbPrinterIsFoundByTheTextOfItsDeviceId) {
    startHost(false);
    struct Row {
        const char* deviceId;       // the device's IEEE 1284 ID
        const char* deviceIdValue;  // "DeviceID" of the printer's key (nullptr: none)
        bool found;
    } rows[] = {
        {"MFG:Torvane;MDL:K3820;CLS:PRINTER;DES:Torvane K3820;", nullptr, true},
        {"MFG:Torvane;MDL:K3820;DES:Torvane K3820 Series", nullptr, true},        // no ';' after DES
        {"MFG:Torvane;DES:Other;CMT:Torvane K3820;", nullptr, false},            // only up to the ';' after DES
        {"MFG:Torvane;MDL:K3820;DES:TORVANE K3820;", nullptr, false},            // case-sensitive
        {"MFG:Torvane;MDL:K3820;DES:Other;", "MDL:K3820", true},                 // DeviceID looked for instead
        {"MFG:Torvane;MDL:K3820;DES:Torvane K3820;", "MDL:X9", false},
        {"MFG:Torvane;MDL:K3820;DES:Torvane K3820;", "", true},                  // an empty DeviceID is ignored
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.deviceId);
        device.setDeviceId(r.deviceId);
        std::string key = std::string("software\\Portshare\\") + kPrinter;
        if (r.deviceIdValue) setString(key, "DeviceID", r.deviceIdValue);
        StartPortshare(host);  // forgets the entries
        ASSERT_EQ(GetPrinterCID(kPrinter, 0), 1u);
        EXPECT_EQ(port().wPortType, r.found ? PORTTYPE_USB : PORTTYPE_UNRESOLVED);
        EXPECT_EQ(std::string(port().szDevice), r.found ? device.interfacePath(sim::Link::Usb) : "");
        EXPECT_EQ(std::string(port().szReadPath), port().szDevice);
        if (r.deviceIdValue) RegDeleteKeyA(HKEY_LOCAL_MACHINE, key.c_str());
    }
}

TEST_F(Discovery, UsbPortNumberComesFromTheInstanceInUse) {
    EXPECT_EQ(GetUSBPortNumber2k(kPrinter), 1);
    device.moveToHubPort(3);
    EXPECT_EQ(GetUSBPortNumber2k(kPrinter), 3);
    EXPECT_EQ(GetUSBPortNumber2k("Other Printer"), 0);
}

}  // namespace
