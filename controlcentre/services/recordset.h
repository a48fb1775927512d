// A list key of the control centre's registry walked like a database record
// set: each record is a subkey named "Record" followed by a decimal number;
// values are read and written in the current record. Results are small
// integers: 0 or a position on success, negative codes of our own, or the
// platform's error code where the registry refused the list key.
#pragma once

#include <string>

#include "platform/base/wintypes.h"
#include "platform/registry/regtypes.h"

constexpr int RS_EMPTY_PATH = -1;
constexpr int RS_ALREADY_OPEN = -2;   // Open on an open set; Close on a closed one
constexpr int RS_END = -4;            // MoveNext past the end
constexpr int RS_NO_VALUE = -6;       // FindValue: no value of that name
constexpr int RS_CANNOT_ADD = -7;     // AddNew: the subkey could not be created
constexpr int RS_NO_COUNT = -8;       // Open: the number of subkeys could not be read

// Every REG_SZ value of a record is stored in this many bytes.
constexpr DWORD kRecordStringBytes = 260;

class CRegRecordSet {
public:
    explicit CRegRecordSet(HKEY root = HKEY_LOCAL_MACHINE);
    ~CRegRecordSet();
    CRegRecordSet(const CRegRecordSet&) = delete;
    CRegRecordSet& operator=(const CRegRecordSet&) = delete;

    int Open(const std::string& listKeyPath);
    int Close();
    bool IsOpen() const { return open_; }
    bool IsEOF() const { return eof_; }
    int GetRecordCount() const { return count_; }
    int GetPosition() const { return position_; }
    const std::string& GetCurrentName() const { return current_; }

    int MoveFirst();
    int MoveNext();
    std::string GetRecordName(int position) const;
    int GetFreeRecordNumber() const;
    int AddNew();
    int Delete(int position);

    int FindValue(const std::string& name) const;
    bool GetString(const std::string& name, std::string& out) const;
    bool GetDWord(const std::string& name, DWORD& value) const;
    bool GetBinary(const std::string& name, BYTE* buffer, DWORD size) const;
    bool SetString(const std::string& name, const std::string& text);
    bool SetDWord(const std::string& name, DWORD value);
    bool SetBinary(const std::string& name, const BYTE* data, DWORD size);
    void ClearNewFlag() { new_ = false; }

private:
    HKEY openRecord() const;
    // Reads the value of that name in the open record: its type and up to
    // `size` bytes of data (size in: room, out: the value's size).
    bool readValue(HKEY record, const std::string& name, DWORD& type, BYTE* data, DWORD& size) const;
    bool writeValue(const std::string& name, DWORD type, const BYTE* data, DWORD size);

    bool open_ = false;
    HKEY root_;
    HKEY key_ = 0;
    int count_ = 0;
    int position_ = 0;
    std::string current_;
    bool eof_ = false;
    bool new_ = false;
};
