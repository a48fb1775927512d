// A job cut short at the printer's port, anywhere, and ended with the
// printer flush (zero bytes, then the eject): the decoder, reading as the
// printer reads, takes every sheet of the next job whole. Without the
// flush the next job is read as the cut one's rest.
#include <gtest/gtest.h>

#include <iostream>
#include <map>
#include <set>
#include <string_view>

#include "formats/printer_flush.h"
#include "tests/support/testroot.h"
#include "tools/cmdstream/cmdstream_decoder.h"
#include "tools/print/print_job.h"

namespace {

// A page with two thin bands of colour over the whole width, so its
// swaths are long.
Picture bands(int seed) {
    Picture p;
    p.width = 200;
    p.height = 200;
    p.stride = p.width * 3;
    p.bgr.assign(size_t(p.stride) * size_t(p.height), 0xFF);
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            if (y == 20 + 10 * seed || y == 120 + 10 * seed) {
                uint8_t* px = p.bgr.data() + size_t(y) * size_t(p.stride) + size_t(x) * 3;
                px[0] = uint8_t(40 + seed * 30), px[1] = 90, px[2] = uint8_t(200 - x / 2);
            }
    return p;
}

std::vector<uint8_t> printed(const Picture& picture, int mode) {
    PrintOptions o;
    o.printMode = mode;
    std::vector<uint8_t> stream;
    std::string error;
    EXPECT_TRUE(printPicture(picture, o, stream, error)) << error;
    return stream;
}

std::string_view bytesOf(const cmdstream::Swath& w) {
    return std::string_view(reinterpret_cast<const char*>(w.data.data()), w.data.size());
}

// What a sheet prints: its swaths' places and columns.
std::string sheetPrint(const cmdstream::Sheet& sheet) {
    std::string out = sheet.ejected ? "ejected" : "not ejected";
    out += " damaged " + std::to_string(sheet.damaged);
    for (const auto& w : sheet.swaths)
        out += " | " + std::to_string(w.y) + ":" + std::to_string(w.firstPos) + ":" + std::to_string(w.columns) +
               ":" + std::to_string(std::hash<std::string_view>{}(bytesOf(w)));
    return out;
}

// The last job of a stream, sheet by sheet; its error when it has one.
std::vector<std::string> lastJob(const cmdstream::Stream& s) {
    std::vector<std::string> out;
    if (s.jobs.empty()) return {"no job"};
    const cmdstream::Job& job = s.jobs.back();
    if (!job.ok) out.push_back(job.error);
    for (size_t i = 0; i < job.sheetCount; ++i) out.push_back(sheetPrint(s.sheets[job.firstSheet + i]));
    out.push_back("end of job " + std::to_string(job.endOfJob));
    return out;
}

TEST(CutStream, TheNextJobAfterAFlushedCutIsReadWhole) {
    TestRoot root;
    for (int mode : {2, 4}) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        const std::vector<uint8_t> cut = printed(bands(0), mode), next = printed(bands(1), mode);
        const cmdstream::Stream alone = cmdstream::decode(next), first = cmdstream::decode(cut);
        ASSERT_TRUE(alone.ok && first.ok) << alone.error << first.error;
        ASSERT_EQ(alone.jobs.size(), 1u);
        const std::vector<std::string> whole = lastJob(alone);
        // Cuts in the first bytes of the first two commands of each kind
        // (their code, length field and header) and in their last byte,
        // and at 64 places between.
        std::set<size_t> cuts;
        std::map<int, int> seen;
        size_t longest = 0;
        for (const auto& c : first.commands) {
            longest = std::max(longest, c.bytes.size());
            if (++seen[c.code * 256 + c.sub] > 2) continue;
            for (size_t k = 1; k <= 36 && k < c.bytes.size(); ++k) cuts.insert(c.offset + k);
            cuts.insert(c.offset + c.bytes.size() - 1);
        }
        for (size_t k = 1; k < 64; ++k) cuts.insert(cut.size() * k / 64);
        EXPECT_LE(longest, flush::kLongestCommand);
        std::cout << "[ cut stream ] mode " << mode << ": " << cut.size() << " bytes, " << first.commands.size()
                  << " commands, the longest " << longest << " bytes; " << cuts.size() << " cuts" << std::endl;
        std::vector<uint8_t> ending(size_t(flush::kZeroBlocks) * flush::kZeroBlock, 0);
        ending.insert(ending.end(), std::begin(flush::kEject), std::end(flush::kEject));
        int wrong = 0, wrongUnflushed = 0, tried = 0;
        for (size_t at : cuts) {
            std::vector<uint8_t> port(cut.begin(), cut.begin() + long(at));
            std::vector<uint8_t> unflushed = port;
            port.insert(port.end(), ending.begin(), ending.end());
            port.insert(port.end(), next.begin(), next.end());
            unflushed.insert(unflushed.end(), next.begin(), next.end());
            const cmdstream::Stream s = cmdstream::decode(port);
            const std::vector<std::string> read = lastJob(s);
            if (read != whole && ++wrong <= 3) ADD_FAILURE() << "cut at " << at << " of " << cut.size() << ": " << read.front();
            // Without the flush (tried at every fourth cut).
            if (tried++ % 4 == 0) wrongUnflushed += lastJob(cmdstream::decode(unflushed)) != whole;
            // The cut job's sheet went out: nothing stays loaded for the next.
            for (size_t i = 0; i < s.jobs.front().sheetCount; ++i)
                EXPECT_TRUE(s.sheets[s.jobs.front().firstSheet + i].ejected) << "cut at " << at;
        }
        EXPECT_EQ(wrong, 0) << "of " << cuts.size() << " cuts";
        EXPECT_GT(wrongUnflushed, 0) << "every cut left the next job readable without the flush";
    }
}

// Idle zero bytes and passed-over bytes are told, never taken as sheets.
TEST(CutStream, WhatIsNoCommandIsTold) {
    const std::vector<uint8_t> junk = {0x00, 0x00, 0x1B, 0x2A, 0x07, 0x65, 0x41, 0x42, 0x1B, 0x2A, 0x99, 0x00};
    const cmdstream::Stream s = cmdstream::decode(junk);
    EXPECT_FALSE(s.ok);
    EXPECT_EQ(s.error, "not a command at offset 6");
    EXPECT_TRUE(s.sheets.empty());
    EXPECT_EQ(s.commands.size(), 1u);
    EXPECT_TRUE(cmdstream::decode(std::vector<uint8_t>(100, 0)).ok);
}

}  // namespace
