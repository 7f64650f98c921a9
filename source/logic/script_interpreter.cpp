/*
 * Runs a script straight from its characters: no tree is built, so loops and calls seek back to a
 * remembered position and read the tokens again. run() lets prescan() collect globals and function
 * positions, then calls main; statements, expression levels and call() recurse into each other
 * from there. They share the tokenizer's position and cur_, the token read last, and depend on
 * which token each leaves there. Errors are recorded by syntaxError() and not thrown, so an
 * expression under way goes on to its end and the statement loops stop afterwards. The host
 * supplies built-in results, pauses and stop requests.
 */
#include "script_interpreter.h"

#include <algorithm>

#include "common/cp1250.h"
#include "script_errors.h"

namespace nerim {

namespace {

// Names are compared exactly and stand here in lower case, so the caller must pass them that way.
constexpr std::array<std::pair<std::string_view, Builtin>, 14> kBuiltins = {{
    {"sms", Builtin::Sms},
    {"geti", Builtin::Geti},
    {"getai", Builtin::Getai},
    {"gett", Builtin::Gett},
    {"geto", Builtin::Geto},
    {"seto", Builtin::Seto},
    {"gbenv", Builtin::Gbenv},
    {"tond", Builtin::Tond},
    {"blnk", Builtin::Blnk},
    {"pons", Builtin::Pons},
    {"mtod", Builtin::Mtod},
    {"tofd", Builtin::Tofd},
    {"tonr", Builtin::Tonr},
    {"wait", Builtin::Wait},
}};

// Arithmetic of the language: 32-bit two's complement that wraps.
std::int32_t wrap(std::int64_t v) {
    // Keeps the low 32 bits: 2147483647 + 1 becomes -2147483648. The callers compute in 64 bits,
    // where no sum or product of two 32-bit values overflows.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(v)));
}

}  // namespace

std::optional<Builtin> builtinByName(std::string_view lowerName) {
    for (const auto& [name, id] : kBuiltins) {
        if (name == lowerName) {
            return id;
        }
    }
    return std::nullopt;
}

int lineOfNextToken(std::string_view text, std::size_t pos) {
    // Ends the text at the first NUL, as begin() does, so positions mean the same in both.
    text = text.substr(0, text.find('\0'));
    // Blanks and comments are skipped first, so the result is the line of the token itself: for
    // "a;\r\r b" and position 2 it is 3, not 1.
    while (pos < text.size()) {
        const char c = text[pos];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            ++pos;
        } else if (text.substr(pos, 2) == "/*") {
            const auto close = text.find("*/", pos + 2);
            pos = close == std::string_view::npos ? text.size() : close + 2;
        } else {
            break;
        }
    }
    int line = 1;
    for (std::size_t i = 0; i < pos && i < text.size(); ++i) {
        // CR, LF and CR LF each end one line.
        if (text[i] == '\r' || (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))) {
            ++line;
        }
    }
    return line;
}

// ---- bookkeeping -------------------------------------------------------------------------

void ScriptInterpreter::begin(std::string_view text, ScriptHost* host) {
    text_ = text.substr(0, text.find('\0'));
    // The tokenizer reports through the same syntaxError(), so its errors get a line and set the
    // flag just as the grammar's do.
    tok_.emplace(text_, [this](int error) { syntaxError(error); });
    host_ = host;
    globals_.clear();
    locals_.clear();
    functions_.clear();
    callStack_.clear();
    errorFlag_ = false;
    stopped_ = false;
    returnedAfterFailure_ = false;
    nesting_ = 0;
    result_ = ScriptRunResult{};
    cur_ = Token{};
}

void ScriptInterpreter::syntaxError(int error) {
    // The place is where the tokenizer stands now, so whether a caller puts the token back before
    // or after reporting changes the line and the context.
    const std::size_t pos = tok_->position();
    int line = 1;
    std::size_t lineStart = 0;
    for (std::size_t i = 0; i < pos && i < text_.size(); ++i) {
        // An LF right after a CR belongs to the line end already counted.
        const bool lf = text_[i] == '\n' && (i == 0 || text_[i - 1] != '\r');
        if (text_[i] == '\r' || lf) {
            ++line;
            lineStart = i + 1;
        }
        // That LF adds no line but still moves the start: in "a\r\nb" the CR sets it to 2 and the
        // LF to 3, where "b" stands.
        if (text_[i] == '\n' && !lf) {
            lineStart = i + 1;
        }
    }
    // The context is at most the 20 characters before the position, and never reaches back over
    // the line's start: position 50 in a line starting at 45 gives 5 characters.
    const std::size_t from = std::max(lineStart, pos >= 20 ? pos - 20 : 0);
    ScriptDiagnostic d{error, line,
                       std::string(text_.substr(from, std::min(pos, text_.size()) - from))};
    if (host_) {
        host_->log(std::string(scriptErrorText(error)) + " in line: " + std::to_string(line));
        host_->log(cp1250ToUtf8(d.context));
    }
    // The first error is kept on its own, since later ones are often its consequences. It must be
    // copied before d is moved into the list.
    if (!result_.error) {
        result_.error = d;
    }
    result_.diagnostics.push_back(std::move(d));
    errorFlag_ = true;
}

const Token& ScriptInterpreter::getToken() {
    cur_ = tok_->next();
    return cur_;
}

void ScriptInterpreter::putBack() {
    // Only the position goes back; cur_ keeps its token. Callers rely on this: after
    // evalExpression() they test cur_ for ";" and then call getToken() to really take it.
    tok_->seek(cur_.start);
}

bool ScriptInterpreter::checkStop() {
    if (halted()) {
        return true;
    }
    // The host is asked only while the run is still going, and a stop, once seen, stays set.
    if (host_ && host_->stopRequested()) {
        stopped_ = true;
    }
    return stopped_;
}

bool ScriptInterpreter::enter() {
    // Limits the recursion of statements, calls and expressions together, so that a deeply nested
    // script cannot exhaust the native stack. A failed enter() has undone its own count: leave()
    // belongs to successful ones only.
    if (++nesting_ > kMaxNesting) {
        --nesting_;
        syntaxError(kErrRuntime);
        return false;
    }
    return true;
}

bool ScriptInterpreter::validName(const std::string& name) {
    if (name.size() > kMaxNameChars) {
        syntaxError(kErrRuntime);
        return false;
    }
    return true;
}

std::optional<std::int32_t> ScriptInterpreter::global(std::string_view name) const {
    for (const Variable& v : globals_) {
        if (v.name == name) {
            return v.value;
        }
    }
    return std::nullopt;
}

const ScriptInterpreter::Function* ScriptInterpreter::findFunction(std::string_view name) const {
    // The first definition of a name wins. The pointer stays valid during the run, because only
    // prescan() adds functions.
    for (const Function& f : functions_) {
        if (f.name == name) {
            return &f;
        }
    }
    return nullptr;
}

ScriptInterpreter::Variable* ScriptInterpreter::findVariable(std::string_view name) {
    // Pushed arguments that no parameter has named yet carry an empty name and must not be found.
    if (name.empty()) {
        return nullptr;
    }
    // callStack_ holds the height of locals_ at each call's start, so a function sees its own
    // entries but not its caller's. With a base of 3 and 5 entries, 4 and then 3 are tried, the
    // newest first, before the globals.
    const std::size_t base = callStack_.empty() ? 0 : std::min(callStack_.back(), locals_.size());
    for (std::size_t i = locals_.size(); i > base; --i) {
        if (locals_[i - 1].name == name) {
            return &locals_[i - 1];
        }
    }
    for (Variable& v : globals_) {
        if (v.name == name) {
            return &v;
        }
    }
    return nullptr;
}

// ---- running -----------------------------------------------------------------------------

ScriptRunResult ScriptInterpreter::run(std::string_view text, ScriptHost& host) {
    begin(text, &host);
    prescan();
    const Function* main = findFunction("main");
    // Errors from the prescan, a missing main included, keep the script from starting at all.
    if (!main) {
        syntaxError(kErrFunctionUndefined);
    }
    if (!errorFlag_ && main) {
        tok_->seek(main->position - 1);  // the "(" of main, read as main's own argument list
        call(*main);
    }
    if (errorFlag_) {
        host.log(kRunEndedText);
    }
    result_.stopped = stopped_;
    return result_;
}

void ScriptInterpreter::prescan() {
    // Works on the top level only: function bodies are passed over by counting braces, so their
    // contents raise no grammar errors until they run.
    tok_->seek(0);
    int depth = 0;
    for (;;) {
        getToken();
        if (cur_.type == TokenType::End) {
            if (depth > 0) {
                syntaxError(kErrBraces);
            }
            return;
        }
        if (depth > 0) {
            depth += cur_.is('{') ? 1 : cur_.is('}') ? -1 : 0;
            continue;
        }
        if (cur_.is(Keyword::Int) || cur_.is(Keyword::Char)) {
            declare(globals_, kMaxGlobals, true);
        } else if (cur_.type == TokenType::Identifier) {
            const std::string name = cur_.text;
            getToken();
            // A name without "(" is passed over; the token after it goes back, as it may itself
            // start a declaration or a block.
            if (!cur_.is('(')) {
                putBack();
                continue;
            }
            if (functions_.size() >= kMaxFunctions) {
                syntaxError(kErrRuntime);
            } else if (validName(name)) {
                // The recorded position is just behind the "(", where call() later reads the
                // parameters.
                functions_.push_back({name, tok_->position()});
            }
            // The parameter list is skipped character by character up to the first ")"; its
            // contents are checked when the function is called.
            while (!tok_->atEnd() && tok_->peekChar() != ')') {
                tok_->advanceChar();
            }
            if (tok_->atEnd()) {
                syntaxError(kErrParentheses);
            }
            tok_->advanceChar();
        } else if (cur_.is('{')) {
            depth = 1;
        }
    }
}

// The type word has been read: names separated by "," up to ";".
void ScriptInterpreter::declare(std::vector<Variable>& table, std::size_t limit, bool global) {
    do {
        getToken();
        if (cur_.type != TokenType::Identifier) {
            syntaxError(kErrSyntax);
            break;
        }
        // Past the limit the name is dropped but reading goes on, so the position still reaches
        // the ";" of the declaration.
        if (table.size() >= limit) {
            syntaxError(global ? kErrRuntime : kErrTooManyLocals);
        } else if (validName(cur_.text)) {
            // A variable starts at 0. No initial value can be given: in "int a=1;" the "=" stands
            // where "," or ";" is expected.
            Variable v{cur_.text, 0, -1};
            if (global) {
                // A global with the name of a system flag remembers the flag's index, which is how
                // gbenv finds it later; -1 marks an ordinary variable.
                const auto it = std::find(kSystemFlagNames.begin(), kSystemFlagNames.end(), v.name);
                if (it != kSystemFlagNames.end()) {
                    v.flag = static_cast<int>(it - kSystemFlagNames.begin());
                }
            }
            table.push_back(std::move(v));
        }
        getToken();
    } while (cur_.is(','));
    if (!cur_.is(';')) {
        syntaxError(kErrSemicolon);
    }
}

// The function's name has been read; the position is at the "(" of the call.
void ScriptInterpreter::call(const Function& f) {
    // Everything pushed above this height, arguments and the function's locals alike, is dropped
    // again on each way out.
    const std::size_t height = locals_.size();
    // Once a call has returned from a failed run, later calls only consume their arguments:
    // running their bodies too makes nested calls multiply their error reports without bound.
    const bool skipBody = returnedAfterFailure_;
    getToken();
    if (!cur_.is('(')) {
        syntaxError(kErrParentheses);
        putBack();
        return;
    }
    std::vector<std::int32_t> args;
    getToken();
    const bool emptyList = cur_.is(')');
    if (emptyList) {
        args.push_back(0);  // an empty list still occupies one entry
    } else {
        putBack();
        do {
            // Arguments are evaluated before the new height goes onto callStack_, so they still
            // see the caller's locals. One beyond the limit is evaluated too, then dropped.
            const std::int32_t v = evalExpression();
            if (args.size() >= kMaxArguments) {
                syntaxError(kErrRuntime);
            } else {
                args.push_back(v);
            }
            getToken();
        } while (cur_.is(','));
    }
    // Pushed last to first, so the first argument ends on top: f(1,2) pushes 2 and then 1, and the
    // first parameter takes the 1.
    for (auto it = args.rbegin(); it != args.rend(); ++it) {
        if (locals_.size() >= kMaxLocals) {
            syntaxError(kErrTooManyLocals);
        } else {
            locals_.push_back({"", *it, -1});
        }
    }
    // Just behind the call's ")"; the body moves the position freely and it is set back here
    // afterwards.
    const std::size_t returnTo = tok_->position();
    if (callStack_.size() >= kMaxCallDepth) {
        syntaxError(kErrNestedCalls);
        locals_.resize(std::min(height, locals_.size()));
        returnedAfterFailure_ = true;
        return;
    }
    if (!enter()) {
        locals_.resize(std::min(height, locals_.size()));
        returnedAfterFailure_ = true;
        return;
    }
    callStack_.push_back(height);
    tok_->seek(f.position);
    // Parameters name the pushed arguments from the top down.
    std::size_t next = locals_.size();
    std::size_t params = 0;
    for (;;) {
        getToken();
        if (cur_.is(')') || cur_.type == TokenType::End) {
            break;
        }
        if (!cur_.is(Keyword::Int) && !cur_.is(Keyword::Char)) {
            syntaxError(kErrTypeExpected);
            break;
        }
        getToken();
        ++params;
        // Parameters beyond the pushed arguments get no entry, so the naming cannot reach down
        // into the caller's locals.
        if (next > height && validName(cur_.text)) {
            locals_[--next].name = cur_.text;
        }
        getToken();
        if (!cur_.is(',')) {
            break;
        }
    }
    if (!cur_.is(')')) {
        syntaxError(kErrParentheses);
    } else if (params != (emptyList ? 0 : args.size())) {
        syntaxError(kErrRuntime);
    }
    // After an error the body still runs its first statement: the statement that made
    // the call completes, as the module does.
    if (!stopped_ && !skipBody) {
        interpretBlock(true);
    }
    leave();
    // Set once and never cleared during the run, so an expression holding many calls winds down
    // without running further bodies.
    returnedAfterFailure_ = returnedAfterFailure_ || halted();
    tok_->seek(returnTo);
    if (callStack_.empty()) {
        syntaxError(kErrReturnWithoutCall);
        return;
    }
    locals_.resize(std::min(callStack_.back(), locals_.size()));
    callStack_.pop_back();
}

// ---- statements --------------------------------------------------------------------------

void ScriptInterpreter::interpretBlock(bool functionBody) {
    if (!enter()) {
        return;
    }
    bool inBlock = false;
    // Runs one statement, or a whole block once a "{" has set inBlock. The continue below lands on
    // the loop's condition, which is true by then.
    do {
        getToken();
        bool statement = true;
        switch (cur_.type) {
            case TokenType::Identifier:
                // evalExpression() reads its own first token, so the name has to go back.
                putBack();
                evalExpression();
                if (cur_.is(';')) {
                    getToken();
                } else {
                    syntaxError(kErrSemicolon);
                }
                break;
            case TokenType::Block:
                if (cur_.is('}')) {
                    leave();
                    return;
                }
                // A "{" is no statement: the block goes on, and a bare block's "}" ends
                // the enclosing block, as on the module.
                inBlock = true;
                statement = false;
                break;
            case TokenType::Keyword:
                switch (cur_.keyword) {
                    case Keyword::Int:
                    case Keyword::Char:
                        declare(locals_, kMaxLocals, false);
                        break;
                    case Keyword::If:
                        execIf();
                        break;
                    case Keyword::Else:
                        // An else met here follows a branch that has run: execIf() takes the else
                        // itself only when the condition was 0.
                        skipBlock();
                        break;
                    case Keyword::While:
                        execWhile();
                        break;
                    case Keyword::Do:
                        execDo();
                        break;
                    case Keyword::For:
                        execFor();
                        break;
                    case Keyword::Return:
                        returnValue_ = evalExpression();
                        if (cur_.is(';')) {
                            getToken();
                        }
                        [[fallthrough]];
                    case Keyword::End:
                        // Leaves only this block: a nested one is skipped to its "}".
                        if (inBlock && !functionBody) {
                            leaveBlock();
                        }
                        if (functionBody && host_ && !host_->stepPause()) {
                            stopped_ = true;
                        }
                        leave();
                        return;
                    case Keyword::None:
                        break;
                }
                break;
            case TokenType::End:
                syntaxError(kErrBraces);
                leave();
                return;
            default:
                break;  // ignored
        }
        if (!statement) {
            continue;
        }
        // The pause also follows a statement that failed: it shows what the statement did.
        if (functionBody && host_ && !stopped_ && !host_->stepPause()) {
            stopped_ = true;
        }
        if (halted()) {
            break;
        }
    } while (inBlock);
    leave();
}

void ScriptInterpreter::leaveBlock() {
    // Starts inside the block, its "{" already taken, and reads just past the matching "}".
    int depth = 1;
    while (depth > 0) {
        getToken();
        if (cur_.type == TokenType::End) {
            syntaxError(kErrBraces);
            return;
        }
        depth += cur_.is('{') ? 1 : cur_.is('}') ? -1 : 0;
    }
}

void ScriptInterpreter::skipBlock() {
    // The first token is taken as the opening brace without a look at it, so a part that may be
    // skipped needs braces.
    getToken();  // the "{"
    if (cur_.type == TokenType::End) {
        syntaxError(kErrBraces);
        return;
    }
    leaveBlock();
}

void ScriptInterpreter::execIf() {
    const std::int32_t cond = evalExpression();
    // The taken branch returns without looking for else; the enclosing interpretBlock() meets that
    // else next and skips it.
    if (cond != 0) {
        interpretBlock(false);
        return;
    }
    skipBlock();
    getToken();
    if (cur_.is(Keyword::Else)) {
        interpretBlock(false);
    } else {
        // The token belongs to the statement after the if.
        putBack();
    }
}

void ScriptInterpreter::execWhile() {
    // cur_ is still the loop's keyword here; its start must be saved before the condition is read.
    const std::size_t top = cur_.start;
    // Asked before each pass, so a loop that never ends by itself can still be stopped.
    if (checkStop()) {
        return;
    }
    if (evalExpression() != 0) {
        interpretBlock(false);
        if (!halted()) {
            tok_->seek(top);  // the statement is read again: one pass per statement
        }
    } else {
        skipBlock();
    }
}

void ScriptInterpreter::execDo() {
    const std::size_t top = cur_.start;
    if (checkStop()) {
        return;
    }
    interpretBlock(false);
    // Leaves before the search for while: a halted body may end anywhere, and the missing keyword
    // would be reported as a second error.
    if (halted()) {
        return;
    }
    getToken();
    if (!cur_.is(Keyword::While)) {
        syntaxError(kErrWhileExpected);
        putBack();
        return;
    }
    if (evalExpression() != 0) {
        tok_->seek(top);
    }
}

void ScriptInterpreter::execFor() {
    getToken();
    if (!cur_.is('(')) {
        syntaxError(kErrParentheses);
        putBack();
        return;
    }
    evalExpression();
    if (!cur_.is(';')) {
        syntaxError(kErrSemicolon);
        return;
    }
    getToken();
    // Taken behind the first ";", since the condition is read again from here on each pass. In
    // for(i=0;i<2;i=i+1) the body runs with i at 0 and 1, and the third reading gives 0 and ends
    // the loop.
    const std::size_t condition = tok_->position();
    for (;;) {
        tok_->seek(condition);  // first: a stop leaves the position in the loop's header
        if (checkStop()) {
            return;
        }
        const std::int32_t cond = evalExpression();
        if (!cur_.is(';')) {
            syntaxError(kErrSemicolon);
            return;
        }
        getToken();
        const std::size_t step = tok_->position();
        // The step is only passed over for now, as it must run after the body. Counting brackets
        // lets it hold calls: the header's own "(" is the 1.
        for (int depth = 1; depth > 0;) {
            getToken();
            if (cur_.type == TokenType::End) {
                syntaxError(kErrParentheses);
                return;
            }
            depth += cur_.is('(') ? 1 : cur_.is(')') ? -1 : 0;
        }
        // Tested only now, because skipBlock() needs the position behind the header's ")".
        if (cond == 0) {
            skipBlock();
            return;
        }
        interpretBlock(false);
        if (halted()) {
            return;
        }
        // Unlike a while, all passes happen inside this one statement: the step is run from its
        // saved position and the loop goes back to the condition.
        const std::size_t after = tok_->position();
        tok_->seek(step);
        evalExpression();
        tok_->seek(after);
    }
}

// ---- expressions -------------------------------------------------------------------------
// Each level starts with its first token read and leaves the token after it in cur_.

std::int32_t ScriptInterpreter::evalExpression() {
    std::int32_t v = 0;
    getToken();
    if (cur_.type == TokenType::End) {
        syntaxError(kErrNoExpression);
        return 0;
    }
    // An empty expression counts as 0: "return;" returns 0, and for(;;) skips its body because the
    // condition is 0.
    if (cur_.is(';')) {
        putBack();  // the empty expression: its ";" is taken by the statement
        return 0;
    }
    assignment(v);
    putBack();
    return v;
}

void ScriptInterpreter::assignment(std::int32_t& v) {
    if (!enter()) {
        return;
    }
    // A declared variable followed by "=" is assigned, also when a function or a built-in
    // has its name.
    if (cur_.type == TokenType::Identifier && findVariable(cur_.text)) {
        const Token name = cur_;
        const std::size_t after = tok_->position();
        getToken();
        if (cur_.is('=')) {
            getToken();
            // The recursion makes assignment work from the right: a=b=3 sets b, then a.
            assignment(v);
            // Looked up again and not remembered from above: the right side may have called a
            // function, and growing locals_ would leave an old pointer dangling.
            if (Variable* var = findVariable(name.text)) {
                var->value = v;
            }
            leave();
            return;
        }
        tok_->seek(after);
        cur_ = name;
    }
    logical(v);
    leave();
}

void ScriptInterpreter::logical(std::int32_t& v) {
    bitwise(v);
    // && and || share one level and go left to right: 1||0&&0 is (1||0)&&0 and gives 0, where C
    // gives 1.
    while (cur_.is(Op::AndAnd) || cur_.is(Op::OrOr)) {
        const bool isAnd = cur_.is(Op::AndAnd);
        getToken();
        std::int32_t rhs = 0;
        bitwise(rhs);  // both operands are always evaluated
        v = isAnd ? (v != 0 && rhs != 0) : (v != 0 || rhs != 0);
    }
}

void ScriptInterpreter::bitwise(std::int32_t& v) {
    relational(v);
    // The three operators share one level as well: 1|2&2 is (1|2)&2 and gives 2, where C gives 3.
    // Comparisons bind tighter, so a&b==1 is a&(b==1).
    while (cur_.is('&') || cur_.is('^') || cur_.is('|')) {
        const char op = cur_.ch;
        getToken();
        std::int32_t rhs = 0;
        relational(rhs);
        v = op == '&' ? (v & rhs) : op == '^' ? (v ^ rhs) : (v | rhs);
    }
}

void ScriptInterpreter::relational(std::int32_t& v) {
    additive(v);
    for (;;) {
        const Op op = cur_.type == TokenType::Delimiter ? cur_.op : Op::None;
        // && and || are left in cur_ for logical(), two levels up. Comparisons chain from the
        // left: 3>2>1 compares 1 with 1 and gives 0.
        if (op == Op::None || op == Op::AndAnd || op == Op::OrOr) {
            return;
        }
        getToken();
        std::int32_t rhs = 0;
        additive(rhs);
        switch (op) {
            case Op::Lt:
                v = v < rhs;
                break;
            case Op::Le:
                v = v <= rhs;
                break;
            case Op::Gt:
                v = v > rhs;
                break;
            case Op::Ge:
                v = v >= rhs;
                break;
            case Op::Eq:
                v = v == rhs;
                break;
            case Op::Ne:
                v = v != rhs;
                break;
            default:
                break;
        }
    }
}

void ScriptInterpreter::additive(std::int32_t& v) {
    multiplicative(v);
    while (cur_.is('+') || cur_.is('-')) {
        const bool plus = cur_.is('+');
        getToken();
        std::int32_t rhs = 0;
        multiplicative(rhs);
        // Widening one operand makes the whole operation 64-bit, so it cannot overflow before
        // wrap() cuts it.
        v = wrap(plus ? std::int64_t{v} + rhs : std::int64_t{v} - rhs);
    }
}

void ScriptInterpreter::multiplicative(std::int32_t& v) {
    unary(v);
    while (cur_.is('*') || cur_.is('/') || cur_.is('%')) {
        const char op = cur_.ch;
        getToken();
        std::int32_t rhs = 0;
        unary(rhs);
        if (op == '*') {
            v = wrap(std::int64_t{v} * rhs);
        } else if (rhs == 0) {
            // The error does not leave the expression: 0 takes the place of the result and the
            // rest is still evaluated.
            syntaxError(kErrRuntime);  // division or remainder by zero
            v = 0;
        } else {
            // C semantics in 64 bits, so that INT_MIN / -1 wraps instead of trapping.
            v = wrap(op == '/' ? std::int64_t{v} / rhs : std::int64_t{v} % rhs);
        }
    }
}

void ScriptInterpreter::unary(std::int32_t& v) {
    char op = 0;
    // At most one sign is taken, and it binds to a single operand: !a==0 is (!a)==0.
    if (cur_.is('+') || cur_.is('-') || cur_.is('!') || cur_.is('~')) {
        op = cur_.ch;
        getToken();
    }
    parenthesised(v);
    switch (op) {
        case '-':
            // The lowest value has no positive counterpart in 32 bits and wraps to itself.
            v = wrap(-std::int64_t{v});
            break;
        case '!':
            v = v == 0;
            break;
        case '~':
            v = ~v;
            break;
        default:
            break;
    }
}

void ScriptInterpreter::parenthesised(std::int32_t& v) {
    if (!cur_.is('(')) {
        atom(v);
        return;
    }
    if (!enter()) {
        return;
    }
    getToken();
    // The inside starts at the assignment level, so (a=3)+1 sets a and gives 4.
    assignment(v);
    if (cur_.is(')')) {
        getToken();
    } else {
        syntaxError(kErrParentheses);
    }
    leave();
}

void ScriptInterpreter::atom(std::int32_t& v) {
    v = 0;
    switch (cur_.type) {
        case TokenType::Identifier:
            // When reading, a built-in comes first, then a script function, then a variable. A
            // variable with a function's name can thus be assigned, but reading it calls the
            // function.
            if (const auto b = builtinByName(cur_.text)) {
                v = builtin(*b);
            } else if (const Function* f = findFunction(cur_.text)) {
                call(*f);
                v = returnValue_;
            } else if (const Variable* var = findVariable(cur_.text)) {
                v = var->value;
            } else {
                // v stays 0 and reading goes on behind the unknown name.
                syntaxError(kErrNotVariable);
            }
            // All three paths leave the position right behind the operand, so this one read brings
            // the token the levels above expect.
            getToken();
            return;
        case TokenType::Number:
            v = cur_.number;
            getToken();
            return;
        case TokenType::Delimiter:
            if (cur_.is('\'')) {
                // The character is taken raw and not as a token, so a blank or a bracket is a
                // value too: 'A' gives 65. The cast keeps CP1250 codes above 127 positive.
                v = static_cast<unsigned char>(tok_->peekChar());
                if (tok_->atEnd()) {
                    syntaxError(kErrClosingQuote);
                    getToken();
                    return;
                }
                tok_->advanceChar();
                if (tok_->peekChar() == '\'') {
                    tok_->advanceChar();
                } else {
                    syntaxError(kErrClosingQuote);
                }
                getToken();
            }
            return;  // any other delimiter ends the operand without a value
        case TokenType::End:
            syntaxError(kErrNoExpression);
            return;
        default:
            syntaxError(kErrSyntax);
            return;
    }
}

// After the argument before it: "," for a separator (17 when missing), ")" for the last.
bool ScriptInterpreter::expectArgSeparator(bool last) {
    getToken();
    if (last ? cur_.is(')') : cur_.is(',')) {
        return true;
    }
    syntaxError(last ? kErrParentheses : kErrQuoteExpected);
    // The wrong token goes back so that the caller's closing check sees it.
    putBack();
    return false;
}

std::int32_t ScriptInterpreter::builtin(Builtin id) {
    BuiltinCall c;
    c.id = id;
    getToken();
    if (!cur_.is('(')) {
        syntaxError(kErrParentheses);
        putBack();
        return 0;
    }
    // Stops at the first wrong separator, and argCount then says how many were evaluated. For
    // seto(2,O2) the first must be followed by "," and the second by ")".
    auto args = [&](int n) {
        for (int i = 0; i < n; ++i) {
            c.args[static_cast<std::size_t>(i)] = evalExpression();
            c.argCount = i + 1;
            if (!expectArgSeparator(i == n - 1)) {
                return;
            }
        }
    };
    switch (id) {
        case Builtin::Gbenv:
            expectArgSeparator(true);
            break;
        case Builtin::Seto:
            args(2);
            break;
        case Builtin::Tond:
        case Builtin::Blnk:
        case Builtin::Pons:
        case Builtin::Mtod:
        case Builtin::Tofd:
        case Builtin::Tonr:
            args(4);
            break;
        case Builtin::Sms:
            // Two forms: sms("x",3) sets the text and one argument, which may be left out, while
            // sms(4) passes a number and no text.
            getToken();
            if (cur_.type == TokenType::String) {
                c.text = cur_.text;
                getToken();
                if (cur_.is(',')) {
                    c.args[0] = evalExpression();
                    c.argCount = 1;
                    expectArgSeparator(true);
                } else if (!cur_.is(')')) {
                    syntaxError(kErrParentheses);
                    putBack();
                }
            } else {
                putBack();
                args(1);
            }
            break;
        default:
            args(1);
            break;
    }
    // The call ends its statement; the ";" is left for the statement to read.
    getToken();
    if (!cur_.is(';')) {
        syntaxError(kErrSemicolon);
    }
    putBack();
    if (!host_) {
        return 0;
    }
    // Handled here and not by callBuiltin(), because it writes variables: each global that carries
    // a flag index takes the host's current value for it.
    if (id == Builtin::Gbenv) {
        const auto flags = host_->refreshFlags();
        for (Variable& g : globals_) {
            if (g.flag >= 0) {
                g.value = flags[static_cast<std::size_t>(g.flag)];
            }
        }
        return 0;
    }
    const auto value = host_->callBuiltin(c);
    // An empty result means that the host could not carry out the call; it becomes a runtime error
    // at this line of the script.
    if (!value) {
        syntaxError(kErrRuntime);
        return 0;
    }
    return *value;
}

}  // namespace nerim
