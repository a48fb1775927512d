// Enhanced error-diffusion halftoner (print mode 5): the per-page module,
// its line preparation and the black, four-ink and six-ink converters.
#pragma once

#include <cstdint>

#include "driver/imaging/colorpixel.h"
#include "platform/base/wintypes.h"

enum HalftoneInk { HT_CYAN = 0, HT_MAGENTA, HT_YELLOW, HT_BLACK, HT_LIGHT_CYAN, HT_LIGHT_MAGENTA };

struct HalftoneModule {
    uint32_t inkSet;  // 0 black; 1 C M Y (never converted); 2 C M Y K; 3 C M Y K LC LM
    uint32_t mode;    // 0 enhanced error diffusion
    int16_t width;    // pixels per ink line
    uint32_t variant;
    uint32_t type;
    const void* table;
    int16_t* lineError[6];  // levels x width + 2 entries; entry x + 1 belongs to pixel x
    int16_t carry[6];
    int16_t kind;
    int16_t doublePass;
    int16_t colourShift;
    int16_t blackShift;
    int16_t levels;
    uint32_t dotCount[6];
    uint32_t laneRuns;  // the lane converters' runs of the last input (see enhanced_lanes.h), 0 none
};

HalftoneModule* qvHalftoneStartPage(uint32_t inkSet, uint32_t mode, int16_t width, uint32_t variant, uint32_t type,
                                    const void* table);
void qvHalftoneEndPage(HalftoneModule* module);
void constructHalftoneModule(HalftoneModule* module, uint32_t inkSet, uint32_t mode, int16_t width, uint32_t variant,
                             uint32_t type, const void* table);
bool HalftoneInit(HalftoneModule* module);
void deleteHalftoneModule(HalftoneModule* module);

// Input planes: one byte per pixel and ink, one run of width bytes per ink
// (K; or C M Y K; or C M Y K LC LM). Output planes: width / 8 bytes each
// (K; or C M Y K; or C M Y LC LM K).
bool qvHalftoneConvert(HalftoneModule* module, const BYTE* input, BYTE* output, LONG line, LONG first, LONG count);
// The same input as the module's last call, unchanged since (a line sent
// twice): converted as qvHalftoneConvert does, and the lane converters cut
// it into runs only once.
bool qvHalftoneConvertAgain(HalftoneModule* module, const BYTE* input, BYTE* output, LONG line, LONG first,
                            LONG count);
bool HalftoneConvert(HalftoneModule* module, const BYTE* input, BYTE* output, LONG line, LONG first, LONG count);
void HalftoneConvertK2state(HalftoneModule* module, const BYTE* input, BYTE* output, LONG line, LONG first, LONG count);
void HalftoneConvertCMYK2state(HalftoneModule* module, const BYTE* input, BYTE* output, LONG line, LONG first,
                               LONG count);
void HalftoneConvertCMYKcm2state(HalftoneModule* module, const BYTE* input, BYTE* output, LONG line, LONG first,
                                 LONG count);

// One line: ink levels of pixels first..last into the scratch (stride S
// bytes per ink), then the module's converter into the plane buffer.
void EnErrDiffHalftone(HalftoneModule* module, const BYTE* line, BYTE* planeBuffer, LONG rasterLine, LONG first,
                       LONG last, LONG stride, int configuration, BYTE* scratch, const BYTE* toneTable,
                       PixelFunction colorFunction, ColorPixel* pixel, bool identityTone);
// Its first part: the ink levels of pixels first..last of line into the
// scratch planes (stride bytes per ink; 1, 4 or 6 planes for configuration
// 1, 6 or anything else: K; C M Y K; C M Y K LC LM), pixel x at byte x of
// each, exactly as the pixel loop (pixelloop.h) gives them.
void EnErrDiffLevels(const BYTE* line, LONG first, LONG last, LONG stride, int configuration, BYTE* scratch,
                     const BYTE* toneTable, PixelFunction colorFunction, ColorPixel* pixel, bool identityTone);

// The shared random index (the only driver data shared by every device
// state), with hooks for tests.
uint8_t randNoCount();
void setRandNoCount(uint8_t value);
// Chooses the lane converters (when the build has them) or the plain ones;
// returns the previous choice. The lane converters are the default.
bool useEnhancedLanes(bool on);

// Tables of the converters.
extern const uint32_t (&rand_nos)[3][256];
extern const uint32_t (&Startup6_25)[256];
extern const uint32_t (&Startup12_5)[256];
// Weight row codes of W12 and W6 by level (see enhanced.cpp).
int weightRow12(int level);
int weightRow6(int level);
