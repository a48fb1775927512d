// The services machine with a page on the scanner's glass and sheets in
// the document feeder: the TWAIN source manager, the K3820's data source
// and Scanio are the real ones, loaded by name, and every scan goes
// through Portshare to the simulated device.
#pragma once

#include <fstream>

#include "platform/base/machine.h"
#include "platform/framework/script.h"
#include "outside/ocr/script.h"
#include "sim/scanner.h"
#include "tests/controlcentre/services/ocrclock.h"
#include "tests/controlcentre/services/servicesmachine.h"

class ScanServicesMachine : public ServicesMachine {
protected:
    static constexpr int kGlassDpi = 75;
    static constexpr int kGlassWidth = 600, kGlassHeight = 825;  // 8 x 11 inch
    static constexpr int kBlankTop = 75;                          // the first inch is white

    void SetUp() override {
        ServicesMachine::SetUp();
        sim::Glass g;
        g.width = kGlassWidth;
        g.height = kGlassHeight;
        g.dpi = kGlassDpi;
        g.rgb.resize(size_t(g.width) * size_t(g.height) * 3);
        for (int y = 0; y < g.height; ++y)
            for (int x = 0; x < g.width; ++x) glassAt(x, y, &g.rgb[(size_t(y) * size_t(g.width) + size_t(x)) * 3]);
        device.scanner().setGlass(g);
        auto path = machine::hostPath(machine::windowsDirectory() + "\\WexdMSG.loc");
        std::filesystem::create_directories(path->parent_path());
        std::ofstream(*path) << "[PIMSEL MSG]\nMSGTitle=Scanner\nMSG8=message 8\nMSG12=message 12\n";
        framework::script().reset();
        setFeeder(1);
    }
    // White above kBlankTop, then dark and light bands of 50 lines.
    static void glassAt(int x, int y, uint8_t rgb[3]) {
        uint8_t v = 255;
        if (y >= kBlankTop) v = ((y - kBlankTop) / 50) % 2 ? 230 : 20;
        if (x < 10) v = 255;
        rgb[0] = rgb[1] = rgb[2] = v;
    }
    // The OCR program registered for the job, started by it as a process of
    // its own; from now on virtual time waits for the program's answers.
    void useOcrProgram() {
        ASSERT_TRUE(ocr::registerProgram());
        setMachineClock(&ocrClock);
    }
    static void setFeeder(int sheets) { machine::setSetting("ScannerFeeder", std::to_string(sheets)); }
    static int feeder() { return std::stoi(machine::setting("ScannerFeeder", "0")); }

    OcrAnswerClock ocrClock{clock};
};
