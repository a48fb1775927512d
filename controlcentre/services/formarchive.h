// The byte archive of the Control Form layout file: little-endian integers
// of 16 and 32 bits and raw bytes, written to a growing buffer or read from
// the file's bytes with every read checked against what is really there.
// A read past the end throws FormArchiveError, which the loader catches,
// as the framework's archive exceptions are caught.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

class FormArchiveError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class FormArchive {
public:
    // An archive that stores into an empty buffer.
    FormArchive() = default;
    // An archive that loads from the given bytes.
    explicit FormArchive(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)), loading_(true) {}

    bool IsLoading() const { return loading_; }
    bool IsStoring() const { return !loading_; }

    void PutLong(int32_t v);
    void PutWord(uint16_t v);
    void PutBytes(const void* data, size_t size);
    int32_t GetLong();
    uint16_t GetWord();
    void GetBytes(void* data, size_t size);
    // A count of items of at least `itemSize` bytes each: refused when the
    // rest of the file cannot hold that many.
    size_t GetCount(size_t itemSize);
    // Characters up to a line feed (which is taken, not kept).
    std::string GetLine(size_t most);

    size_t Remaining() const { return bytes_.size() - at_; }
    const std::vector<uint8_t>& Bytes() const { return bytes_; }

private:
    void need(size_t n) const;
    std::vector<uint8_t> bytes_;
    size_t at_ = 0;
    bool loading_ = false;
};
