/*
 * Removes the first device node whose instance ID starts with the given text, ignoring case. It
 * lists every device ID, including devices not attached now, and locates each node with the
 * phantom flag. It reads each node's ID back and uninstalls the first match. Each step is written
 * to the debugger output.
 */
#include "setup/devprune/devprune.h"

#include <cstdio>
#include <vector>

#include "platform/base/clock.h"
#include "platform/base/debug.h"
#include "platform/base/wstr.h"
#include "platform/devices/devnodes.h"

namespace devprune {

namespace {

void debugLine(const std::string& text) { OutputDebugStringA((text + "\n").c_str()); }

}  // namespace

int removeDeviceNode(const std::string& prefix) {
    debugLine("Devprune Starting: CmdLine = [" + prefix + "]");
    // For example, a 9-character prefix answers kTooShort before any device is read.
    if (prefix.size() < kMinPrefix) return kTooShort;

    // Every device of every class, also those not attached now.
    ULONG length = 0;
    if (CM_Get_Device_ID_List_SizeA(&length, nullptr, CM_GETIDLIST_FILTER_NONE) != CR_SUCCESS || length == 0)
        return kNotRemoved;
    std::vector<char> list(length);
    if (CM_Get_Device_ID_ListA(nullptr, list.data(), length, CM_GETIDLIST_FILTER_NONE) != CR_SUCCESS)
        return kNotRemoved;
    char line[64];
    // The number logged is the list's length in characters.
    std::snprintf(line, sizeof line, "hDevInfo: %lx", static_cast<unsigned long>(length));
    debugLine(line);

    int index = 0;
    // The list is a run of NUL-ended IDs closed by an empty one. The loop ends there or at the
    // buffer's end, and index counts every entry, skipped ones included.
    for (size_t at = 0; at < list.size() && list[at]; ++index) {
        std::string listed(&list[at]);
        at += listed.size() + 1;
        DEVINST node = 0;
        char id[MAX_DEVICE_ID_LEN + 1] = {};
        if (CM_Locate_DevNodeA(&node, listed.c_str(), CM_LOCATE_DEVNODE_PHANTOM) != CR_SUCCESS ||
            CM_Get_Device_IDA(node, id, sizeof id, 0) != CR_SUCCESS)
            continue;  // a device whose ID cannot be read is passed over
        char found[MAX_DEVICE_ID_LEN + 64];
        std::snprintf(found, sizeof found, "Found %d: DevInst: %lx  DevId: [%s]", index,
                      static_cast<unsigned long>(node), id);
        debugLine(found);
        std::string text = id;
        // An ID shorter than the prefix cannot match.
        if (text.size() < prefix.size() || !strEqualNoCase(text.substr(0, prefix.size()), prefix)) continue;
        // A failed removal ends the search at once; later matching nodes are not tried.
        if (CM_Uninstall_DevNode(node, 0) != CR_SUCCESS) return kNotRemoved;
        debugLine("*** DEVICE REMOVED! ***");
        Sleep(5000);
        return kRemoved;
    }
    return kNotRemoved;
}

}  // namespace devprune
