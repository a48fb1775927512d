/*
 * Splits a printer command stream into commands, jobs, sheets and swaths, and renders a sheet's
 * swaths into per-ink dot counts. decode walks the bytes once and frames each command by a length
 * that depends on its code, then acts on it. A current sheet pointer and a vertical position y
 * carry state from one command to the next: a paper load sets both, vertical moves and swath
 * advances add to y, and an eject clears the sheet. Any command that cannot be read is reported
 * through note and left out of the results. The ink tables, drop area and plane geometry feed
 * forEachDot, which render and the picture code use.
 */
#include "tools/cmdstream/cmdstream_decoder.h"

namespace cmdstream {

namespace {

// Frame lengths and swath fields are big-endian, while control-string fields are little-endian:
// the bytes 01 02 read as 258 here and as 513 through le16.
uint32_t be16(const uint8_t* p) { return (uint32_t(p[0]) << 8) | p[1]; }
uint32_t be32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}
uint32_t le16(const uint8_t* p) { return p[0] | (uint32_t(p[1]) << 8); }

// The stream's job at hand (a first one when bytes come before any job
// control string).
Job& currentJob(Stream& s) {
    if (s.jobs.empty()) s.jobs.emplace_back();
    return s.jobs.back();
}

// Notes what could not be read: the first such thing of the stream and of
// its job.
void note(Stream& s, size_t at, const std::string& why) {
    const std::string what = why + " at offset " + std::to_string(at);
    // Only the first problem of the stream is kept in its error, but every later one still marks
    // the job at hand, so a job's error can differ from the stream's.
    if (s.ok) {
        s.ok = false;
        s.error = what;
    }
    Job& job = currentJob(s);
    if (job.ok) {
        job.ok = false;
        job.error = what;
    }
}

// Where the next command starts after bytes that are none (n when none does).
size_t nextCommand(const uint8_t* b, size_t n, size_t from) {
    // Stops one byte short of the end because a command needs both escape bytes; a lone 0x1B as
    // the last byte is skipped and n is returned.
    for (size_t at = from; at + 1 < n; ++at)
        if (b[at] == 0x1B && b[at + 1] == 0x2A) return at;
    return n;
}

// Decompresses the columns of a swath body; false when the body does not
// match the header.
bool expandColumns(const uint8_t* body, size_t length, Swath& w, std::string& why) {
    // With 24 or 26 bytes per column this gives 12 or 13 two-byte words, and each word has one bit
    // of the column's mask.
    size_t words = w.bytesPerColumn / 2;
    w.data.assign(size_t(w.columns) * w.bytesPerColumn, 0);
    size_t at = 0;
    for (size_t k = 0; k < w.columns; ++k) {
        // Direction 2 fills the columns back to front, so the first column in the body lands as
        // the last column of data.
        size_t col = w.direction == 2 ? w.columns - 1 - k : k;
        uint8_t* out = w.data.data() + col * w.bytesPerColumn;
        if (at + 2 > length) {
            why = "compressed swath ends inside a mask";
            return false;
        }
        uint32_t mask = be16(body + at);
        at += 2;
        // Bit 0x2000 of the mask picks the form. In the zero form a set bit i means word i is
        // zero. Otherwise a set bit i above 0 repeats word i-1, and bit 0 is ignored. Example: 12
        // words with mask 0x0006 read word 0, copy it into words 1 and 2, then read words 3 to 11,
        // so the column takes 2 + 20 bytes.
        bool zeroForm = (mask & 0x2000) != 0;
        for (size_t i = 0; i < words; ++i) {
            bool implied = zeroForm ? (mask >> i) & 1 : (i > 0 && ((mask >> i) & 1));
            if (implied) {
                if (zeroForm) {
                    out[2 * i] = out[2 * i + 1] = 0;
                } else {
                    out[2 * i] = out[2 * i - 2];
                    out[2 * i + 1] = out[2 * i - 1];
                }
                continue;
            }
            if (at + 2 > length) {
                why = "compressed swath ends inside a word";
                return false;
            }
            out[2 * i] = body[at];
            out[2 * i + 1] = body[at + 1];
            at += 2;
        }
    }
    // The body must be used up exactly. Any bytes left after the last column mean the header's
    // column count does not match the body.
    if (at != length) {
        why = "compressed swath has " + std::to_string(length - at) + " bytes left over";
        return false;
    }
    return true;
}

}  // namespace

Stream decode(const std::vector<uint8_t>& bytes) {
    Stream s;
    const uint8_t* b = bytes.data();
    size_t n = bytes.size();
    size_t at = 0;
    // Persist across commands: sheet is the loaded sheet or null, and y is the head position in
    // 1/1200 inch since that sheet's paper load.
    Sheet* sheet = nullptr;
    uint32_t y = 0;
    while (at < n) {
        if (b[at] == 0) {  // idle
            ++at;
            continue;
        }
        // A command needs at least its two escape bytes and a code byte. Anything else is reported
        // once and skipped up to the next escape pair.
        if (at + 3 > n || b[at] != 0x1B || b[at + 1] != 0x2A) {
            note(s, at, "not a command");
            at = nextCommand(b, n, at + 1);
            continue;
        }
        Command c;
        c.code = b[at + 2];
        c.offset = at;
        size_t len = 0;
        // A frame the command's own length cannot give is as long as its
        // fixed part: the printer takes that much and reads on behind it.
        switch (c.code) {
        case 0x81:
            // When the length field itself is cut off, decoding stops here and returns what has
            // been read so far.
            if (at + 5 > n) return note(s, at, "short control string"), s;
            len = be16(b + at + 3);
            // A declared length below the fixed part, say 3, is raised to 5, so the frame still
            // moves past the command and reading continues behind it.
            if (len < 5) {
                note(s, at, "control string shorter than its length field");
                len = 5;
            }
            break;
        case 0x24:
            if (at + 7 > n) return note(s, at, "short swath header"), s;
            len = be32(b + at + 3);
            if (len < 34) {
                note(s, at, "swath shorter than its header");
                len = 34;
            }
            break;
        case 0x03: len = 5; break;
        case 0x07:
            if (at + 4 > n) return note(s, at, "short 7 command"), s;
            c.sub = b[at + 3];
            // Subcommands 0x76, 0x73 and 0x74 carry one argument byte after the subcommand, which
            // gives them a five-byte frame.
            if (c.sub == 0x76 || c.sub == 0x73 || c.sub == 0x74)
                len = 5;
            else if (c.sub == 0x65 || c.sub == 0x63)
                len = 4;
            else
                len = 4;  // unknown: read below
            break;
        case 0x6D: len = 11; break;
        case 0x82: len = 8; break;
        case 0x05: len = 4; break;
        default:
            note(s, at, "unknown command");
            at = nextCommand(b, n, at + 1);
            continue;
        }
        // A frame running past the end ends decoding. The command is not recorded, and the stream
        // so far is returned.
        if (at + len > n) return note(s, at, "command runs past the stream"), s;
        c.bytes.assign(b + at, b + at + len);
        const uint8_t* p = b + at;
        const size_t here = at;
        at += len;
        // A command that cannot be read is taken whole and not printed.
        auto damaged = [&](const char* why) {
            note(s, here, why);
            if (sheet) ++sheet->damaged;
        };
        switch (c.code) {
        case 0x81: {
            // The job starts at this string even when the string is rejected just below, so the
            // bytes that follow belong to the new job.
            Job job;
            job.offset = here;
            job.firstSheet = s.sheets.size();
            s.jobs.push_back(job);
            // A readable control string is exactly 28 bytes with 'Q' 'J' at bytes 5 and 6. Its
            // fields are read from byte 10 on.
            if (len != 28 || p[5] != 'Q' || p[6] != 'J') {
                damaged("bad control string");
                continue;
            }
            ++s.controlStrings;
            s.dpi = le16(p + 10);
            // For example, 600 dpi gives 2 and 2400 dpi gives 8. Values below 300 give 0.
            s.hFactor = s.dpi / 300;
            s.layout = le16(p + 12);
            s.width = le16(p + 14);
            s.length = le16(p + 16);
            s.bitsPerPixel = le16(p + 18);
            s.leftMargin = le16(p + 20);
            s.topMargin = le16(p + 22);
            s.alignB = le16(p + 24);
            break;
        }
        case 0x82:
            ++s.endOfJob;
            ++currentJob(s).endOfJob;
            break;
        case 0x07:
            c.arg = len == 5 ? p[4] : 0;
            if (c.sub == 0x76) {
                if (c.arg) ++s.startMarks; else ++s.endMarks;
            } else if (c.sub == 0x73) {
                s.paperSources.push_back(char(c.arg));
            } else if (c.sub == 0x74) {
                s.bannerModes.push_back(c.arg);
            } else if (c.sub == 0x65) {
                if (sheet) sheet->ejected = true;
                sheet = nullptr;
            } else if (c.sub == 0x63) {
                // The end of a paper load is accepted only while a sheet is loaded and not yet
                // ejected.
                if (s.sheets.empty() || s.sheets.back().ejected || !sheet) {
                    damaged("paper-load end without a paper load");
                    continue;
                }
            } else {
                damaged("unknown 7 command");
                continue;
            }
            break;
        case 0x6D:
            // A sheet still loaded is pushed out by the next.
            if (sheet) damaged("paper load on a loaded sheet");
            // A sheet that was still loaded is left unejected. It has already counted one damaged
            // command for this load, and sheet now points at the new one.
            s.sheets.emplace_back();
            sheet = &s.sheets.back();
            sheet->paperValue = uint16_t(be16(p + 5));
            ++currentJob(s).sheetCount;
            // Swath positions count from this paper load, so y starts again at zero on each sheet.
            y = 0;
            break;
        case 0x03:
            if (!sheet) {
                damaged("vertical move without paper");
                continue;
            }
            // The move is added to y in 1/1200 inch. It only places the swaths that follow.
            y += be16(p + 3);
            break;
        case 0x05:
            c.arg = p[3];
            break;
        case 0x24: {
            if (!sheet) {
                damaged("swath without paper");
                continue;
            }
            Swath w;
            // Index of the sheet this swath is being added to, which is always the last in
            // s.sheets.
            w.sheet = int(s.sheets.size()) - 1;
            w.index = int(sheet->swaths.size());
            w.y = y;
            w.penCode = p[7];
            w.direction = p[8];
            w.blackOrPhoto = p[9];
            w.bytesPerColumn = p[10];
            w.density = p[11];
            w.compressed = p[12] == 1;
            w.columns = uint16_t(be16(p + 13));
            w.firstPos = uint16_t(be16(p + 15));
            w.lastPos = uint16_t(be16(p + 17));
            w.advanceAfter = uint16_t(be16(p + 19));
            for (int i = 0; i < 3; ++i) w.drops[i] = uint16_t(be16(p + 21 + 2 * i));
            w.nextPenCode = p[27];
            w.nextDirection = p[28];
            w.nextBlackOrPhoto = p[29];
            w.nextFirstPos = uint16_t(be16(p + 30));
            w.nextLastPos = uint16_t(be16(p + 32));
            // The header is parsed in full before these checks, but a swath that fails a check is
            // dropped along with it.
            if (w.bytesPerColumn != 24 && w.bytesPerColumn != 26) {
                damaged("bad bytes per column");
                continue;
            }
            if (p[12] > 1) {
                damaged("bad compression flag");
                continue;
            }
            if (w.compressed) {
                std::string why;
                if (!expandColumns(p + 34, len - 34, w, why)) {
                    damaged(why.c_str());
                    continue;
                }
            } else {
                // A raw body has no masks: 100 columns of 24 bytes need len 34 + 2400.
                if (len - 34 != size_t(w.columns) * w.bytesPerColumn) {
                    damaged("raw swath length does not match its columns");
                    continue;
                }
                w.data.assign(p + 34, p + len);
            }
            // Split halves: the first carries no advance and is followed by
            // one at the same place; both make one pass.
            int pass = sheet->swaths.empty() ? 0 : sheet->swaths.back().pass + 1;
            if (!sheet->swaths.empty()) {
                const Swath& prev = sheet->swaths.back();
                // Both halves must sit at the same place and in the same pen half, and the first
                // must keep its own positions for the next swath. Only then does the second share
                // the first's pass instead of taking the next number.
                if (prev.advanceAfter == 0 && prev.y == w.y && prev.firstPos == w.firstPos &&
                    prev.lastPos == w.lastPos && prev.blackOrPhoto == w.blackOrPhoto &&
                    prev.nextFirstPos == prev.firstPos && prev.nextLastPos == prev.lastPos)
                    pass = prev.pass;
            }
            w.pass = pass;
            // The swath's advance moves the head for whatever comes after it, so a following swath
            // sits that much lower.
            y += w.advanceAfter;
            sheet->swaths.push_back(std::move(w));
            break;
        }
        default: break;
        }
        // Only read commands reach the list. Unknown and damaged ones leave the loop through
        // continue before this line.
        s.commands.push_back(std::move(c));
    }
    return s;
}

namespace {

// The photo configuration's inks in the order of the pens' banks, and in
// the order of the imaging's raster line planes.
constexpr Ink kBankOrder[6] = {Ink::Cyan, Ink::Magenta, Ink::Yellow, Ink::Black, Ink::LightCyan, Ink::LightMagenta};
constexpr Ink kRasterOrder[6] = {Ink::Cyan,      Ink::Magenta,      Ink::Yellow,
                                 Ink::LightCyan, Ink::LightMagenta, Ink::Black};

// For example, in configuration 6 plane 3 is black in the bank order but light cyan in the raster
// order. In configuration 4 plane 4 has no ink.
Ink inkIn(const Ink (&order)[6], int config, int plane) {
    if (plane < 0 || plane > 5) return Ink::None;
    switch (config) {
    case 1: return plane == 0 ? Ink::Black : Ink::None;
    case 3: return plane < 3 ? order[plane] : Ink::None;
    case 4: return plane < 3 ? order[plane] : (plane == 3 ? Ink::Black : Ink::None);
    case 6: return order[plane];
    default: return Ink::None;
    }
}

}  // namespace

Ink planeInk(int config, int plane) { return inkIn(kBankOrder, config, plane); }

Ink rasterPlaneInk(int config, int plane) { return inkIn(kRasterOrder, config, plane); }

// Searches the bank order, so Ink::None, or an ink the configuration lacks, gives -1.
int inkPlane(int config, Ink ink) {
    for (int plane = 0; plane < 6; ++plane)
        if (ink != Ink::None && planeInk(config, plane) == ink) return plane;
    return -1;
}

double dropArea(int resolutionMode, Ink ink) {
    // One 1/600-inch square is 1/360000 square inch. So a colour drop in modes 2 to 5 covers that,
    // and every other drop covers 2/360000.
    constexpr double kCell = 1.0 / (600.0 * 600.0);
    if (resolutionMode == 1) return 2 * kCell;
    const bool colourPen = ink == Ink::Cyan || ink == Ink::Magenta || ink == Ink::Yellow;
    return colourPen ? kCell : 2 * kCell;
}

void setPlaneGeometry(RenderParams& rp, int alignB) {
    // The pen offset is taken relative to 8: alignB 5 gives cs 3 and moves the colour rows down to
    // 187, 95 and 3. alignB 11 gives bs 3 and moves the black or photo rows instead.
    const int b = alignB > 15 ? 8 : alignB;
    int cs = 0, bs = 0;
    if (rp.config == 4 || rp.config == 6) {
        if (b < 8) cs = 8 - b;
        if (b > 8) bs = b - 8;
    }
    switch (rp.config) {
    case 3:
        // Three 64-nozzle colour banks stacked 92 rows apart, at row offsets 184, 92 and 0.
        for (int q = 0; q < 3; ++q) rp.planes[q] = {64, 184 - 92 * q};
        break;
    case 4:
        for (int q = 0; q < 3; ++q) rp.planes[q] = {64, cs + 184 - 92 * q};
        rp.planes[3] = {192, bs + 34};
        break;
    case 6:
        for (int q = 0; q < 3; ++q) rp.planes[q] = {64, cs + 184 - 92 * q};
        for (int q = 3; q < 6; ++q) rp.planes[q] = {64, bs + 184 - 92 * (q - 3)};
        break;
    // Configuration 1, and any other value, sets only plane 0 as the black pen, with 192 nozzles
    // from mode 3 up and 208 below. The other planes keep what they had.
    default: rp.planes[0] = {rp.resolutionMode >= 3 ? 192 : 208, 0}; break;
    }
}

Planes render(const Stream& s, int sheetIndex, const RenderParams& rp, int offset, bool trackPasses) {
    Planes out;
    out.width = rp.width;
    out.height = rp.height;
    out.offset = offset;
    // All six planes are allocated whatever the configuration, and unused ones stay zero.
    out.count.assign(6, std::vector<uint8_t>(size_t(rp.width) * rp.height, 0));
    forEachDot(s, sheetIndex, rp, offset, [&](int plane, int line, int x, int pass) {
        if (x < 0 || x >= rp.width || line < 0 || line >= rp.height) {
            ++out.outside;
            return;
        }
        size_t at = size_t(line) * rp.width + x;
        // Counts stop at 255. Dots outside the picture are neither counted nor recorded in prints.
        if (out.count[plane][at] < 255) ++out.count[plane][at];
        if (trackPasses) out.prints.push_back({plane, line, x, pass});
    });
    return out;
}

}  // namespace cmdstream
