// The numbered commands of ZD_Command.
#include "scanio/commands.h"

#include <algorithm>
#include <cstring>

#include "platform/base/byteorder.h"
#include "scanio/device.h"
#include "scanio/messages.h"
#include "scanio/pipeline.h"
#include "scanio/transport.h"

namespace scanio {

namespace {

// The reason goes into the shared status record; the return value only says the request failed.
DWORD fail(DWORD error) {
    state().status.error = error;
    return ZD_REQUEST_ERROR;
}

DWORD capabilities(void* out) {
    // The caller's list names up to five record buffers, and a null entry is skipped. The unit is
    // byte 4 of record 0's buffer, or 0 without one, and the inquiry is redone for it before any
    // record is filled.
    if (!out) return fail(SE_MISSING_ARGUMENT);
    CapabilityList list;
    std::memcpy(&list, out, sizeof list);
    BYTE unit = list.records[0] ? static_cast<const BYTE*>(list.records[0])[4] : 0;
    if (DWORD r = inquire(unit)) return r;
    for (int i = 0; i < 5; ++i) {
        if (!list.records[i]) continue;
        std::vector<BYTE> rec = capabilityRecord(i, state().inquiry);
        // Each buffer begins with its capacity as a 32-bit value; no more than that or the
        // record's size is copied, so a buffer declaring 16 bytes for record 1 (72) gets its first
        // 16.
        size_t n = std::min<size_t>(getU32(static_cast<const BYTE*>(list.records[i])), rec.size());
        std::memcpy(list.records[i], rec.data(), n);
    }
    return ZD_OK;
}

DWORD sizeQuery(const void* in, void* out) {
    if (!in || !out) return fail(SE_MISSING_ARGUMENT);
    SizeQuery q{};
    // The input's first 32-bit word is its length; at least 4 and at most the structure's size are
    // copied, and a short input leaves the rest zero.
    std::memcpy(&q, in, std::min<size_t>(sizeof q, std::max<DWORD>(getU32(static_cast<const BYTE*>(in)), 4)));
    // The inquiry is redone only when none is held or it was made for another unit.
    if (!state().inquiry.valid || state().inquiry.unit != q.unit)
        if (DWORD r = inquire(q.unit)) return r;
    // The other source keeps no area or resolution: no size can be given for it.
    if (q.source == 2 || q.left >= q.right || q.top >= q.bottom || q.xres == 0 || q.yres == 0) return fail(SE_BAD_SIZE_QUERY);
    // Line art and halftone count as 1 bit; other types need at least 8 bits and are sized as 8,
    // or 16 for any depth above 8 (12 gives 16).
    BYTE bits;
    if (q.dataType == TYPE_LINEART || q.dataType == TYPE_HALFTONE)
        bits = 1;
    else if (q.bits < 8)
        return fail(SE_BAD_SIZE_QUERY);
    else
        bits = q.bits > 8 ? 16 : 8;
    ScanSize s = scanSize(q.dataType, bits, q.align, q.xres, q.yres, q.left, q.top, q.right, q.bottom);
    std::memcpy(out, &s, sizeof s);
    return ZD_OK;
}

DWORD setParameters(const void* in) {
    State& st = state();
    // Parameters may be set only when idle or after an earlier set, never while a scan is started
    // or ending.
    if (st.state != STATE_IDLE && st.state != STATE_PARAMS) return fail(SE_WRONG_STATE);
    if (!in) return fail(SE_MISSING_ARGUMENT);
    ScanParams p{};
    std::memcpy(&p, in, sizeof p);
    if (!p.window || !p.mode) return fail(SE_MISSING_ARGUMENT);
    Scan scan;
    scan.window.take(p.window);
    scan.mode.take(p.mode);
    scan.gamma = p.gamma;
    if (DWORD r = inquire(scan.window.u8(win::UNIT))) return r;
    const Inquiry& q = st.inquiry;
    st.status.stage = STAGE_PARAMETERS;
    // The area the window lies in.
    WORD areaWidth = 0, areaLength = 0;
    const BYTE area = scan.window.u8(win::AREA);
    // Areas 0, 1 and 4 take the inquiry's maximum, areas above 4 reuse the area kept from the last
    // accepted set, and areas 2 and 3 leave both zero.
    if (area == 0 || area == 1 || area == 4) {
        areaWidth = q.maxWidth();
        areaLength = q.maxLength();
    } else if (area > 4) {
        areaWidth = st.areaWidth;
        areaLength = st.areaLength;
    }
    if (DWORD e = checkParameters(scan, areaWidth, areaLength)) return fail(e);
    // Kept only once the checks pass, so a refused set leaves the earlier area for the next one.
    st.areaWidth = areaWidth;
    st.areaLength = areaLength;

    const auto& w = scan.window;
    const BYTE type = w.u8(win::TYPE), bits = w.u8(win::BITS), align = w.u8(win::ALIGN);
    const WORD x = w.u16(win::XRES), y = w.u16(win::YRES);
    // The device may scan at another resolution or as gray instead of line art; scan.device sizes
    // what the device sends and scan.client what the caller gets, from the same window area.
    ResolutionChoice c = chooseResolution(q.resolutionFlags(), x, y, type);
    scan.deviceType = c.grayInstead ? TYPE_GRAY : type;
    scan.deviceBits = c.grayInstead ? 8 : bits;
    scan.deviceX = c.x;
    scan.deviceY = c.y;
    scan.codeX = c.codeX;
    scan.codeY = c.codeY;
    const WORD left = w.u16(win::LEFT), top = w.u16(win::TOP), right = w.u16(win::RIGHT), bottom = w.u16(win::BOTTOM);
    scan.device = scanSize(scan.deviceType, scan.deviceBits, align, scan.deviceX, scan.deviceY, left, top, right, bottom);
    scan.client = scanSize(type, bits, align, x, y, left, top, right, bottom);

    // The chain of the pipeline.
    LineRecord r;
    r.deviceType = scan.deviceType;
    r.deviceBits = scan.deviceBits;
    r.deviceX = scan.deviceX;
    r.deviceY = scan.deviceY;
    r.type = type;
    r.bits = bits;
    r.x = x;
    r.y = y;
    // The threshold is capped at 255 and inverted: 0 gives 255, 200 gives 55, 300 gives 0.
    r.threshold = BYTE(255 - std::min<WORD>(w.u16(win::THRESHOLD), 255));
    r.deviceLines = scan.device.lines;
    r.deviceBytesPerLine = scan.device.bytesPerLine;
    r.lines = scan.client.lines;
    r.bytesPerLine = scan.client.bytesPerLine;
    r.deviceX2 = scan.deviceX;
    r.ruling = scan.mode.u16(mode::RULING);
    r.amount = scan.mode.u16(mode::AMOUNT);
    r.filterType = scan.mode.u16(mode::FILTER);
    r.bufferKb = scan.mode.u16(mode::BUFFER_KB);
    auto pipeline = std::make_unique<Pipeline>();
    pipeline->build(r, scan.mode.u8(mode::INVERT) == 1);

    bool misfit = false;
    UserGammaHead head{};
    const BYTE* table = nullptr;
    if (p.userGamma) {
        std::memcpy(&head, p.userGamma, sizeof head);
        // The user table lies dataOffset bytes past the start of its header block.
        table = static_cast<const BYTE*>(p.userGamma) + head.dataOffset;
    }
    scan.gammaTable = buildGammaTable(scan, p.userGamma ? &head : nullptr, table, &misfit);
    if (misfit) st.status.error = SE_TABLE_MISFIT;

    // The old pipeline is ended before the new scan, pipeline and record replace it, and the
    // delivered count restarts at 0.
    if (st.pipeline) st.pipeline->end();
    st.scan = scan;
    st.pipeline = std::move(pipeline);
    st.record = r;
    st.delivered = 0;
    st.status.stage = 0;
    // With device traffic the device is reserved and the window sent now; a failure returns before
    // the state becomes STATE_PARAMS, though the new scan is already stored.
    if (!scan.noTraffic()) {
        st.status.sequence = 1;
        if (DWORD e = startSequence()) return e;
    }
    st.state = STATE_PARAMS;
    return ZD_OK;  // a table that did not fit is reported in the status record only
}

DWORD endScan(const void* in) {
    State& st = state();
    // The state is idle afterwards whatever the end sequence returns.
    st.state = STATE_ENDING;
    if (st.pipeline) {
        st.status.stage = STAGE_END;
        st.pipeline->end();
        st.status.stage = 0;
    }
    // Window byte 53 = 2 leaves the end sequence to a caller that asks for
    // it with 0xFF; without an input the device is released all the same.
    bool leaveOut = st.scan.noTraffic() ||
                    (st.scan.window.u8(win::TRAFFIC) == 2 && in && static_cast<const BYTE*>(in)[0] != 0xFF);
    DWORD r = ZD_OK;
    if (!leaveOut) {
        st.status.sequence = 3;
        r = endSequence();
    }
    st.state = STATE_IDLE;
    return r;
}

}  // namespace

DWORD runCommand(WORD code, void* in, void* out) {
    // Unknown codes return the request error without setting a status error.
    State& st = state();
    switch (code) {
    case 1:
        if (!out) return fail(SE_MISSING_ARGUMENT);
        // Command 1 grants a single lock: a request while it is held writes the refusal word and
        // fails.
        if (st.lockHeld) {
            putU32(static_cast<BYTE*>(out), kLockRefused);
            return fail(SE_LOCK_HELD);
        }
        st.lockHeld = true;
        putU32(static_cast<BYTE*>(out), kLockGranted);
        return ZD_OK;
    case 2:
        if (!out) return fail(SE_MISSING_ARGUMENT);
        return ZD_OK;
    case 3:
        if (!in) return fail(SE_MISSING_ARGUMENT);
        st.status.sequence = 4;
        return ZD_OK;
    case 4: return capabilities(out);
    case 5: return sizeQuery(in, out);
    case 0x21: return setParameters(in);
    case 0x31:
        // A scan without device traffic (window byte 53 = 1) starts in any state.
        if (st.state != STATE_PARAMS && !(st.pipeline && st.scan.noTraffic())) return fail(SE_WRONG_STATE);
        st.status.sequence = 2;
        // Test unit ready, scan, test unit ready: the device starts on its window.
        for (BYTE req : {REQ_TEST_UNIT_READY, REQ_SCAN, REQ_TEST_UNIT_READY}) scanRequest(req, nullptr, 0, nullptr, 0, nullptr);
        // The three requests' results go unchecked; scanRequest answers each with 0 without device
        // traffic.
        st.state = STATE_STARTED;
        return ZD_OK;
    case 0x32: return endScan(in);
    case 0x41:
        if (!in) return fail(SE_MISSING_ARGUMENT);
        // The lock is freed only for an input carrying the granted word; any other value leaves it
        // held and still returns ZD_OK.
        if (getU32(static_cast<const BYTE*>(in)) == kLockGranted) st.lockHeld = false;
        return ZD_OK;
    case 0x54: {
        if (!out) return fail(SE_MISSING_ARGUMENT);
        BYTE* o = static_cast<BYTE*>(out);
        // The 128-byte output holds the driver type at 0 and the interface type at 64, each field
        // given 64 bytes of the zero fill.
        std::memset(o, 0, 128);
        std::string driver = profileString("zentordrv.ini", "Zentor_Drivers", "DriverType", "UNKNOWN", 63);
        std::string iface = profileString("zentordrv.ini", "Zentor_SCSI", "InterfaceType", "UNKNOWN", 63);
        std::memcpy(o, driver.data(), driver.size());
        std::memcpy(o + 64, iface.data(), iface.size());
        return ZD_OK;
    }
    default: return ZD_REQUEST_ERROR;
    }
}

}  // namespace scanio
