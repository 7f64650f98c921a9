// The logic wizard's program: rule blocks, start values, time relays and text slots, as
// they travel in the LOGBIN section. Cells hold positions in the wizard's word lists.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace nerim {

// One operand cell: 0 empty, 1..999 an operandList entry, >= 1000 the number code - 1000,
// <= -1000 the number code + 1000.
using ArgCode = std::int16_t;

inline constexpr int kArgNumberBase = 1000;
inline constexpr int kMaxArgNumber = 31767;
inline constexpr int kMinArgNumber = -31768;
// Index bytes hold this when a cell's text was found in no list.
inline constexpr std::uint8_t kNotInList = 255;

constexpr bool isNumberCode(ArgCode c) {
    return c >= kArgNumberBase || c <= -kArgNumberBase;
}
constexpr int numberOfCode(ArgCode c) {
    return c >= 0 ? c - kArgNumberBase : c + kArgNumberBase;
}
constexpr ArgCode codeOfNumber(int n) {
    return static_cast<ArgCode>(n >= 0 ? n + kArgNumberBase : n - kArgNumberBase);
}

struct ConditionRow {
    std::uint8_t operand = 0;   // conditionOperandList
    std::uint8_t function = 0;  // conditionFunctionList
    ArgCode value = 0;
    std::uint8_t joiner = 0;  // joinerList
    bool operator==(const ConditionRow&) const = default;
};

struct ActionRow {
    std::uint8_t target = 0;    // targetList
    std::uint8_t function = 0;  // functionList
    std::array<ArgCode, 8> args{};
    std::uint8_t textSlot = 0;  // 0 none, 1..9
    bool used() const { return target != 0 || function != 0; }
    bool operator==(const ActionRow&) const = default;
};

inline constexpr int kMaxConditions = 4;
inline constexpr int kMaxActions = 8;
inline constexpr int kMaxElse = 4;
inline constexpr int kMaxStartRows = 4;
inline constexpr int kMaxBlocks = 10;
inline constexpr int kMaxTimers = 10;
inline constexpr int kTextSlots = 9;
inline constexpr std::size_t kMaxTextChars = 30;
inline constexpr std::size_t kMaxCommentChars = 20;

struct LogicBlock {
    std::array<ConditionRow, kMaxConditions> conditions{};
    int conditionCount = 1;
    std::array<ActionRow, kMaxActions> actions{};
    int actionCount = 1;
    std::array<ActionRow, kMaxElse> elseActions{};
    int elseCount = 1;
    std::string comment;  // CP1250, at most 20 characters
    bool operator==(const LogicBlock&) const = default;
};

struct TimerRelay {
    std::uint8_t output = 0;  // targetList, 255 none
    std::uint8_t kind = 0;    // timerKindList, 255 none
    std::uint8_t trigger = 0;
    std::uint8_t reset = 0;
    std::int32_t seconds = 0;
    bool operator==(const TimerRelay&) const = default;
};

struct LogicProgram {
    std::array<ActionRow, kMaxStartRows> startRows{};
    int startCount = 1;
    std::array<LogicBlock, kMaxBlocks> blocks{};
    int blockCount = 1;
    // Slot k (1..9) at index k; index 0 is never used. CP1250, at most 30 characters.
    std::array<std::string, kTextSlots + 1> textTable{};
    int textCounter = 0;
    std::array<TimerRelay, kMaxTimers> timers{};
    int timerCount = 1;
    bool operator==(const LogicProgram&) const = default;
};

}  // namespace nerim
