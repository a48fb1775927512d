// Colour function choice and the plain pixel functions.
#include "driver/imaging/colorfunc.h"

#include <cstring>

#include "driver/imaging/colorcache.h"
#include "driver/imaging/colorconvert.h"
#include "driver/imaging/curves.h"
#include "driver/imaging/pipeline.h"

// (Declared with the pipeline; kept here so that the colour functions do
// not pull in the pipeline's formatter calls.)
int imagingGreyConfiguration(int configuration, int colorMatching) {
    // Colour matching 3 folds configurations onto their grey forms: 1 and 4 become 1, and 3 and 6
    // become 3. Any other matching or configuration is returned unchanged, so configuration 6 with
    // matching 2 stays 6.
    int c = configuration;
    if (colorMatching == 3) {
        if (c == 1 || c == 4) return 1;
        if (c == 3 || c == 6) return 3;
    }
    return c;
}

PixelFunction getColorFunction(int configuration, int media, int matching, int printMode) {
    static const char kMedia[] = "pcgtid";
    const char* suffix = nullptr;
    switch (configuration) {
        case 1: suffix = "k1"; break;
        case 3: suffix = "c3"; break;
        case 4: suffix = "c4"; break;
        case 6: suffix = "c6"; break;
        default: return nullptr;
    }
    if (media < 1 || media > 6) return nullptr;
    // The name is "ctma", the media letter, the matching letter, an optional print-mode letter and
    // the two-character suffix. Media 3, configuration 4, matching 2, print mode 4 gives
    // "ctmagvhc4", nine characters plus the terminator.
    char name[16] = "ctma";
    size_t n = 4;
    name[n++] = kMedia[media - 1];
    name[n++] = (configuration != 1 && matching == 2) ? 'v' : 'n';
    // Only media 3 with four or six inks takes a print-mode letter, and modes other than 4 and 5
    // give 'n'.
    if (media == 3 && (configuration == 4 || configuration == 6))
        name[n++] = printMode == 4 ? 'h' : (printMode == 5 ? 'm' : 'n');
    name[n++] = suffix[0];
    name[n++] = suffix[1];
    name[n] = 0;
    // Null when no function has this name; setColorFunction then falls back to a plain function.
    return findCtmaFunction(name);
}

bool isDosEmulationJob(const WCHAR* docName) {
    static const char kName[] = "DOS Emulation Print Job";
    if (!docName) return false;
    size_t i = 0;
    // Each wide character is compared with the widened ASCII byte, so the match fails at the first
    // differing character.
    for (; kName[i]; ++i)
        if (docName[i] != static_cast<WCHAR>(kName[i])) return false;
    // The terminator check rejects a longer name that begins with the job name.
    return docName[i] == 0;
}

void setColorFunction(const ImagingPage* page, ImagingState* state) {
    int planes = page->configuration;
    // Matching 3 converts through the black-only function even for colour configurations; grey
    // then decides whether that black goes to the three colour inks.
    int effective = page->colorMatching == 3 ? 1 : planes;
    int grey = imagingGreyConfiguration(page->configuration, page->colorMatching);
    PixelFunction fn;
    // The job-name test comes first, so such a job gets neither a ctma function nor a colour
    // cache.
    if (isDosEmulationJob(page->docName)) {
        // Without a black ink the inversion's black goes to the three
        // colour inks, so that black text still prints.
        fn = planes == 3 ? pclCompositePixelValue : pclPixelValue;
        state->colorFunction = fn;
        return;
    }
    fn = getColorFunction(effective, static_cast<int>(page->mediaType), page->colorMatching, page->printMode);
    // The fallback is chosen by effective configuration, and both 3 and 6 take cmyPixelValue.
    if (!fn) fn = effective == 4 ? cmykPixelValue : (effective == 1 ? grayPixelValue : cmyPixelValue);
    // This override also replaces a ctma function found above.
    if (effective == 1 && grey == 3) fn = compositeGrayPixelValue;
    state->colorFunction = fn;
    if (grey != 1) {
        // A cache left from an earlier page that never ended is released
        // first, so that no page start leaks one.
        DestroyColorCache(state->colorCache);
        state->colorCache = InitCache();
    }
}

void pclPixelValue(ColorPixel* p) {
    // Only exact black takes black ink alone; (0,0,1) gives cyan 255, magenta 255, yellow 254.
    if (p->red == 0 && p->green == 0 && p->blue == 0) {
        p->cyan = p->magenta = p->yellow = 0;
        p->black = 255;
        return;
    }
    p->cyan = static_cast<BYTE>(255 - p->red);
    p->magenta = static_cast<BYTE>(255 - p->green);
    p->yellow = static_cast<BYTE>(255 - p->blue);
    p->black = 0;
}

void pclCompositePixelValue(ColorPixel* p) {
    p->cyan = static_cast<BYTE>(255 - p->red);
    p->magenta = static_cast<BYTE>(255 - p->green);
    p->yellow = static_cast<BYTE>(255 - p->blue);
    p->black = 0;
}

void cmykPixelValue(ColorPixel* p) {
    BYTE c = getGammaValue(255 - p->red), m = getGammaValue(255 - p->green), y = getGammaValue(255 - p->blue);
    // k is the smallest gamma value, so the subtractions never go below zero and at least one
    // colour ends at zero.
    BYTE k = c < m ? c : m;
    if (y < k) k = y;
    p->cyan = static_cast<BYTE>(c - k);
    p->magenta = static_cast<BYTE>(m - k);
    p->yellow = static_cast<BYTE>(y - k);
    p->black = k;
}

void cmyPixelValue(ColorPixel* p) {
    p->cyan = getGammaValue(255 - p->red);
    p->magenta = getGammaValue(255 - p->green);
    p->yellow = getGammaValue(255 - p->blue);
    p->black = 0;
}

void grayPixelValue(ColorPixel* p) {
    // The weights 3, 4 and 1 sum to 8, keeping the level in 0..255, and white gives 0. Only black
    // is written.
    p->black = getGammaValue(255 - (3 * p->red + 4 * p->green + p->blue) / 8);
}

void compositeGrayPixelValue(ColorPixel* p) {
    BYTE g = getCompositeGammaValue(255 - (3 * p->red + 4 * p->green + p->blue) / 8);
    p->cyan = p->magenta = p->yellow = g;
}

const char* pixelFunctionName(PixelFunction fn) {
    if (!fn) return nullptr;
    struct Named {
        PixelFunction f;
        const char* name;
    };
    // Plain functions are searched before the ctma bindings, and a pointer in neither gives null.
    static const Named plain[] = {{pclPixelValue, "pclPixelValue"},
                                  {pclCompositePixelValue, "pclCompositePixelValue"},
                                  {cmykPixelValue, "cmykPixelValue"},
                                  {cmyPixelValue, "cmyPixelValue"},
                                  {grayPixelValue, "grayPixelValue"},
                                  {compositeGrayPixelValue, "compositeGrayPixelValue"}};
    for (const Named& n : plain)
        if (n.f == fn) return n.name;
    size_t count;
    const CtmaBinding* b = ctmaBindings(&count);
    for (size_t i = 0; i < count; ++i)
        if (b[i].function == fn) return b[i].name;
    return nullptr;
}
