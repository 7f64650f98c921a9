// Runs a logic script directly from its text, token by token, as the module's own
// interpreter does: integer variables, functions, if/while/do/for and the built-ins.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "script_tokenizer.h"

namespace nerim {

enum class Builtin : std::uint8_t {
    Sms,
    Geti,
    Getai,
    Gett,
    Geto,
    Seto,
    Gbenv,
    Tond,
    Blnk,
    Pons,
    Mtod,
    Tofd,
    Tonr,
    Wait,
};
std::optional<Builtin> builtinByName(std::string_view lowerName);

inline constexpr int kSystemFlagCount = 18;
// The SystemFlag names in order; a global of one of these names follows that flag.
inline constexpr std::array<std::string_view, kSystemFlagCount> kSystemFlagNames = {
    "tk1", "tk2",  "tk3",  "tk4",  "tla",  "tha", "tlb", "thb", "ac",
    "bf",  "aia1", "aia2", "aib1", "aib2", "log", "jmg", "as",  "al",
};

struct BuiltinCall {
    Builtin id = Builtin::Gbenv;
    std::array<std::int32_t, 4> args{};
    int argCount = 0;
    std::optional<std::string> text;  // sms: the string literal, when given
};

// What the running script needs from outside: the built-ins, the pause after each paced
// statement and the diagnostic log.
class ScriptHost {
public:
    virtual ~ScriptHost() = default;
    // After each statement of a function body; false ends the run.
    virtual bool stepPause() = 0;
    // Asked at every loop iteration so that loops in nested blocks can be stopped too.
    virtual bool stopRequested() = 0;
    // nullopt: the arguments lie outside what the host can serve (a runtime error).
    virtual std::optional<std::int32_t> callBuiltin(const BuiltinCall& call) = 0;
    // gbenv: the 18 flag values in kSystemFlagNames order.
    virtual std::array<std::int32_t, kSystemFlagCount> refreshFlags() = 0;
    virtual void log(std::string_view line) = 0;
};

struct ScriptDiagnostic {
    int error = 0;        // index into ScriptErrorMessages
    int line = 0;         // 1-based
    std::string context;  // the text before the error on its line, at most 20 characters
    bool operator==(const ScriptDiagnostic&) const = default;
};

struct ScriptRunResult {
    std::optional<ScriptDiagnostic> error;      // the first error: the run's error
    std::vector<ScriptDiagnostic> diagnostics;  // every error reported, in order
    bool stopped = false;                       // ended by a stop request
};

// Table limits of the language.
inline constexpr std::size_t kMaxGlobals = 100;
inline constexpr std::size_t kMaxLocals = 10;
inline constexpr std::size_t kMaxFunctions = 16;
inline constexpr std::size_t kMaxCallDepth = 16;
inline constexpr std::size_t kMaxArguments = 8;
inline constexpr std::size_t kMaxNameChars = 7;
// Nesting of parentheses, assignments, blocks and calls taken together; deeper text ends
// the run with a runtime error instead of exhausting the thread's stack.
inline constexpr int kMaxNesting = 200;

inline constexpr std::string_view kRunEndedText = "Błąd lub zakończenie wykonania skryptu.";

// The 1-based line of the first token at or after pos (blanks and comments skipped): the
// statement that runs next when the interpreter pauses there.
int lineOfNextToken(std::string_view text, std::size_t pos);

class ScriptInterpreter {
public:
    struct Variable {
        std::string name;
        std::int32_t value = 0;
        int flag = -1;  // index of the linked SystemFlag, -1 none
    };

    // Runs main; returns when main returns, at the first error's next statement boundary,
    // or when the host stops it.
    ScriptRunResult run(std::string_view text, ScriptHost& host);

    // The first global of that (lower-case) name.
    std::optional<std::int32_t> global(std::string_view name) const;
    const std::vector<Variable>& globals() const { return globals_; }
    std::int32_t returnValue() const { return returnValue_; }
    // Where the running text is read from: just after the last token taken.
    std::size_t position() const { return tok_ ? tok_->position() : 0; }

private:
    struct Function {
        std::string name;
        std::size_t position;  // just after the "(" of the definition
    };

    void begin(std::string_view text, ScriptHost* host);
    void syntaxError(int error);
    const Token& getToken();
    void putBack();
    bool halted() const { return stopped_ || errorFlag_; }
    bool checkStop();

    void prescan();
    void declare(std::vector<Variable>& table, std::size_t limit, bool global);
    const Function* findFunction(std::string_view name) const;
    Variable* findVariable(std::string_view name);
    bool validName(const std::string& name);

    void call(const Function& f);
    void interpretBlock(bool functionBody);
    void leaveBlock();
    void skipBlock();
    void execIf();
    void execWhile();
    void execDo();
    void execFor();

    std::int32_t evalExpression();
    void assignment(std::int32_t& v);
    void logical(std::int32_t& v);
    void bitwise(std::int32_t& v);
    void relational(std::int32_t& v);
    void additive(std::int32_t& v);
    void multiplicative(std::int32_t& v);
    void unary(std::int32_t& v);
    void parenthesised(std::int32_t& v);
    void atom(std::int32_t& v);
    std::int32_t builtin(Builtin id);
    bool expectArgSeparator(bool last);

    // Guards recursion depth; false (and a runtime error) when too deep.
    bool enter();
    void leave() { --nesting_; }

    std::string_view text_;
    std::optional<ScriptTokenizer> tok_;
    Token cur_;
    ScriptHost* host_ = nullptr;
    std::vector<Variable> globals_;
    std::vector<Variable> locals_;
    std::vector<Function> functions_;
    std::vector<std::size_t> callStack_;
    std::int32_t returnValue_ = 0;  // kept across calls and runs
    bool errorFlag_ = false;
    bool stopped_ = false;
    bool returnedAfterFailure_ = false;
    int nesting_ = 0;
    ScriptRunResult result_;
};

}  // namespace nerim
