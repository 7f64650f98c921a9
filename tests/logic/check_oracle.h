// Holds the checker to the interpreter: a generator of valid scripts, mutations of them, and
// runs under several input sets that must meet no error the checker failed to report.
// Shared by the checker's tests and its fuzz target.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "logic/script_checker.h"
#include "logic/script_errors.h"
#include "logic/script_interpreter.h"
#include "logic/script_tokenizer.h"

namespace nerim::oracle {

// Choices taken from the bytes given, then from a fixed sequence once they run out.
class Choices {
public:
    explicit Choices(std::string_view bytes) : bytes_(bytes) {}
    int below(int n) {
        std::uint32_t v = 0;
        if (pos_ < bytes_.size()) {
            v = static_cast<unsigned char>(bytes_[pos_++]);
        } else {
            state_ = state_ * 1103515245u + 12345u;
            v = state_ >> 16;
        }
        return n > 0 ? static_cast<int>(v % static_cast<std::uint32_t>(n)) : 0;
    }
    bool chance(int percent) { return below(100) < percent; }

private:
    std::string_view bytes_;
    std::size_t pos_ = 0;
    std::uint32_t state_ = 7;
};

// A script the module runs without a syntax, declaration, argument-count or table-limit
// error: no recursion, locals only at the top of a body, at most ten stack entries on any
// chain of calls, divisors that are never 0.
class ValidScript {
public:
    explicit ValidScript(Choices& c) : c_(c) {}

    std::string build() {
        std::string out;
        const int globals = c_.below(4);
        for (int i = 0; i < globals; ++i) {
            globals_.push_back("g" + std::to_string(i));
        }
        if (c_.chance(40)) {
            globals_.push_back("o" + std::to_string(1 + c_.below(4)));
        }
        if (!globals_.empty()) {
            out += "int " + join(globals_) + ";\r";
        }
        const int helpers = c_.below(4);
        for (int i = 0; i < helpers; ++i) {
            const bool param = c_.chance(50);
            out += "f" + std::to_string(i) + "(" + (param ? "int p" : "") + ")" +
                   body(i, param ? std::vector<std::string>{"p"} : std::vector<std::string>{},
                        c_.below(2));
            arity_.push_back(param ? 1 : 0);
        }
        out += "main()" + body(helpers, {}, c_.below(4));
        return out;
    }

private:
    static std::string join(const std::vector<std::string>& names) {
        std::string out;
        for (const std::string& n : names) {
            out += (out.empty() ? "" : ",") + n;
        }
        return out;
    }

    // Functions below `callable` may be called: the calls go one way, never back.
    std::string body(int callable, std::vector<std::string> params, int locals) {
        callable_ = callable;
        scope_ = globals_;
        scope_.insert(scope_.end(), params.begin(), params.end());
        std::string out = "{\r";
        std::vector<std::string> names;
        for (int i = 0; i < locals; ++i) {
            names.push_back("l" + std::to_string(i));
        }
        if (!names.empty()) {
            out += "int " + join(names) + ";\r";
            scope_.insert(scope_.end(), names.begin(), names.end());
        }
        const int n = 1 + c_.below(5);
        for (int i = 0; i < n; ++i) {
            out += statement(0);
        }
        if (c_.chance(30)) {
            out += "return " + expression(0) + ";\r";
        }
        return out + "}\r";
    }

    std::string variable() { return scope_[static_cast<std::size_t>(c_.below(size(scope_)))]; }
    static int size(const std::vector<std::string>& v) { return static_cast<int>(v.size()); }

    std::string block(int depth) {
        std::string out = "{\r";
        const int n = c_.below(3);
        for (int i = 0; i < n; ++i) {
            out += statement(depth + 1);
        }
        return out + "}";
    }

    std::string statement(int depth) {
        const int kind = c_.below(depth > 2 ? 6 : 10);
        switch (kind) {
            case 0:
            case 1:
                if (!scope_.empty()) {
                    return variable() + "=" + expression(0) + ";\r";
                }
                return "gbenv();\r";
            case 2:
                if (!scope_.empty()) {
                    static constexpr const char* kReads[] = {"geti", "getai", "geto", "gett"};
                    return variable() + "=" + kReads[c_.below(4)] + "(" + expression(0) + ");\r";
                }
                return "wait(1);\r";
            case 3:
                return "seto(" + std::to_string(1 + c_.below(4)) + "," + expression(0) + ");\r";
            case 4:
                return c_.chance(50) ? "sms(\"t\"," + expression(0) + ");\r" : "gbenv();\r";
            case 5:
                if (!scope_.empty()) {
                    return variable() + "=tond(" + std::to_string(c_.below(10)) + "," +
                           expression(0) + "," + expression(0) + ",1);\r";
                }
                return "wait(2);\r";
            case 6:
                return "if(" + expression(0) + ")" + block(depth) +
                       (c_.chance(40) ? " else " + block(depth) : "") + "\r";
            case 7:
                return "while(" + expression(0) + ")" + block(depth) + "\r";
            case 8:
                if (!scope_.empty()) {
                    const std::string v = variable();
                    return "for(" + v + "=0;" + v + "<2;" + v + "=" + v + "+1)" + block(depth) +
                           "\r";
                }
                return "gbenv();\r";
            default:
                return "do " + block(depth) + " while(" + expression(0) + ");\r";
        }
    }

    std::string expression(int depth) {
        const int kind = c_.below(depth > 2 ? 3 : 8);
        switch (kind) {
            case 0:
                return std::to_string(c_.below(300));
            case 1:
                return scope_.empty() ? "1" : variable();
            case 2:
                return "'" + std::string(1, static_cast<char>('a' + c_.below(26))) + "'";
            case 3: {
                static constexpr const char* kOps[] = {"+",  "-", "*",  "&", "|",  "^",  "&&",
                                                       "||", "<", "<=", ">", ">=", "==", "!="};
                return expression(depth + 1) + kOps[c_.below(14)] + expression(depth + 1);
            }
            case 4:
                return "(" + expression(depth + 1) + ")";
            case 5: {
                static constexpr const char* kPrefix[] = {"-", "!", "~", "+"};
                // One prefix operator per operand: a second one needs parentheses.
                return kPrefix[c_.below(4)] + ("(" + expression(depth + 1) + ")");
            }
            case 6:
                return expression(depth + 1) + (c_.chance(50) ? "/" : "%") +
                       std::to_string(1 + c_.below(9));
            default:
                if (callable_ > 0) {
                    const int f = c_.below(callable_);
                    return "f" + std::to_string(f) + "(" +
                           (arity_[static_cast<std::size_t>(f)] ? expression(depth + 1) : "") + ")";
                }
                return std::to_string(c_.below(5));
        }
    }

    Choices& c_;
    std::vector<std::string> globals_;
    std::vector<std::string> scope_;
    std::vector<int> arity_;
    int callable_ = 0;
};

// Small edits at chosen places: characters and tokens deleted, doubled or put in.
inline std::string mutate(std::string text, Choices& c) {
    static constexpr std::string_view kPieces[] = {
        "(",    ")",  "{",    "}",       ";",   ",",       "=",       "'",
        "\"",   "x",  "1",    " ",       "\r",  "int ",    "if",      "while(1)",
        "else", "do", "for(", "return",  "end", "geti(1)", "seto(1)", "f0(1,2)",
        "'}'",  "/*", "*/",   "main(){", "zz"};
    const int edits = 1 + c.below(3);
    for (int i = 0; i < edits && !text.empty(); ++i) {
        const auto at = static_cast<std::size_t>(c.below(static_cast<int>(text.size())));
        switch (c.below(3)) {
            case 0:
                text.erase(at, 1 + static_cast<std::size_t>(c.below(3)));
                break;
            case 1:
                text.insert(at, kPieces[c.below(static_cast<int>(std::size(kPieces)))]);
                break;
            default:
                text.insert(at, text.substr(at, 1 + static_cast<std::size_t>(c.below(6))));
                break;
        }
    }
    return text;
}

// Serves the built-ins from one of several input sets; never refuses a call.
class InputSetHost : public ScriptHost {
public:
    explicit InputSetHost(int set) : set_(set) {}
    bool stepPause() override { return ++pauses_ < 100; }
    bool stopRequested() override { return ++loops_ > 1000; }
    std::optional<std::int32_t> callBuiltin(const BuiltinCall& call) override {
        switch (set_) {
            case 0:
                return 0;
            case 1:
                return 1;
            default:
                return (call.args[0] + ++calls_) % 3 - 1;
        }
    }
    std::array<std::int32_t, kSystemFlagCount> refreshFlags() override {
        std::array<std::int32_t, kSystemFlagCount> flags{};
        flags.fill(set_ == 1 ? 1 : 0);
        return flags;
    }
    void log(std::string_view) override {}

private:
    int set_;
    int pauses_ = 0;
    int loops_ = 0;
    int calls_ = 0;
};

inline bool hasToken(std::string_view text, bool (*match)(const Token&)) {
    ScriptTokenizer tok(text, [](int) {});
    for (Token t = tok.next(); t.type != TokenType::End; t = tok.next()) {
        if (match(t)) {
            return true;
        }
    }
    return false;
}

// What a run may meet although the checker found no error: division by zero, and the
// depth of a recursion; a statement only the module knows, where the checker warned of it.
inline bool errorOnlyARunFinds(int error, std::string_view text, const ScriptCheck& check) {
    const auto warned = [&](FindingKind kind) {
        return std::any_of(check.findings.begin(), check.findings.end(),
                           [&](const CheckFinding& f) { return f.kind == kind; });
    };
    switch (error) {
        case kErrRuntime:
            return check.recursive ||
                   hasToken(text, [](const Token& t) { return t.is('/') || t.is('%'); });
        case kErrTooManyLocals:
        case kErrNestedCalls:
            return check.recursive;
        case kErrNotVariable:
            return warned(FindingKind::ModuleStatement);
        default:
            return false;
    }
}

// Empty when the checker and the runs agree; else what went wrong. A valid script must check
// clean; a script that checks clean must run under every input set without an error the
// checker could have found.
inline std::string disagreement(std::string_view text, bool valid) {
    const ScriptCheck check = checkScriptText(text);
    if (valid && check.errorCount() > 0) {
        for (const CheckFinding& f : check.findings) {
            if (f.isError()) {
                return "valid script reported: " + checkFindingText(f) + " at " +
                       std::to_string(f.line) + ":" + std::to_string(f.column);
            }
        }
    }
    if (check.errorCount() > 0) {
        return {};
    }
    for (int set = 0; set < 3; ++set) {
        InputSetHost host(set);
        ScriptInterpreter interpreter;
        const ScriptRunResult r = interpreter.run(text, host);
        if (r.error && !errorOnlyARunFinds(r.error->error, text, check)) {
            return "run with input set " + std::to_string(set) + " met \"" +
                   std::string(scriptErrorText(r.error->error)) + "\" in line " +
                   std::to_string(r.error->line) + ", which the checker did not report";
        }
    }
    return {};
}

}  // namespace nerim::oracle
