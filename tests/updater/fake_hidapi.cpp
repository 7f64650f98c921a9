/*
 * Implements the hidapi C functions on top of one shared FakeHid, so code that calls hidapi runs
 * without a device. Tests fill in devices and inputs beforehand, then look at the writes, counters
 * and last timeout. The state outlives a single test, so leftovers show up in the next one unless
 * it is reset.
 */
#include "fake_hidapi.h"

#include <hidapi.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

struct hid_device_ {
    std::string path;
};

namespace nerim::updater::test {

FakeHid& fakeHid() {
    static FakeHid state;
    return state;
}

}  // namespace nerim::updater::test

using nerim::updater::test::fakeHid;

extern "C" {

int hid_init(void) {
    return 0;
}

int hid_exit(void) {
    return 0;
}

hid_device_info* hid_enumerate(unsigned short vendor_id, unsigned short product_id) {
    hid_device_info* head = nullptr;
    hid_device_info** tail = &head;
    for (const auto& d : fakeHid().devices) {
        // As in hidapi, a vendor or product ID of 0 matches any device.
        if ((vendor_id && d.vendorId != vendor_id) || (product_id && d.productId != product_id)) {
            continue;
        }
        auto* info = new hid_device_info{};
        // The path comes from malloc and the node from new, so hid_free_enumeration pairs them
        // with free and delete.
        info->path = strdup(d.path.c_str());
        info->vendor_id = d.vendorId;
        info->product_id = d.productId;
        *tail = info;
        tail = &info->next;
    }
    return head;
}

void hid_free_enumeration(hid_device_info* devs) {
    while (devs) {
        hid_device_info* next = devs->next;
        free(devs->path);
        delete devs;
        devs = next;
    }
}

hid_device* hid_open_path(const char* path) {
    for (const auto& d : fakeHid().devices) {
        if (d.path == path) {
            // A refused open sets errno and leaves openCount and openedPath untouched.
            if (d.openErrno) {
                errno = d.openErrno;
                return nullptr;
            }
            fakeHid().openedPath = path;
            ++fakeHid().openCount;
            return new hid_device_{path};
        }
    }
    errno = ENOENT;
    return nullptr;
}

int hid_write(hid_device*, const unsigned char* data, size_t length) {
    fakeHid().writes.emplace_back(data, data + length);
    return static_cast<int>(length);
}

int hid_read_timeout(hid_device*, unsigned char* data, size_t length, int milliseconds) {
    auto& hid = fakeHid();
    // Stored before any early return, so the timeout is known even for a failed or empty read.
    hid.lastReadTimeoutMs = milliseconds;
    if (hid.readFails) {
        return -1;
    }
    if (hid.inputs.empty()) {
        // Reports a timeout at once, without waiting out the milliseconds.
        return 0;
    }
    const auto report = hid.inputs.front();
    hid.inputs.pop_front();
    // A report longer than the buffer is cut, and its rest is lost because it has already left the
    // queue.
    const size_t n = std::min(length, report.size());
    std::memcpy(data, report.data(), n);
    return static_cast<int>(n);
}

void hid_close(hid_device* dev) {
    ++fakeHid().closeCount;
    delete dev;
}

}  // extern "C"
