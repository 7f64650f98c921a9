// Arbitrary text into the logic interpreter and its checker: a run bounded by a budget of
// pauses and loop iterations, and the check, must neither crash, hang nor read past the text.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "logic/script_checker.h"
#include "logic/script_interpreter.h"

namespace {

class BoundedHost : public nerim::ScriptHost {
public:
    bool stepPause() override { return ++steps_ < 200; }
    bool stopRequested() override { return ++loops_ > 2000; }
    std::optional<std::int32_t> callBuiltin(const nerim::BuiltinCall& c) override {
        return c.args[0] % 3 == 0 ? std::nullopt : std::optional<std::int32_t>(c.args[0]);
    }
    std::array<std::int32_t, nerim::kSystemFlagCount> refreshFlags() override { return {}; }
    void log(std::string_view) override {}

private:
    int steps_ = 0;
    int loops_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // An exact-size heap copy without a terminator, so that a read past the text is caught.
    const std::unique_ptr<char[]> copy(new char[size ? size : 1]);
    std::copy(data, data + size, copy.get());
    const std::string_view text(copy.get(), size);
    nerim::checkScriptText(text);
    nerim::ScriptInterpreter interpreter;
    BoundedHost host;
    interpreter.run(text, host);
    return 0;
}
