// Finds the mistakes of a logic script without running it: it reads every path the
// interpreter could take, with the same tokenizer, grammar and limits, and reports each error
// with its line and column, plus warnings where the module would surprise the writer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace nerim {

enum class FindingKind : std::uint8_t {
    Error,            // `error` is a number of ScriptErrorMessages
    LineTooLong,      // the module keeps 255 characters of a line
    ScriptTooLong,    // the module keeps 2047 characters of a script
    LoopNeverPauses,  // a loop that runs without a pause hangs the module's logic
    BareBlock,        // a "{" of its own: its "}" ends the enclosing block
    BraceConstant,    // '{' or '}' breaks the brace counting of a skipped block
    OutputNeverSent,  // an output variable assigned, but no seto sends it
    ModuleStatement,  // known to the module only: the simulator stops there
};

struct CheckFinding {
    FindingKind kind = FindingKind::Error;
    int error = 0;
    int line = 1;    // 1-based
    int column = 1;  // 1-based, in characters of the line
    bool isError() const {
        return kind == FindingKind::Error || kind == FindingKind::LineTooLong ||
               kind == FindingKind::ScriptTooLong;
    }
    bool operator==(const CheckFinding&) const = default;
};

struct ScriptCheck {
    std::vector<CheckFinding> findings;  // by line and column
    // Some function can reach itself: the call depth and the stacks it fills are known
    // only by running.
    bool recursive = false;
    int errorCount() const;
};

// The script as the module receives it (CP1250, lines ended by CR), already cut to its
// limits.
ScriptCheck checkScriptText(std::string_view text);
// The lines of the editor or of a script file (UTF-8), before the cut to the module's limits.
ScriptCheck checkScriptLines(const std::vector<std::string>& lines);

// The error's text from the interpreter's table, or the warning in the UI language.
std::string checkFindingText(const CheckFinding& finding);

}  // namespace nerim
