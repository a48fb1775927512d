// Picture files an application prints: PNG, PPM (P6, P3) and BMP
// (uncompressed 1, 4, 8, 24 and 32 bits, either row order, through the
// imaging library's BMP reader), read row by row into top-down
// rows of B, G, R bytes, each row padded to 4 bytes (a 24-bit DIB): whole,
// or opened and read a few rows at a time where they are needed.
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

// Leaves new elements uninitialised: a picture's rows are written whole as
// they are read, so clearing them first would only cost time and memory
// touched twice.
template <typename T>
struct UninitialisedAllocator : std::allocator<T> {
    template <typename U>
    struct rebind {
        using other = UninitialisedAllocator<U>;
    };
    UninitialisedAllocator() = default;
    template <typename U>
    UninitialisedAllocator(const UninitialisedAllocator<U>&) noexcept {}
    template <typename U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

// The largest side of a picture taken, in pixels.
constexpr int32_t kMaxPictureSide = 32768;

// Bytes of a row of w pixels of B, G, R, padded to 4 bytes.
inline int32_t pictureStride(int64_t w) { return static_cast<int32_t>((w * 3 + 3) / 4 * 4); }

struct Picture {
    int32_t width = 0;
    int32_t height = 0;
    int32_t stride = 0;
    std::vector<uint8_t, UninitialisedAllocator<uint8_t>> bgr;
};

// A picture file open for reading its rows in any order. Binary PPM and
// BMP rows are read from the file when asked for; PNG and plain (P3) PPM
// rows are decoded in order from the top as they are asked for (an
// interlaced PNG is read whole when opened, and so only up to a page of the
// device: none of its rows is complete before its last pass, at the file's
// end).
class PictureReader {
public:
    virtual ~PictureReader() = default;
    int32_t width = 0;
    int32_t height = 0;
    int32_t stride = 0;  // bytes of each row read: width * 3 rounded up to 4
    // Rows first .. first + count - 1 (0 the top row), stride bytes each,
    // to out; false with error() set when they cannot be read.
    virtual bool readRows(int32_t first, int32_t count, uint8_t* out) = 0;
    const std::string& error() const { return error_; }

protected:
    // Whether rows first .. first + count - 1 lie inside the picture; when
    // they do not, error_ says so.
    bool rowsInside(int32_t first, int32_t count) {
        if (first >= 0 && count >= 0 && static_cast<int64_t>(first) + count <= height) return true;
        error_ = "rows outside the picture";
        return false;
    }

    std::string error_;
};

// The file opened and its form and size checked (a binary PPM or BMP too
// short for its pixels is refused here; a PNG or plain PPM whose data is cut
// short or damaged fails the read that reaches the damage); null with a message when the file cannot be read
// or is not a picture of a known form (or is larger than 32768 pixels on a
// side).
std::unique_ptr<PictureReader> openPicture(const std::string& path, std::string& error);

// The whole picture; false with a message as openPicture and readRows.
bool readPicture(const std::string& path, Picture& out, std::string& error);
