// Colour render tables: the 17 x 17 x 17 grid files of the driver's data,
// read into a view with real slice pointers, and the trilinear
// interpolation over them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/base/wintypes.h"

// The 104-byte little-endian header of a table file. Never mapped onto the
// bytes (its pointer field is 32 bits wide); parseColorRenderTable decodes
// each field.
struct ColorRenderTableHeader {
    float whitePoint[3];
    float scale[3];
    float ranges[6];
    uint32_t zero1[2];
    uint32_t grid[3];
    uint32_t zero2;
    uint32_t multiplier[3];
    uint32_t zero3;
    uint8_t inputs;
    uint8_t outputs;
    uint8_t shift[3];
    uint8_t zero4[3];
    uint32_t sliceList;  // file offset of the slice list
    uint32_t zero5;
};
static_assert(sizeof(ColorRenderTableHeader) == 104);
static_assert(offsetof(ColorRenderTableHeader, scale) == 12);
static_assert(offsetof(ColorRenderTableHeader, ranges) == 24);
static_assert(offsetof(ColorRenderTableHeader, grid) == 56);
static_assert(offsetof(ColorRenderTableHeader, multiplier) == 72);
static_assert(offsetof(ColorRenderTableHeader, inputs) == 88);
static_assert(offsetof(ColorRenderTableHeader, outputs) == 89);
static_assert(offsetof(ColorRenderTableHeader, shift) == 90);
static_assert(offsetof(ColorRenderTableHeader, sliceList) == 96);

constexpr size_t kRenderTableBytes = 19896;
constexpr int kRenderGrid = 17;
constexpr size_t kSliceEntryBytes = 4;
constexpr size_t kSliceBytes = kRenderGrid * kRenderGrid * kSliceEntryBytes;  // 1156, then 4 bytes of padding

// A table ready for interpolation.
struct ColorRenderTable {
    const char* name;
    ColorRenderTableHeader header;
    const BYTE* slices[kRenderGrid];  // one per red grid value: green rows of blue columns of CMYK
    // Per axis and input value: the lower grid index, the upper grid index
    // and the fraction in 1/128 of a cell (precomputed from the header).
    BYTE lower[3][256];
    BYTE upper[3][256];
    BYTE frac[3][256];
    // The same per axis and value as one pair of 16-bit weights: 128 less
    // the fraction (lower grid point) in the low half, the fraction in the
    // high half.
    uint32_t weights[3][256];
    // The same grid points and fractions in the form the AVX2 interpolation
    // (colortable_avx2.cpp) reads them. Blue: the byte offset in a green row
    // of the first of two neighbouring entries, and the weights of the two
    // as bytes (twice: bytes 0 and 2 the first's, 1 and 3 the second's),
    // 128 less the fraction and the fraction where the upper grid point
    // follows the lower, all on the one point where they are the same; the
    // second entry is never beyond the row. Green: the row offsets of the
    // lower and upper grid points (bits 0-15 and 16-31). Red: the fraction.
    uint32_t blueAt[256];
    uint32_t blueWeights[256];
    uint32_t greenRows[256];
    uint32_t redFraction[256];
    // The neutral conversion of each grey level (red = green = blue): the
    // blend of the two nearest grey grid points, as ConvertGray makes it.
    BYTE grey[256][4];
};

// Decodes a table file; false when a field or an offset does not fit the
// bytes (then out is not usable). The slices point into bytes.
bool parseColorRenderTable(const BYTE* bytes, size_t size, const char* name, ColorRenderTable* out);

// The driver's tables by name (mppn43d ...), null for an unknown name.
const ColorRenderTable* findRenderTable(const char* name);
// Every table's file bytes, for tests and tools.
struct RenderTableFile {
    const char* name;
    const BYTE* bytes;
    size_t size;
};
const RenderTableFile* renderTableFiles(size_t* count);

// Trilinear interpolation of count 3-byte pixels into count 4-byte outputs
// (cyan, magenta, yellow, black), walked last to first (the outputs may
// overwrite the pixels): eight pixels at a time where AVX2 is usable
// (platform/base/cpu.h), else one at a time on SSE2 (the x86-64 baseline).
void Interpolate4(const ColorRenderTable* table, const BYTE* pixels, LONG count, BYTE* out);
// The same in plain integer code, one output channel at a time: what
// Interpolate4 does in a build without SSE2, and the reference the others
// agree with.
void Interpolate4Plain(const ColorRenderTable* table, const BYTE* pixels, LONG count, BYTE* out);
// The same for three outputs (cyan, magenta, yellow) and for one (the
// table's first), walked first to last so that the output may overwrite
// the pixels. Nothing in the driver calls them.
void Interpolate3(const ColorRenderTable* table, const BYTE* pixels, LONG count, BYTE* out);
void Interpolate1(const ColorRenderTable* table, const BYTE* pixels, LONG count, BYTE* out);
// The transform the colour functions hand the colour cache.
void DoTransform(const BYTE* pixels, LONG count, const ColorRenderTable* table, BYTE* out);
