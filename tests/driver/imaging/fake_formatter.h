// A recording stand-in of the formatter for the imaging tests: keeps every
// strip's planes, first byte, end byte and raster line, and the order of
// the formatter calls.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct RecordedStrip {
    int32_t line;
    int32_t firstByte;
    int32_t endByte;
    std::vector<uint8_t> planes;  // a copy of the whole plane buffer
};

struct FakeFormatter {
    std::vector<std::string> calls;
    std::vector<RecordedStrip> strips;
    size_t planeBufferBytes = 0;  // how much of the buffer a strip copies
    int startDocResult = 1;
    int startPageResult = 1;
};

FakeFormatter& fakeFormatter();
void resetFakeFormatter(size_t planeBufferBytes);
