// Carriers: data a posted message's lParam stands for, taken along when
// the message is posted to a window of another process.
//
// A handle in lParam (a global memory block, say) means nothing in another
// process. A protocol library that posts such handles registers a carrier
// for its range of messages: for every post of one of them to another
// process's window, `pack` runs in the poster's process and gives the
// bytes to carry (it may also change the lParam that travels); when the
// message arrives, `unpack` runs in the receiver's process before the
// message is queued and gives the lParam the receiver sees. Posts within a
// process and sent messages are never carried.
//
//   bool pack(const window::CarriedPost& post, LPARAM& lParam, std::vector<BYTE>& bytes);
//       false refuses the post (PostMessage fails with the last error pack set);
//       no bytes: the message travels as it is.
//   bool unpack(const window::CarriedPost& post, LPARAM& lParam, const BYTE* bytes, size_t size);
//       false drops the message (damaged or refused bytes are never delivered).
#pragma once

#include <cstddef>
#include <vector>

#include "platform/base/wintypes.h"
#include "platform/window/window.h"

namespace window {

struct CarriedPost {
    HWND target;
    UINT message;
    WPARAM wParam;
    DWORD posterPid;    // host process ids of the two sides
    DWORD receiverPid;
};

struct PostCarrier {
    bool (*pack)(const CarriedPost& post, LPARAM& lParam, std::vector<BYTE>& bytes);
    bool (*unpack)(const CarriedPost& post, LPARAM& lParam, const BYTE* bytes, size_t size);
};

// One carrier per message range (a later registration for the same first
// message replaces the earlier one); nullptr functions remove it.
void setPostCarrier(UINT firstMessage, UINT lastMessage, const PostCarrier& carrier);

// The carrier of a message (both functions nullptr when none).
PostCarrier postCarrierFor(UINT message);

}  // namespace window
