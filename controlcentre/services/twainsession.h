// One TWAIN acquisition of the control centre: the device's data source
// chosen by product name, the image capabilities of a scan mode, the
// source's own dialog hidden, and up to 42 pages from the document feeder
// as device-independent bitmaps in global memory.
#pragma once

#include <vector>

#include "platform/base/wintypes.h"
#include "platform/twain/twain.h"

namespace tvn {
constexpr int kMaxScanPages = 42;
constexpr size_t kPageBlockSize = 168;  // 42 handles of 4 bytes
}  // namespace tvn

class CTwainSession {
public:
    explicit CTwainSession(HWND parent);
    ~CTwainSession();
    CTwainSession(const CTwainSession&) = delete;
    CTwainSession& operator=(const CTwainSession&) = delete;

    bool OpenSourceManager();
    void CloseSourceManager();
    void SetJob(int mode, int scaleIndex, int contrastIndex, float scale, bool longPage);
    // Fills *pages with the 168-byte handle block; *count in: page limit, out: pages taken.
    TW_UINT16 Acquire(HGLOBAL* pages, int* count);

    // What was set, for callers and tests.
    float Scale() const { return m_scale; }
    static bool ReadPageHandles(HGLOBAL block, std::vector<HGLOBAL>& pages);
    static void FreePages(HGLOBAL block);

private:
    TW_UINT16 Call(TW_IDENTITY* dest, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data);
    bool ChooseAndOpenSource();
    void SetCapabilities();
    bool SetOneValue(TW_UINT16 cap, TW_UINT16 type, TW_UINT32 value);
    bool FeederLoaded();
    HGLOBAL NativeTransfer(TW_UINT16* rc);
    HGLOBAL MemoryTransfer(TW_UINT16* rc);
    void KeepContainer(HGLOBAL container);

    TW_IDENTITY m_app{};
    TW_IDENTITY m_source{};
    TW_USERINTERFACE m_ui{};
    bool m_managerOpen = false;
    bool m_sourceOpen = false;
    bool m_sourceEnabled = false;
    bool m_transferReady = false;
    HWND m_parent = 0;
    int m_mode = 0, m_scaleIndex = 0, m_contrast = 0;
    float m_scale = 1.0f;
    bool m_longPage = true;
    double m_frameWidth = 8.4, m_frameHeight = 14.0;
    TW_UINT16 m_pixelFlavor = 0;
    std::vector<HGLOBAL> m_containers;  // capability containers handed back by the source
    HMODULE m_dsm = 0;
    DSMENTRYPROC m_entry = nullptr;
};
