// A stand-in for the hidapi library, linked in place of it: the devices that enumerate,
// the output reports written and the input reports to hand out.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace nerim::updater::test {

struct FakeHidDevice {
    std::string path;
    unsigned short vendorId;
    unsigned short productId;
    int openErrno = 0;  // non-zero: hid_open_path fails with it
};

struct FakeHid {
    std::vector<FakeHidDevice> devices;
    std::vector<std::vector<std::uint8_t>> writes;
    std::deque<std::vector<std::uint8_t>> inputs;
    bool readFails = false;
    int lastReadTimeoutMs = -2;
    std::string openedPath;
    int openCount = 0;
    int closeCount = 0;
};

// Reset by each test.
FakeHid& fakeHid();

}  // namespace nerim::updater::test
