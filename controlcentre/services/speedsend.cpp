// The Speed Send list: entries and groups read from the registry by speed
// number, the member sets, and the upload that rebuilds the group "SEND
// ALL ENTRIES" and rewrites the device's whole list.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "controlcentre/services/mfpservices.h"
#include "controlcentre/services/recordset.h"
#include "controlcentre/services/registrykey.h"
#include "controlcentre/services/strings.h"
#include "platform/base/debug.h"

using namespace tvn;

namespace {

std::string entriesPath() { return CSettingsKey::ListPath(CSettingsKey::GetSpeedSendEntriesKeyName()); }
std::string groupsPath() { return CSettingsKey::ListPath(CSettingsKey::GetSpeedSendGroupsKeyName()); }
std::string S(UINT id) { return servicesString(id); }

// Moves an open set to the first record whose DWORD `index` equals number.
bool findByIndex(CRegRecordSet& set, const std::string& index, int number) {
    // An empty set answers false without moving. On a miss the cursor ends at EOF; on a hit it
    // stays on the match, so the caller reads that record.
    if (set.GetRecordCount() == 0) return false;
    set.MoveFirst();
    while (!set.IsEOF()) {
        DWORD v = 0;
        if (set.GetDWord(index, v) && v == DWORD(number)) return true;
        set.MoveNext();
    }
    return false;
}

// Zero-fills the field and copies at most size bytes; text as long as the field or longer leaves
// no zero terminator.
void putField(char* field, size_t size, const std::string& text) {
    std::memset(field, 0, size);
    std::memcpy(field, text.data(), std::min(text.size(), size));
}

// The device's list holds the speed numbers 1 to 70, one record each.
constexpr size_t kMostRecords = kSendAllGroup;

// A registry record the upload leaves out: its speed number is outside its
// range (the device would take the number's low byte) or already taken.
void skipRecord(const char* what, DWORD number) {
    char line[96];
    std::snprintf(line, sizeof line, "TVNK3820 : Speed Send %s %lu is not sent\n", what,
                  static_cast<unsigned long>(number));
    OutputDebugStringA(line);
}

}  // namespace

// False when the list cannot be opened, the number is absent, the type is unreadable or above 1,
// or the name or address cannot be read. Type 0 reads the e-mail address and type 1 the fax
// number. type is written only on success.
bool CMFPServices::GetSpeedSendEntry(int number, std::string& name, std::string& address, DWORD& type,
                                     bool* fromFlag, bool* toFlag) {
    CRegRecordSet set;
    if (set.Open(entriesPath()) != 0 || !findByIndex(set, S(IDS_SPEEDSEND_INDEX), number)) return false;
    DWORD t = 0;
    if (!set.GetDWord(S(IDS_ENTRY_TYPE), t) || t > 1) return false;
    if (!set.GetString(S(IDS_ENTRY_DISPLAYNAME), name)) return false;
    if (!set.GetString(S(t == 0 ? IDS_EMAIL_ADDRESS : IDS_FAX_NUMBER), address)) return false;
    type = t;
    bool ok = true;
    DWORD v = 0;
    // Each requested flag is read on its own. A missing flag comes out false and makes the answer
    // false, but the other flag is still read.
    if (fromFlag) {
        bool read = set.GetDWord(S(IDS_CONTROLFORM_FROM), v);
        *fromFlag = read && v != 0;
        ok = ok && read;
    }
    if (toFlag) {
        v = 0;
        bool read = set.GetDWord(S(IDS_CONTROLFORM_TO), v);
        *toFlag = read && v != 0;
        ok = ok && read;
    }
    return ok;
}

// members must hold kMemberSetSize bytes. The members are read even when the name read fails, and
// both reads must succeed.
bool CMFPServices::GetSpeedSendGroup(int number, std::string& name, BYTE* members) {
    CRegRecordSet set;
    if (set.Open(groupsPath()) != 0 || !findByIndex(set, S(IDS_GROUP_INDEX), number)) return false;
    bool ok = set.GetString(S(IDS_GROUP_DISPLAYNAME), name);
    return set.GetBinary(S(IDS_GROUP_MEMBERS), members, kMemberSetSize) && ok;
}

// Leaves groups on the match and answers its position; callers treat a negative answer as not
// found.
int CMFPServices::FindSpeedSendRecord(CRegRecordSet& groups, int groupNumber) {
    if (!findByIndex(groups, S(IDS_GROUP_INDEX), groupNumber)) return RS_NO_VALUE;
    return groups.GetPosition();
}

bool CMFPServices::SetSpeedSendGroup(int number, const std::string& name, const BYTE* members, bool fromFlag,
                                     bool toFlag) {
    CRegRecordSet set;
    if (set.Open(groupsPath()) != 0) return false;
    if (FindSpeedSendRecord(set, number) < 0 && set.AddNew() < 0) return false;
    // The results of these writes are ignored: once a record is in place, existing or appended,
    // the answer is true.
    set.SetDWord(S(IDS_GROUP_INDEX), DWORD(number));
    set.SetString(S(IDS_GROUP_DISPLAYNAME), name);
    set.SetBinary(S(IDS_GROUP_MEMBERS), members, kMemberSetSize);
    set.SetDWord(S(IDS_CONTROLFORM_FROM), fromFlag ? 1 : 0);
    set.SetDWord(S(IDS_CONTROLFORM_TO), toFlag ? 1 : 0);
    set.ClearNewFlag();
    return true;
}

// Moves a group at kControlFormGroup whose name is not kControlFormGroupName (compared without
// case) to the lowest free number from kFirstGroup to kLastUserGroup. Answers 0 when there is
// nothing to move or the list cannot be opened or is empty, the new number on success, and -1 when
// no number is free or the write fails.
int CMFPServices::FreeControlFormGroup() {
    CRegRecordSet set;
    if (set.Open(groupsPath()) != 0 || set.GetRecordCount() == 0) return 0;
    std::vector<bool> taken(kControlFormGroup + 1, false);
    std::string name;
    int userGroup = -1;
    set.MoveFirst();
    while (!set.IsEOF()) {
        DWORD index = 0;
        if (set.GetDWord(S(IDS_GROUP_INDEX), index) && index >= DWORD(kFirstGroup) &&
            index <= DWORD(kControlFormGroup)) {
            taken[index] = true;
            if (index == DWORD(kControlFormGroup) &&
                !(set.GetString(S(IDS_GROUP_DISPLAYNAME), name) && sameTextNoCase(name, kControlFormGroupName)))
                userGroup = set.GetPosition();
        }
        set.MoveNext();
    }
    if (userGroup < 0) return 0;
    for (int n = kFirstGroup; n <= kLastUserGroup; ++n) {
        if (taken[size_t(n)]) continue;
        // The scan left the cursor at EOF, so it walks again from the first record to the
        // remembered position.
        set.MoveFirst();
        while (set.GetPosition() != userGroup && !set.IsEOF()) set.MoveNext();
        return set.SetDWord(S(IDS_GROUP_INDEX), DWORD(n)) ? n : -1;
    }
    return -1;
}

// Numbers below kFirstGroup are taken as entries and appended unchecked. A group number is
// replaced by its member entries 1 to kLastEntry in ascending order. numbers is appended to and
// never cleared.
bool CMFPServices::ExpandSpeedSendIndex(int number, std::vector<int>& numbers) {
    if (number < kFirstGroup) {
        numbers.push_back(number);
        return true;
    }
    CRegRecordSet set;
    if (set.Open(groupsPath()) != 0 || !findByIndex(set, S(IDS_GROUP_INDEX), number)) return false;
    BYTE members[kMemberSetSize];
    if (!set.GetBinary(S(IDS_GROUP_MEMBERS), members, sizeof members)) return false;
    for (int n = 1; n <= kLastEntry; ++n)
        if (IsBitSet(n, members)) numbers.push_back(n);
    return true;
}

int CMFPServices::ClearSpeedSendList(BYTE selector) {
    BYTE packet[kClearPacket] = {};
    packet[7] = SUB_CLEAR_LIST;
    packet[8] = selector;
    BYTE reply[kStatusReply] = {};
    return Transact(CMD_CLEAR, packet, sizeof packet, reply, sizeof reply);
}

int CMFPServices::SendSpeedSendList(const SpeedSendRecord* records, size_t count) {
    // The count must fit the single count byte at packet[8]; records past kMostRecords are
    // dropped.
    if (count > kMostRecords) count = kMostRecords;
    // Bytes 0 to 6 stay zero here, byte 7 holds the subcommand and byte 8 the count, and records
    // start at byte 9. With 3 records the packet is 9 bytes plus 3 record sizes long.
    const size_t length = 9 + kSpeedSendRecordSize * count;
    std::unique_ptr<BYTE[]> packet(new (std::nothrow) BYTE[length]());
    if (!packet) return TX_NO_MEMORY;
    // The result of the clear is ignored, and the clear is already sent before the set below can
    // fail.
    ClearSpeedSendList(CLEAR_SPEEDSEND_LIST);
    packet[7] = SUB_SPEEDSEND;
    packet[8] = BYTE(count);
    if (count) std::memcpy(packet.get() + 9, records, kSpeedSendRecordSize * count);
    BYTE reply[kStatusReply] = {};
    return Transact(CMD_SET, packet.get(), length, reply, sizeof reply);
}

int CMFPServices::UploadSpeedSendList() {
    CRegRecordSet entries, groups;
    entries.Open(entriesPath());
    groups.Open(groupsPath());
    std::vector<SpeedSendRecord> records;
    try {
        records.reserve(size_t(entries.GetRecordCount()) + size_t(groups.GetRecordCount()) + 1);
    } catch (const std::bad_alloc&) {
        return TX_NO_MEMORY;
    }
    // Bit n is set for each entry n that is sent. It catches duplicate numbers and becomes the
    // member set of group kSendAllGroup.
    BYTE everyone[kMemberSetSize] = {};

    if (entries.GetRecordCount() > 0) {
        entries.MoveFirst();
        while (!entries.IsEOF()) {
            DWORD index = 0, type = 0, noEmail = 0;
            std::string name, number, address;
            entries.GetDWord(S(IDS_SPEEDSEND_INDEX), index);
            entries.GetString(S(IDS_ENTRY_DISPLAYNAME), name);
            entries.GetString(S(IDS_FAX_NUMBER), number);
            entries.GetString(S(IDS_EMAIL_ADDRESS), address);  // read, never sent
            entries.GetDWord(S(IDS_ENTRY_TYPE), type);
            entries.GetDWord(S(IDS_FAX_NO_EMAIL), noEmail);
            // A number out of range, or one an earlier record already took, is logged and skipped,
            // so the first record with a number wins.
            if (index < 1 || index > DWORD(kLastEntry) || IsBitSet(int(index), everyone)) {
                skipRecord("entry", index);
                entries.MoveNext();
                continue;
            }
            SpeedSendRecord r{};
            r.Number = BYTE(index);
            putField(r.Name, sizeof r.Name, name);
            // Type 0 is an e-mail entry, and only bit 0 of the no-e-mail value counts. Type 0 with
            // value 3 gives SPEEDSEND_EMAIL | SPEEDSEND_FAX_NO_EMAIL.
            r.Flags = BYTE((type == 0 ? SPEEDSEND_EMAIL : 0) | ((noEmail & 1) ? SPEEDSEND_FAX_NO_EMAIL : 0));
            putField(reinterpret_cast<char*>(r.Data), sizeof r.Data, number);
            records.push_back(r);
            SetBit(int(index), everyone, true);
            entries.MoveNext();
        }
    }
    bool groupTaken[kControlFormGroup + 1] = {};
    if (groups.GetRecordCount() > 0) {
        groups.MoveFirst();
        while (!groups.IsEOF()) {
            DWORD index = 0;
            const bool read = groups.GetDWord(S(IDS_GROUP_INDEX), index);
            // Group 70 is rebuilt below; any other number outside 60 to 69
            // (the user's groups and the Control Form's) would reach the
            // device as another entry's or group's number.
            const bool inRange = read && index >= DWORD(kFirstGroup) && index <= DWORD(kControlFormGroup);
            // Records at kSendAllGroup are dropped without a log line, and so is a record with no
            // readable index. Other numbers that are out of range or repeated are logged.
            if (read && index != DWORD(kSendAllGroup) && (!inRange || groupTaken[index])) skipRecord("group", index);
            if (inRange && !groupTaken[index]) {
                groupTaken[index] = true;
                std::string name;
                SpeedSendRecord r{};
                groups.GetString(S(IDS_GROUP_DISPLAYNAME), name);
                groups.GetBinary(S(IDS_GROUP_MEMBERS), r.Data, sizeof r.Data);
                r.Number = BYTE(index);
                putField(r.Name, sizeof r.Name, name);
                r.Flags = SPEEDSEND_GROUP;
                records.push_back(r);
            }
            groups.MoveNext();
        }
    }
    // Appended after all other records, listing exactly the entries accepted above.
    SpeedSendRecord all{};
    all.Number = BYTE(kSendAllGroup);
    putField(all.Name, sizeof all.Name, S(IDS_SEND_ALL_ENTRIES));
    all.Flags = SPEEDSEND_GROUP;
    std::memcpy(all.Data, everyone, sizeof everyone);
    records.push_back(all);

    // The registry's group 70 follows the list.
    if (groups.IsOpen()) {
        // A missing kSendAllGroup record is appended with both Control Form flags at 0. An
        // existing one keeps its flags, and only its number, name and members are rewritten.
        if (FindSpeedSendRecord(groups, kSendAllGroup) < 0) {
            if (groups.AddNew() >= 0) {
                groups.SetDWord(S(IDS_CONTROLFORM_TO), 0);
                groups.SetDWord(S(IDS_CONTROLFORM_FROM), 0);
            }
        }
        groups.SetDWord(S(IDS_GROUP_INDEX), DWORD(kSendAllGroup));
        groups.SetString(S(IDS_GROUP_DISPLAYNAME), S(IDS_SEND_ALL_ENTRIES));
        groups.SetBinary(S(IDS_GROUP_MEMBERS), everyone, sizeof everyone);
        groups.ClearNewFlag();
    }
    entries.Close();
    groups.Close();
    return SendSpeedSendList(records.data(), records.size());
}
