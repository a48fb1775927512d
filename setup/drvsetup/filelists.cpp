/*
 * Holds the package's two file lists and builds from the driver list the dependent-file string
 * that driver registration hands to AddPrinterDriverA. Some names appear in both lists, because
 * the system-directory and driver-directory copies are separate.
 */
#include "setup/drvsetup/filelists.h"

#include <vector>

#include "platform/base/wstr.h"

namespace drvsetup {

const std::array<const char*, 11> kSystemFiles = {
    "QRV_PSU.EXE", "QRVBCE.DLL",   "QRVBCES.EXE", "qrvlmpm.dll", "QRV2KUSB.DLL", "QRVP2P32.DLL",
    "QRVPPS.EXE",  "Portshare.exe", "Portshare.dll", "Usbname.dll", "vx4inst.exe",
};

const std::array<const char*, 40> kDriverFiles = {
    "kt38driv.dll", "kt38ui.dll",    "kt38strn.dll", "kt38ntd$.ini", "kt38NTUI.HLP", "kt38HH.HLP",
    "kt38NTCP.HLP", "HELPCOL.DLL",   "helpcol32.dll", "kt38algn.out", "kt38algk.out", "kt38cln.out",
    "kt38clnk.out", "kt38tstp.out",  "kt38rme.doc",  "support.hlp",  "qrvstat.ini",  "kt38SW32.EXE",
    "qrvstat.dll",  "qrvdrvin.exe",  "unpackw32.dll", "k3print.dll", "qedf.dll",     "SOUNDS.ZIP",
    "KT38.INF",     "vx4inst.exe",   "QRV_PSU.EXE",  "qrvdwnld.dll", "QRVBCE.DLL",   "QRVBCES.EXE",
    "qrvlmpm.dll",  "tvqwww.htm",    "qrvgo1.exe",   "qrvreg.exe",   "terms.txt",    "flipside1.prn",
    "flipside2.prn", "QRV2KUSB.DLL", "QRVP2P32.DLL", "QRVPPS.EXE",
};

// Builds a zero-separated multi-string, keeping the first spelling of each name: "a.dll", "A.DLL",
// "b.ini" give "a.dll\\0b.ini\\0\\0".
std::string dependentFileList() {
    std::vector<std::string> taken;
    std::string list;
    for (const char* name : kDriverFiles) {
        bool seen = false;
        // The comparison ignores case, so a name that differs from an earlier one only in case
        // counts as seen.
        for (const std::string& t : taken) seen = seen || strEqualNoCase(t, name);
        if (seen) continue;
        taken.emplace_back(name);
        list += name;
        // Appending the name with += stops at its own zero, so the separator has to be pushed
        // explicitly.
        list.push_back('\0');
    }
    // The extra zero ends the list; an empty list would be just the two final zeros minus one,
    // that is a single zero.
    list.push_back('\0');
    return list;
}

}  // namespace drvsetup
