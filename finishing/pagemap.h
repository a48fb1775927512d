// The page map and devmode map of a job, built from its temporary copy:
// where each page's records lie and which DriverDevmode applies to it,
// with the page's own values (from the page index) written into it.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "finishing/jobinfo.h"

struct PageSpan {
    uint32_t offset;  // in the copy, past the devmode records that open the page
    uint32_t size;
};

struct PageDevmode {
    std::vector<uint8_t> bytes;
    uint32_t crc = 0;
};

struct PageMaps {
    std::map<int, PageSpan> pages;          // page number from 1
    std::map<int, PageDevmode> devmodes;
    void clear() {
        pages.clear();
        devmodes.clear();
    }
};

// Loads the copy at `path` into `maps` (replacing what they held) and sets
// info.pageCount. Every size, count, stride and offset of the stream is
// checked against the bytes really there; a stream that does not hold
// together raises ERROR_INVALID_DATA.
void loadSpoolCopy(const std::string& path, JobInfo& info, PageMaps& maps);
