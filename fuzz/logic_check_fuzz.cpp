// The checker against the interpreter: scripts built valid from the input bytes, the same
// scripts mutated, and the raw bytes as text. A valid script must check clean, and a script
// that checks clean must run under every input set without an error the checker missed.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "check_oracle.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::string text;
    bool valid = false;
    switch (data[0] % 3) {
        case 0: {
            nerim::oracle::Choices choices(bytes);
            text = nerim::oracle::ValidScript(choices).build();
            valid = true;
            break;
        }
        case 1: {
            nerim::oracle::Choices choices(bytes);
            text = nerim::oracle::ValidScript(choices).build();
            text = nerim::oracle::mutate(text, choices);
            break;
        }
        default:
            text = std::string(bytes);
            break;
    }
    if (const std::string why = nerim::oracle::disagreement(text, valid); !why.empty()) {
        std::fprintf(stderr, "%s\n--- script ---\n%s\n", why.c_str(), text.c_str());
        std::abort();
    }
    return 0;
}
