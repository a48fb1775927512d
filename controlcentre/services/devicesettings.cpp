// The device's settings block, fax forwarding block and clock: read from
// the device with the registry as fallback, written to the device with the
// registry keeping the values (and "RefreshPending") when it does not answer.
#include <algorithm>
#include <cstring>

#include "controlcentre/services/localtime.h"
#include "controlcentre/services/mfpservices.h"
#include "controlcentre/services/registrykey.h"

using namespace tvn;

namespace {

// Text of a fixed field that need not be terminated.
std::string fieldText(const char* field, size_t size) {
    // Stops at the first zero or at the field's end, whichever comes first; a 20-byte field with
    // no zero gives all 20 characters.
    size_t n = 0;
    while (n < size && field[n] != 0) ++n;
    return std::string(field, n);
}

// Clears the whole field, then copies at most `most` bytes: passing size - 1 keeps a terminating
// zero, while passing size may fill the field with none.
void putText(char* field, size_t size, const std::string& text, size_t most) {
    std::memset(field, 0, size);
    std::memcpy(field, text.data(), std::min(text.size(), most));
}

// Copied rather than cast, so the reply buffer's alignment and offset do not matter.
SettingsBlock blockOf(const BYTE* bytes) {
    SettingsBlock b;
    std::memcpy(&b, bytes, sizeof b);
    return b;
}

void faxFromBlock(const SettingsBlock& b, FaxSettings& fax) {
    fax.SystemID = fieldText(b.SystemID, sizeof b.SystemID);
    fax.SystemName = fieldText(b.SystemName, sizeof b.SystemName);
    fax.RingerVolume = b.RingerVolume;
    fax.SpeakerVolume = b.SpeakerVolume;
    fax.Type = b.Type;
    fax.Resolution = b.Resolution;
    fax.Contrast = b.Contrast;
    fax.Reserved1 = b.Reserved1;
    fax.Reserved2 = b.Reserved2;
    // Reserved3 is two bytes, high byte first: bytes 0x12, 0x34 give 0x1234.
    fax.Reserved3 = WORD((b.Reserved3[0] << 8) | b.Reserved3[1]);
    fax.Reserved4 = b.Reserved4;
    fax.Reserved5 = b.Reserved5;
    fax.Reserved6 = b.Reserved6;
    fax.PaperSize = b.PaperSize;
    fax.MessageConfirm = b.MessageConfirm;
    fax.TXRXJournal = b.TXRXJournal;
    fax.RemoteReceive = b.RemoteReceive;
    fax.DialMode = b.DialMode;
    fax.UseECM = b.UseECM;
    fax.AutoReduction = b.AutoReduction;
    fax.DiscardSize = b.DiscardSize;
    fax.RetryInterval = b.RetryInterval;
    fax.RetryCount = b.RetryCount;
    fax.AnswerRings = b.AnswerRings;
    fax.ForcedMemory = b.ForcedMemory;
    fax.PrintID = b.PrintID;
    fax.ReceiveMode = b.ReceiveMode;
    fax.PrintQuality = b.PrintQuality;
}

void faxToBlock(const FaxSettings& fax, SettingsBlock& b) {
    // Both texts keep a terminating zero, so anything longer than the field less one byte is cut.
    putText(b.SystemID, sizeof b.SystemID, fax.SystemID, sizeof b.SystemID - 1);
    putText(b.SystemName, sizeof b.SystemName, fax.SystemName, sizeof b.SystemName - 1);
    b.RingerVolume = fax.RingerVolume;
    b.SpeakerVolume = fax.SpeakerVolume;
    b.Type = fax.Type;
    b.Resolution = fax.Resolution;
    b.Contrast = fax.Contrast;
    // The device's own bytes go back as 0xFF: the device keeps its values.
    b.Reserved1 = b.Reserved2 = b.Reserved4 = b.Reserved5 = b.Reserved6 = 0xFF;
    b.Reserved3[0] = b.Reserved3[1] = 0xFF;
    b.PaperSize = fax.PaperSize;
    b.MessageConfirm = fax.MessageConfirm;
    b.TXRXJournal = fax.TXRXJournal;
    b.RemoteReceive = fax.RemoteReceive;
    b.DialMode = fax.DialMode;
    b.UseECM = fax.UseECM;
    b.AutoReduction = fax.AutoReduction;
    b.DiscardSize = fax.DiscardSize;
    b.RetryInterval = fax.RetryInterval;
    b.RetryCount = fax.RetryCount;
    b.AnswerRings = fax.AnswerRings;
    b.ForcedMemory = fax.ForcedMemory;
    b.PrintID = fax.PrintID;
    b.ReceiveMode = fax.ReceiveMode;
    b.PrintQuality = fax.PrintQuality;
}

void copyToBlock(const CopySettings& c, SettingsBlock& b) {
    b.CopyMode = c.Mode;
    b.CopyContrast = c.Contrast;
    b.CopyScale = c.Scale;
    b.CopyCollate = c.Collate;
    b.CopyPaperType = c.PaperType;
    b.CopyOrder = c.Order;
}

void copyFromBlock(const SettingsBlock& b, CopySettings& c) {
    // Braced initialisation fills CopySettings' members in declaration order, so this list depends
    // on that order.
    c = CopySettings{b.CopyMode, b.CopyContrast, b.CopyScale, b.CopyCollate, b.CopyPaperType, b.CopyOrder};
}

}  // namespace

int CMFPServices::ReadSettingsBlock(BYTE* reply) {
    SyncSettings();
    BYTE packet[kHeaderLength] = {};
    return Transact(CMD_GET, packet, sizeof packet, reply, kSettingsReply);
}

int CMFPServices::WriteSettingsBlock(BYTE* packet, BYTE* reply) {
    // The caller's packet must be kSettingsPacket bytes with the block from byte 8; byte 7 is set
    // here.
    packet[7] = SUB_SETTINGS;
    int r = Transact(CMD_SET, packet, kSettingsPacket, reply, kStatusReply);
    // RefreshPending is set when the device did not take the block and cleared when it did.
    SetRefreshPending(r != TX_OK);
    return r;
}

int CMFPServices::GetSettings(FaxSettings* fax, CopySettings* copy, ScanSettings* scan) {
    BYTE reply[kSettingsReply] = {};
    int r = ReadSettingsBlock(reply);
    if (r == TX_OK) {
        SettingsBlock b = blockOf(reply + kSettingsBlockInReply);
        if (fax) {
            faxFromBlock(b, *fax);
            LoadFaxSettings(*fax, true);
        }
        if (copy) copyFromBlock(b, *copy);
        if (scan) *scan = ScanSettings{b.ScanMode, b.ScanContrast};
    } else {
        if (fax) LoadFaxSettings(*fax, false);
        if (copy) LoadCopySettings(*copy);
        if (scan) LoadScanSettings(*scan);
    }
    return r;
}

int CMFPServices::SetSettings(const FaxSettings* fax, const CopySettings* copy, const ScanSettings* scan,
                              BYTE last) {
    BYTE reply[kSettingsReply] = {};
    // The device's block is read first, so fields of records the caller does not give keep the
    // device's values.
    bool haveDevice = ReadSettingsBlock(reply) == TX_OK;
    // After a failed read the reply is still all zero, so the block starts zeroed before the
    // registry fills it in.
    SettingsBlock b = blockOf(reply + kSettingsBlockInReply);
    if (!haveDevice) {
        // Without the device's own block, the registry's copies stand in
        // for the records the caller does not give.
        FaxSettings f;
        CopySettings c;
        ScanSettings s;
        if (!fax && LoadFaxSettings(f, false)) faxToBlock(f, b);
        if (!copy && LoadCopySettings(c)) copyToBlock(c, b);
        if (!scan && LoadScanSettings(s)) {
            b.ScanMode = s.Mode;
            b.ScanContrast = s.Contrast;
        }
    }
    // Each given record is saved to the registry before it goes into the block, so the registry
    // keeps it even when the device does not answer.
    if (fax) {
        SaveFaxSettings(*fax);
        faxToBlock(*fax, b);
    }
    // Sends the clock as a transaction of its own before the block is written; with no record it
    // acts only when SyncTime is on, and its result is not checked.
    SetPrinterClock(nullptr);
    if (copy) {
        SaveCopySettings(*copy);
        copyToBlock(*copy, b);
    }
    if (scan) {
        SaveScanSettings(*scan);
        b.ScanMode = scan->Mode;
        b.ScanContrast = scan->Contrast;
    }
    b.Last = last;
    BYTE packet[kSettingsPacket] = {};
    // The block goes in from byte 8, right after the sub-command byte that WriteSettingsBlock
    // sets.
    std::memcpy(packet + kSettingsBlockInPacket, &b, sizeof b);
    BYTE status[kStatusReply] = {};
    return WriteSettingsBlock(packet, status);
}

int CMFPServices::ReadFaxForward(FaxForwardSettings& forward) {
    BYTE packet[kFaxForwardGetPacket] = {};
    packet[7] = SUB_FAXFORWARD;
    BYTE reply[kFaxForwardReply] = {};
    int r = Transact(CMD_GET, packet, sizeof packet, reply, sizeof reply);
    if (r != TX_OK) return r;
    FaxForwardBlock b;
    // The forwarding block starts at byte 8 of the reply.
    std::memcpy(&b, reply + 8, sizeof b);
    forward.Status = b.Status;
    forward.PrintOut = b.PrintOut;
    forward.PhoneNumber = fieldText(b.PhoneNumber, sizeof b.PhoneNumber);
    forward.StartDay = b.StartDay;
    forward.StartMonth = b.StartMonth;
    forward.StartYear = getYear(b.StartYear);
    forward.StartHour = b.StartHour;
    forward.StartMinute = b.StartMinute;
    forward.EndDay = b.EndDay;
    forward.EndMonth = b.EndMonth;
    forward.EndYear = getYear(b.EndYear);
    forward.EndHour = b.EndHour;
    forward.EndMinute = b.EndMinute;
    return r;
}

int CMFPServices::SendFaxForward(const FaxForwardSettings* forward) {
    // A null record sends nothing and answers TX_NO_PRIORITY, the same as when the device could
    // not be reached.
    if (!forward) return TX_NO_PRIORITY;
    // Value-initialised, so any bytes of the block not set below go out as zero.
    FaxForwardBlock b{};
    b.Status = forward->Status;
    b.PrintOut = forward->PrintOut;
    // The number may fill the whole field with no terminating zero; fieldText reads such a field
    // back in full.
    putText(b.PhoneNumber, sizeof b.PhoneNumber, forward->PhoneNumber, sizeof b.PhoneNumber);
    b.StartDay = forward->StartDay;
    b.StartMonth = forward->StartMonth;
    putYear(b.StartYear, forward->StartYear);
    b.StartHour = forward->StartHour;
    b.StartMinute = forward->StartMinute;
    b.EndDay = forward->EndDay;
    b.EndMonth = forward->EndMonth;
    putYear(b.EndYear, forward->EndYear);
    b.EndHour = forward->EndHour;
    b.EndMinute = forward->EndMinute;
    BYTE packet[kFaxForwardPacket] = {};
    packet[7] = SUB_FAXFORWARD;
    std::memcpy(packet + 8, &b, sizeof b);
    BYTE reply[kStatusReply] = {};
    return Transact(CMD_SET, packet, sizeof packet, reply, sizeof reply);
}

int CMFPServices::SetPrinterClock(const ClockRecord* clock) {
    ClockRecord c;
    if (clock) {
        c = *clock;
    } else {
        CSettingsKey key;
        bool sync = false;
        // With no record given, the clock is sent only when the "Fax" key opens, holds SyncTime
        // and it is true; otherwise nothing is sent and TX_OK is returned.
        if (!key.Open("Fax") || !key.GetBool("SyncTime", sync) || !sync) return TX_OK;
        // The PC's local time then stands in for the record.
        c = localTime();
    }
    // Value-initialised, so any bytes of the block not set below are zero.
    ClockBlock b{};
    b.Day = c.Day;
    b.Month = c.Month;
    putYear(b.Year, c.Year);
    b.Hour = c.Hour;
    b.Minute = c.Minute;
    b.Second = c.Second;
    BYTE packet[kClockPacket] = {};
    packet[7] = SUB_CLOCK;
    std::memcpy(packet + 8, &b, sizeof b);
    BYTE reply[kStatusReply] = {};
    // Same layout as the other CMD_SET packets: header, sub-command at byte 7, data from byte 8.
    return Transact(CMD_SET, packet, sizeof packet, reply, sizeof reply);
}
