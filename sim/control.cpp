/*
 * Interprets one control line against a K3820Sim: the first word picks the command, numbers are
 * read as whole decimal words, and hex arguments go through fromHex. Setters read the simulator's
 * current faults, options, scanner setup or bay, change one field and write the whole value back,
 * so other fields keep their values. A command that parses and has no result text answers "ok"; a
 * rejected one answers "error: " followed by the line.
 */
#include "sim/control.h"

#include <cstdio>
#include <sstream>

#include "platform/base/machine.h"

namespace sim {

std::string toHex(const Bytes& bytes) {
    std::string s;
    // Four bytes fit a blank, two digits and the terminator; {0x0A, 0xFF} gives "0A FF".
    char buf[4];
    for (size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(buf, sizeof buf, i ? " %02X" : "%02X", bytes[i]);
        s += buf;
    }
    return s;
}

bool fromHex(const std::string& text, Bytes* out) {
    out->clear();
    // high holds the first digit of a pair, or -1 when none is pending. Blanks are skipped even
    // inside a pair, so "A B" gives 0xAB. On false, out keeps the bytes decoded before the
    // failure.
    int high = -1;
    for (char c : text) {
        if (c == ' ' || c == '\t') continue;
        int d = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                                          : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
        if (d < 0) return false;
        if (high < 0) {
            high = d;
        } else {
            out->push_back(uint8_t(high << 4 | d));
            high = -1;
        }
    }
    // A pending digit means an odd count: "ABC" fails.
    return high < 0;
}

namespace {

// Reads one blank-delimited word and accepts it only if strtol used all of it, so "12x" fails; the
// word is consumed either way.
bool number(std::istringstream& in, long* v) {
    std::string word;
    if (!(in >> word)) return false;
    char* end = nullptr;
    *v = std::strtol(word.c_str(), &end, 10);
    return end && *end == 0;
}

// The remainder of the line with leading spaces removed (tabs are kept), or "" when nothing is
// left.
std::string rest(std::istringstream& in) {
    std::string r;
    std::getline(in, r);
    size_t first = r.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : r.substr(first);
}

const char* linkName(Link l) {
    switch (l) {
    case Link::Parallel: return "parallel";
    case Link::Usb: return "usb";
    case Link::UsbMaker: return "maker";
    }
    // Returns "?" for a value outside the three cases.
    return "?";
}

// Decimal values joined by commas, as in "80,48".
std::string joined(const uint8_t* v, size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        if (i) s += ',';
        s += std::to_string(v[i]);
    }
    return s;
}

// "bay ..." lines: set a stall's codes, an ink count or an alignment value,
// or (alone) report the whole bay.
std::string bayLine(K3820Sim& sim, std::istringstream& in, const std::string& bad) {
    std::string what;
    // The bay is a copy, written back only after every check passes, so a bad line leaves it
    // unchanged.
    CartridgeBay bay = sim.cartridgeBay();
    if (!(in >> what)) {
        std::string ink;
        for (size_t i = 0; i < bay.inkUsed.size(); ++i) {
            if (i) ink += ',';
            ink += std::to_string(bay.inkUsed[i]);
        }
        return "stored=" + joined(bay.stored.data(), 2) + " detected=" + joined(bay.detected.data(), 2) +
               " alert=" + std::to_string(bay.alert) + " ink=" + ink +
               " align=" + joined(bay.alignment.data(), bay.alignment.size()) +
               " records=" + std::to_string(bay.recordsReceived.size());
    }
    // Both numbers are required and must not be negative. For example, "bay ink 2 500" sets
    // inkUsed[2] to 500 and "bay align 6 8" sets alignment[6] to 8.
    long a = 0, b = 0;
    if (!number(in, &a) || !number(in, &b) || a < 0 || b < 0) return bad;
    if (what == "stored" || what == "detected") {
        if (a > 255 || b > 255) return bad;
        auto& stall = what == "stored" ? bay.stored : bay.detected;
        stall[0] = uint8_t(a);
        stall[1] = uint8_t(b);
    } else if (what == "ink") {
        if (size_t(a) >= bay.inkUsed.size() || b > 0xFFFFFFFFL) return bad;
        bay.inkUsed[size_t(a)] = uint32_t(b);
    } else if (what == "align") {
        if (size_t(a) >= bay.alignment.size() || b > 255) return bad;
        bay.alignment[size_t(a)] = uint8_t(b);
    } else {
        return bad;
    }
    sim.setCartridgeBay(bay);
    return "ok";
}

}  // namespace

std::string runControl(K3820Sim& sim, const std::string& line, bool* quit) {
    std::istringstream in(line);
    std::string verb;
    in >> verb;
    long a = 0, b = 0, c = 0;
    // Built once; every rejection below returns it.
    const std::string bad = "error: " + line;
    if (verb == "plug") {
        sim.plug();
    } else if (verb == "unplug") {
        sim.unplug();
    } else if (verb == "hub") {
        if (!number(in, &a)) return bad;
        sim.moveToHubPort(int(a));
    } else if (verb == "attach") {
        std::string kind;
        in >> kind;
        if (!number(in, &a)) return bad;
        // Any other kind word gives Link(0), which is answered as an error.
        Link l = kind == "parallel" ? Link::Parallel : kind == "usb" ? Link::Usb : kind == "maker" ? Link::UsbMaker
                                                                                                 : Link(0);
        if (l == Link(0)) return bad;
        sim.setAttached(l, a != 0);
    } else if (verb == "lpt") {
        if (!number(in, &a)) return bad;
        sim.setLpt(int(a));
    } else if (verb == "busy") {
        if (!number(in, &a)) return bad;
        sim.setBusy(a != 0);
    } else if (verb == "version") {
        if (!number(in, &a)) return bad;
        sim.setFirmwareVersion(int(a));
    } else if (verb == "id") {
        sim.setDeviceId(rest(in));
    } else if (verb == "alert") {
        if (!number(in, &a) || !number(in, &b) || !number(in, &c)) return bad;
        // The casts keep only each number's low byte, so 257 becomes 1.
        sim.pushAlert(uint8_t(a), uint8_t(b), uint8_t(c));
    } else if (verb == "raw") {
        Bytes bytes;
        if (!fromHex(rest(in), &bytes)) return bad;
        sim.pushUnsolicited(bytes);
    } else if (verb == "panel") {
        Bytes bytes;
        // Needs exactly as many bytes as PanelEvent holds; they fill its fields in order from byte
        // 0.
        if (!fromHex(rest(in), &bytes) || bytes.size() != sizeof(PanelEvent)) return bad;
        PanelEvent e{bytes[0], bytes[1], bytes[2], bytes[3], bytes[4], bytes[5],
                     bytes[6], bytes[7], bytes[8], bytes[9], bytes[10]};
        sim.pushPanelEvent(e);
    } else if (verb == "fault") {
        std::string what;
        in >> what;
        // Faults start from the current set, so a fault line changes one field; "fault off"
        // replaces them all with defaults.
        Faults f = sim.faults();
        if (what == "off") {
            f = Faults{};
        } else if (what == "junk") {
            if (!fromHex(rest(in), &f.junk)) return bad;
        } else if (what == "mute") {
            // The commands (byte 6 of the frame, in hex) left unanswered.
            if (!fromHex(rest(in), &f.silentCommands)) return bad;
        } else {
            // Every other fault name needs a number, and the number is read before the name is
            // checked. An unknown name followed by a valid number is still an error.
            if (!number(in, &a)) return bad;
            if (what == "silent")
                f.silent = a != 0;
            else if (what == "slow")
                f.slowMs = DWORD(a);
            else if (what == "hold")
                f.held = a != 0;
            else if (what == "late")
                f.late = a != 0;
            else if (what == "short")
                f.shortBy = size_t(a);
            else if (what == "extra")
                f.extraBytes = size_t(a);
            else if (what == "pad")
                f.padBody = size_t(a);
            else if (what == "count")
                f.countDelta = int(a);
            else if (what == "idfail")
                f.idFailures = int(a);
            else if (what == "idpass")
                f.idPassesFirst = int(a);
            else if (what == "noreturn")
                f.neverReturns = a != 0;
            else if (what == "vanish")
                f.vanishAfterImageBytes = size_t(a);
            else
                return bad;
        }
        sim.setFaults(f);
    } else if (verb == "parts" || verb == "coalesce" || verb == "zlp" || verb == "programming") {
        // Negative values are refused for these four options; each verb changes only its own
        // field.
        if (!number(in, &a) || a < 0) return bad;
        Options o = sim.options();
        if (verb == "parts") o.partBody = size_t(a);
        if (verb == "coalesce") o.coalesce = a != 0;
        if (verb == "zlp") o.zeroLengthAfter64 = a != 0;
        if (verb == "programming") o.programmingMs = DWORD(a);
        sim.setOptions(o);
    } else if (verb == "feeder") {
        // The sheets in the document feeder: the machine setting the
        // device's data source takes a sheet from for every page it scans.
        if (!number(in, &a) || a < 0) return bad;
        // The count is stored as decimal text under the machine setting ScannerFeeder.
        machine::setSetting("ScannerFeeder", std::to_string(a));
    } else if (verb == "glass") {
        // A PPM or PGM picture file at a resolution, laid on the scanner's glass.
        if (!number(in, &a) || a <= 0) return bad;
        // The resolution read above must be positive. The picture path is the rest of the line,
        // blanks included, and a file readPicture rejects is an error.
        Glass g;
        if (!readPicture(rest(in), int(a), &g)) return bad;
        sim.scanner().setGlass(g);
    } else if (verb == "scanner") {
        std::string what;
        in >> what;
        ScannerSetup s = sim.scanner().setup();
        // The vendor takes the rest of the line; every other scanner field takes a non-negative
        // number.
        if (what == "vendor") {
            s.vendor = rest(in);
        } else {
            if (!number(in, &a) || a < 0) return bad;
            if (what == "reserved")
                s.reservedByAnother = a != 0;
            else if (what == "busy")
                s.busyPolls = int(a);
            else if (what == "flags")
                s.flags = uint8_t(a);
            else if (what == "block")
                s.blockLines = int(a);
            else if (what == "trailing")
                s.trailingLines = int(a);
            else if (what == "byte52")
                s.colourRefused = uint8_t(a);
            else if (what == "datafailed")
                s.dataFailed = a != 0;
            else
                return bad;
        }
        sim.scanner().setSetup(s);
    } else if (verb == "printer") {
        std::string what;
        in >> what;
        // Only "printer alert N" is accepted, with N from 0 to 255.
        if (what != "alert" || !number(in, &a) || a < 0 || a > 255) return bad;
        sim.setPrinterAlert(uint8_t(a));
    } else if (verb == "bay") {
        return bayLine(sim, in, bad);
    } else if (verb == "log") {
        std::string out;
        // One text line per log entry: its time, what, link name and bytes in hex.
        for (const auto& e : sim.log())
            out += std::to_string(e.time) + " " + e.what + " " + linkName(e.link) + " " + toHex(e.bytes) + "\n";
        return out;
    } else if (verb == "writes") {
        std::string out;
        for (const auto& w : sim.writes()) out += toHex(w) + "\n";
        return out;
    } else if (verb == "data") {
        Bytes d = sim.dataReceived();
        // A 32-bit FNV-1a hash: start from the offset basis 2166136261, then for each byte XOR it
        // in and multiply by 16777619. The result prints as eight hex digits.
        uint32_t h = 2166136261u;
        for (uint8_t b : d) h = (h ^ b) * 16777619u;
        char sum[16];
        std::snprintf(sum, sizeof sum, "%08X", unsigned(h));
        return "bytes=" + std::to_string(d.size()) + " fnv=" + sum;
    } else if (verb == "clearlog") {
        sim.clearLog();
    } else if (verb == "status") {
        LinkState s = sim.linkState();
        return "plugged=" + std::to_string(s.plugged) + " hub=" + std::to_string(s.hubPort) +
               " version=" + std::to_string(sim.firmwareVersion()) + " events=" +
               std::to_string(sim.panelEventsQueued()) + " queued=" + std::to_string(sim.pending(Link::Usb));
    } else if (verb == "quit") {
        // The flag is set only when the caller passed one; the answer is still "ok".
        if (quit) *quit = true;
    } else {
        return bad;
    }
    return "ok";
}

}  // namespace sim
