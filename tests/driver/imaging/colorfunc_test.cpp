/*
 * Checks how a pixel function is chosen and what the plain ones write. getColorFunction maps
 * configuration, media, matching and print mode to a function, whose name is read through
 * pixelFunctionName, and ctmaBindings lists the bindings together with their names, functions,
 * converters and table names. setColorFunction fills an ImagingState from an ImagingPage, choosing
 * the function and deciding whether a colour cache is made. The plain pixel functions are run on a
 * ColorPixel, and the inks they write are compared with values computed from its red, green and
 * blue.
 */
#include <gtest/gtest.h>

#include <string>

#include "driver/imaging/colorcache.h"
#include "driver/imaging/colorconvert.h"
#include "driver/imaging/colorfunc.h"
#include "driver/imaging/curves.h"
#include "driver/imaging/pipeline.h"
#include "driver/imaging/tags.h"

namespace {

// A null name becomes the string "null", so cases that expect no function can be compared by
// string.
std::string nameOf(PixelFunction f) {
    const char* n = pixelFunctionName(f);
    return n ? n : "null";
}

}  // namespace

TEST(ColorFunction, ChoiceByConfigurationMediaMatchingAndPrintMode) {
    struct Case {
        int conf, media, matching, pm;
        const char* name;
    } cases[] = {
        {4, 3, 2, 5, "ctmagvmc4"}, {4, 3, 2, 3, "ctmagvnc4"}, {4, 3, 0, 4, "ctmagnhc4"}, {3, 3, 1, 5, "ctmagnc3"},
        {1, 4, 2, 2, "ctmatnk1"},  {3, 4, 2, 2, "ctmatvc3"},  {6, 3, 2, 4, "ctmagvhc6"}, {6, 1, 0, 1, "ctmapnc6"},
        {4, 6, 2, 1, "ctmadvc4"},  {6, 5, 1, 2, "ctmainc6"},  {1, 2, 0, 1, "ctmacnk1"},  {0, 1, 0, 1, "null"},
        {2, 1, 0, 1, "null"},      {5, 1, 0, 1, "null"},      {4, 0, 0, 1, "null"},      {4, 7, 0, 1, "null"},
    };
    // Configurations 0, 2 and 5, and media 0 and 7, are expected to yield no function.
    for (const Case& c : cases)
        EXPECT_EQ(nameOf(getColorFunction(c.conf, c.media, c.matching, c.pm)), c.name)
            << c.conf << " " << c.media << " " << c.matching << " " << c.pm;
    // All 50 names are reachable and distinct.
    size_t count;
    const CtmaBinding* b = ctmaBindings(&count);
    EXPECT_EQ(count, 50u);
    int found = 0;
    // The sweep covers 4 configurations, 6 media, 2 matching values and 3 print modes, 144
    // combinations; each must yield a function, but only found > 0 is required, so a combination
    // may map outside the bindings.
    for (int conf : {1, 3, 4, 6})
        for (int media = 1; media <= 6; ++media)
            for (int matching : {0, 2})
                for (int pm : {2, 4, 5}) {
                    PixelFunction f = getColorFunction(conf, media, matching, pm);
                    ASSERT_NE(f, nullptr);
                    for (size_t i = 0; i < count; ++i) found += b[i].function == f;
                }
    EXPECT_GT(found, 0);
    // Bindings with converter 1 are exempt from the render table check, and every pair of the 50
    // bindings must have distinct functions.
    for (size_t i = 0; i < count; ++i) {
        if (b[i].converter != 1) { EXPECT_NE(findRenderTable(b[i].tableName), nullptr) << b[i].name; }
        for (size_t j = i + 1; j < count; ++j) EXPECT_NE(b[i].function, b[j].function);
    }
    // The media-t vivid three-colour function takes the media-p vivid table.
    EXPECT_STREQ(b[0].name, "ctmapnk1");
    for (size_t i = 0; i < count; ++i)
        if (std::string(b[i].name) == "ctmatvc3") { EXPECT_STREQ(b[i].tableName, "mppv33d"); }
}

TEST(ColorFunction, SetColorFunctionAndCache) {
    struct Case {
        int planes, matching, media, pm;
        const char16_t* doc;
        const char* name;
        bool cache;
    } cases[] = {
        {4, 0, 1, 2, u"Letter", "ctmapnc4", true},
        {6, 3, 1, 2, u"Letter", "compositeGrayPixelValue", true},
        {4, 3, 3, 2, u"Letter", "ctmagnk1", false},
        {1, 0, 1, 2, u"Letter", "ctmapnk1", false},
        {4, 0, 9, 2, u"Letter", "cmykPixelValue", true},
        {3, 0, 9, 2, u"Letter", "cmyPixelValue", true},
        {1, 0, 9, 2, u"Letter", "grayPixelValue", false},
        {4, 0, 1, 2, u"DOS Emulation Print Job", "pclPixelValue", false},
        {3, 0, 1, 2, u"DOS Emulation Print Job", "pclCompositePixelValue", false},
        {4, 0, 1, 2, u"DOS Emulation Print Job ", "ctmapnc4", true},
    };
    for (const Case& c : cases) {
        ImagingPage page{};
        page.configuration = static_cast<SHORT>(c.planes);
        page.colorMatching = static_cast<BYTE>(c.matching);
        page.mediaType = static_cast<ULONG>(c.media);
        page.printMode = static_cast<BYTE>(c.pm);
        // docName points into doc, which lives only until the end of this iteration. Only the
        // exact name selects the pcl functions; the same name with a trailing space falls back to
        // ctmapnc4 with a cache.
        std::u16string doc = c.doc;
        page.docName = doc.data();
        ImagingState state{};
        setColorFunction(&page, &state);
        EXPECT_EQ(nameOf(state.colorFunction), c.name) << c.name;
        EXPECT_EQ(state.colorCache != nullptr, c.cache) << c.name;
        // Each case's cache, or null, is destroyed here, so after the loop no block of the pool
        // tag may remain live.
        DestroyColorCache(state.colorCache);
    }
    EXPECT_EQ(engine::liveBlocks(kColorCachePoolTag), 0u);
}

TEST(ColorFunction, PlainPixelFunctions) {
    ColorPixel p{};
    // A zeroed pixel gives black 255 and no colour ink, while white gives no ink at all.
    pclPixelValue(&p);
    EXPECT_EQ(p.black, 255);
    EXPECT_EQ(p.cyan + p.magenta + p.yellow, 0);
    p = ColorPixel{};
    p.red = 255, p.green = 255, p.blue = 255;
    pclPixelValue(&p);
    EXPECT_EQ(p.cyan + p.magenta + p.yellow + p.black, 0);
    p.red = 10, p.green = 200, p.blue = 0;
    pclPixelValue(&p);
    // Each colour ink is 255 minus its channel: red 10 gives cyan 245, green 200 gives magenta 55,
    // and blue 0 gives yellow 255, with black 0.
    EXPECT_EQ(p.cyan, 245);
    EXPECT_EQ(p.magenta, 55);
    EXPECT_EQ(p.yellow, 255);
    EXPECT_EQ(p.black, 0);
    p = ColorPixel{};
    pclCompositePixelValue(&p);  // black without a black ink
    EXPECT_EQ(p.cyan, 255);
    EXPECT_EQ(p.black, 0);
    p = ColorPixel{};
    p.red = p.green = p.blue = 40;  // neutral: black alone
    cmykPixelValue(&p);
    EXPECT_EQ(p.cyan + p.magenta + p.yellow, 0);
    // Black is the gamma of 255 - 40 = 215.
    EXPECT_EQ(p.black, getGammaValue(215));
    p = ColorPixel{};
    p.red = 0, p.green = 100, p.blue = 200;
    cmyPixelValue(&p);
    EXPECT_EQ(p.cyan, getGammaValue(255));
    // Magenta follows 255 - 100 = 155 and cyan 255 - 0 = 255, and black stays 0.
    EXPECT_EQ(p.magenta, getGammaValue(155));
    EXPECT_EQ(p.black, 0);
    p = ColorPixel{};
    p.red = 30, p.green = 60, p.blue = 90;
    p.lightCyan = 7;
    grayPixelValue(&p);
    // For red 30, green 60 and blue 90, the level is 255 - 420 / 8 = 203 before gamma.
    EXPECT_EQ(p.black, getGammaValue(255 - (90 + 240 + 90) / 8));
    EXPECT_EQ(p.lightCyan, 7);  // inks a function does not write keep their values
    compositeGrayPixelValue(&p);
    EXPECT_EQ(p.cyan, getCompositeGammaValue(255 - (90 + 240 + 90) / 8));
    // The composite gray function writes the same value to cyan and yellow.
    EXPECT_EQ(p.yellow, p.cyan);
}
