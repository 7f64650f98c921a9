/*
 * Reads a script's text without running it and collects errors and warnings with their line and
 * column. A first scan lists the globals and functions; each function that can run is then read
 * through the block, statement and expression methods, which follow the paths through it and pass
 * the names in scope along by value. They share one tokenizer and its current token, and they
 * record calls, stack heights and nesting per function. Only when every body has been read can the
 * chains of calls from main be added up, because that walk uses those records. Text offsets become
 * lines and columns last, and the line-based entry point adds findings about length.
 */
#include "script_checker.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <tuple>

#include "common/cp1250.h"
#include "logic_sections.h"
#include "script_errors.h"
#include "script_interpreter.h"
#include "script_tokenizer.h"
#include "text/ui_text.h"

namespace nerim {

namespace {

// Statements the module knows and the simulator does not: ARM(n) and PUSH("text"[, v]).
enum class ModuleCall { None, OneArgument, Text };

// atom asks here last, after built-ins, the script's own functions and its variables, so a script
// that declares its own "push" keeps its meaning.
ModuleCall moduleCallByName(std::string_view name) {
    if (name == "arm" || name == "armf" || name == "armn" || name == "disarm") {
        return ModuleCall::OneArgument;
    }
    if (name == "push" || name == "print") {
        return ModuleCall::Text;
    }
    return ModuleCall::None;
}

// Output n (1..4) when the name is o1..o4, else 0.
int outputOfName(std::string_view name) {
    // "o3" gives 3; "o0", "o5" and "o12" give 0, so callers can use the result as a yes or no as
    // well.
    return name.size() == 2 && name[0] == 'o' && name[1] >= '1' && name[1] <= '4' ? name[1] - '0'
                                                                                  : 0;
}

// What the running call has on the local stack and which of its names a lookup finds.
struct Scope {
    // Parameters come first, in reverse order, then the locals in the order they are declared.
    std::vector<std::string> names;
    // Counts stack entries, not names: it can exceed names.size(), since meet drops names but not
    // the entries behind them.
    int height = 0;
};

// Where two paths meet, a name counts only when both declared it; the stack is the deeper.
Scope meet(const Scope& a, const Scope& b) {
    // With x, y at height 2 on one path and x, z, w at height 3 on the other, the result is x at
    // height 3: the limit on locals has to hold on the worse path.
    Scope out;
    out.height = std::max(a.height, b.height);
    for (const std::string& n : a.names) {
        if (std::find(b.names.begin(), b.names.end(), n) != b.names.end()) {
            out.names.push_back(n);
        }
    }
    return out;
}

// Positions where reading goes on, each with what the paths that reach it share.
using Paths = std::map<std::size_t, Scope>;

// A position seen for the first time takes the scope as it is; a later arrival can only remove
// names and raise the height, whatever order the paths come in.
void join(Paths& paths, std::size_t pos, const Scope& scope) {
    const auto [it, fresh] = paths.try_emplace(pos, scope);
    if (!fresh) {
        it->second = meet(it->second, scope);
    }
}

struct Frame {
    bool functionBody = false;  // the block's statements pause; a return ends the call
    bool inLoop = false;        // the block may run again without the call returning
};

// Both maps can be empty, as at the end of the text: that path then stops and nothing after it is
// read for it.
struct Step {
    Paths next;   // the statement after it, in the same block
    Paths exits;  // the block has ended
};

// Serves for one run. It keeps a view of the caller's text, which must outlive it, and its
// tokenizer's callback holds this, so a copy's tokenizer would report into the object it was
// copied from.
class Checker {
public:
    // The script ends at its first NUL; without one, find gives npos and the whole text is kept. A
    // tokenizer error is placed one character before the reading position, and the test for 0
    // keeps the subtraction from wrapping.
    explicit Checker(std::string_view text)
        : text_(text.substr(0, text.find('\0'))),
          tok_(text_, [this](int e) { error(e, tok_.position() ? tok_.position() - 1 : 0); }) {}

    ScriptCheck run();

private:
    // One call as seen from the caller's body, with heights and nesting counted from the start of
    // that body. checkStack adds what the callers further up have already used.
    struct CallSite {
        std::size_t callee;
        std::size_t pos;
        int stackBefore;  // entries of the caller's call below the arguments
        int pushed;       // entries the arguments take
        int nesting;
    };
    // The fields up to namePos come from prescan, the parameters and body from readParameters, and
    // the last three lists from reading the body. All three steps must be over before checkStack
    // uses them.
    struct Function {
        std::string name;
        std::size_t position = 0;  // just after the "(" of the definition
        std::size_t namePos = 0;
        bool runs = false;  // the first of its name, and no built-in hides it
        int params = 0;
        bool paramsBroken = false;  // reported once at the definition, not at every call
        std::vector<std::string> paramNames;
        std::size_t body = 0;
        bool bodyPauses = false;
        // The index is the depth within this body, so the size is the deepest level reached plus
        // one.
        std::vector<std::size_t> firstAtDepth;  // where each depth of nesting is first reached
        std::vector<std::pair<std::size_t, int>> pushes;  // where the stack grows, to what height
        std::vector<CallSite> calls;
    };
    struct OutputAssignment {
        int output;
        std::size_t pos;
    };

    void report(FindingKind kind, int code, std::size_t pos);
    void error(int code, std::size_t pos);
    void warn(FindingKind kind, std::size_t pos) { report(kind, 0, pos); }
    // The token is read into cur_, which every reading method looks at; no method hands its last
    // token back in another way.
    void get() { cur_ = tok_.next(); }
    // Only the reading position moves back. cur_ keeps its value, so a caller can still test the
    // token and then read it again with get().
    void putBack() { tok_.seek(cur_.start); }
    // Every true result needs one leave(); on false the level has already been given back and the
    // caller must return without one.
    bool enter(std::size_t pos);
    void leave() { --nesting_; }

    void prescan();
    void noteBrace(const Token& t);
    void declareGlobals();
    Function* findFunction(std::string_view name);
    bool isVariable(std::string_view name, const Scope& scope) const;
    void readParameters(Function& f);
    void checkFunction(std::size_t index);
    void checkStack(std::size_t index, int stackBase, int nestingBase,
                    std::vector<std::size_t>& active,
                    std::set<std::tuple<std::size_t, int, int>>& seen);

    Paths block(std::size_t pos, const Scope& scope, Frame frame);
    Step statement(std::size_t pos, const Scope& in, Frame frame, bool inBlock);
    void declareLocals(Scope& scope, Frame frame);
    void ifStatement(const Scope& scope, Frame nested, Step& step);
    void whileStatement(std::size_t top, const Scope& scope, Frame frame, Step& step);
    void doStatement(std::size_t top, const Scope& scope, Frame frame, Step& step);
    void forStatement(std::size_t top, const Scope& scope, Step& step);
    void skipBlock();
    void leaveBlock();
    void resync();

    void expression(const Scope& scope);
    void assignment(const Scope& scope);
    void logical(const Scope& scope);
    void bitwise(const Scope& scope);
    void relational(const Scope& scope);
    void additive(const Scope& scope);
    void multiplicative(const Scope& scope);
    void unary(const Scope& scope);
    void parenthesised(const Scope& scope);
    void atom(const Scope& scope);
    int callArguments(const Scope& scope, bool& empty);
    void userCall(std::size_t callee, std::size_t namePos, const Scope& scope);
    void builtinCall(Builtin id, const Scope& scope);
    void moduleCall(ModuleCall kind, std::size_t namePos, const Scope& scope);
    void textArguments(const Scope& scope);
    void arguments(int n, const Scope& scope,
                   std::vector<std::pair<std::size_t, std::size_t>>* ranges);
    bool separator(bool last);
    std::vector<Token> tokensIn(std::size_t from, std::size_t to) const;
    bool loopMayEnd(std::size_t condFrom, std::size_t condTo, std::size_t assignedFrom,
                    unsigned callsBefore) const;
    void noteSent(const std::vector<std::pair<std::size_t, std::size_t>>& ranges);

    std::string_view text_;
    ScriptTokenizer tok_;
    Token cur_;
    // Findings already reported. found_ holds the same entries in the order they were met, which
    // the set would lose.
    std::set<std::tuple<FindingKind, int, std::size_t>> seen_;
    std::vector<std::tuple<FindingKind, int, std::size_t>> found_;
    bool statementFailed_ = false;
    std::vector<std::string> globals_;
    // Grows only in prescan. Later steps keep indexes, pointers and references into it, which
    // another push_back could break.
    std::vector<Function> functions_;
    // The function whose body is being read. It is empty while main's own argument list is read,
    // so that call adds no stack or nesting records.
    std::optional<std::size_t> current_;
    int nesting_ = 0;
    // pauses_ and calls_ only grow. A loop notes them before it reads its parts and compares
    // afterwards, which tells whether something inside waits or calls.
    unsigned pauses_ = 0;
    unsigned calls_ = 0;
    std::vector<std::string> assigned_;  // names assigned so far, in reading order
    std::set<int> sentOutputs_;
    std::vector<OutputAssignment> outputAssignments_;
    bool recursive_ = false;
};

// The same text is often read more than once: prescan tokenizes the bodies too, and a body that is
// checked is then skipped again. Without the set, one mistake would be listed several times.
// Positions past the text become its end, which run() moves to the last written line.
void Checker::report(FindingKind kind, int code, std::size_t pos) {
    pos = std::min(pos, text_.size());
    if (seen_.insert({kind, code, pos}).second) {
        found_.emplace_back(kind, code, pos);
    }
}

// One error per statement: what follows the first is mostly its echo.
void Checker::error(int code, std::size_t pos) {
    if (!statementFailed_) {
        statementFailed_ = true;
        report(FindingKind::Error, code, pos);
    }
}

// The guard's error depends on the depth of the calls around: it is reported along the
// chains of calls from main. Reading stops one level past the guard.
bool Checker::enter(std::size_t pos) {
    // The depth is recorded before the guard is tested, so that the first position past the limit
    // is known to checkStack. The first entry into a body raises nesting_ to 1 and fills slots 0
    // and 1 with the same position; after that the list grows by one slot at a time.
    ++nesting_;
    if (current_) {
        std::vector<std::size_t>& first = functions_[*current_].firstAtDepth;
        if (first.size() <= static_cast<std::size_t>(nesting_)) {
            first.resize(static_cast<std::size_t>(nesting_) + 1, pos);
        }
    }
    // Nothing is reported here, because the depth counts from this body only. checkStack reports
    // it with the callers' depth added.
    if (nesting_ > kMaxNesting) {
        --nesting_;
        statementFailed_ = true;  // what follows in the statement is the guard's echo
        return false;
    }
    return true;
}

// ---- the scan for globals and functions ------------------------------------------------

void Checker::prescan() {
    tok_.seek(0);
    int depth = 0;
    for (;;) {
        // Reset for each token, so that one broken declaration does not silence the errors of the
        // next.
        statementFailed_ = false;
        get();
        if (cur_.type == TokenType::End) {
            if (depth > 0) {
                error(kErrBraces, cur_.start);
            }
            return;
        }
        // This comes before the test of depth, so braces inside function bodies are looked at as
        // well.
        if (cur_.type == TokenType::Block) {
            noteBrace(cur_);
        }
        if (depth > 0) {
            depth += cur_.is('{') ? 1 : cur_.is('}') ? -1 : 0;
            continue;
        }
        if (cur_.is(Keyword::Int) || cur_.is(Keyword::Char)) {
            declareGlobals();
        } else if (cur_.type == TokenType::Identifier) {
            // Outside braces, a name followed by "(" counts as a function. A name without one is
            // stepped over, and the token after it is put back: in "foo int x;" the "int" still
            // starts a declaration.
            const Token name = cur_;
            get();
            if (!cur_.is('(')) {
                putBack();
                continue;
            }
            // A function over the limits is reported and left out of the list, but its parameter
            // list is still skipped below, so the scan stays in step.
            if (functions_.size() >= kMaxFunctions || name.text.size() > kMaxNameChars) {
                error(kErrRuntime, name.start);
            } else {
                Function f;
                f.name = name.text;
                f.position = tok_.position();
                f.namePos = name.start;
                functions_.push_back(std::move(f));
            }
            // Parameters are passed character by character up to the first ")". readParameters
            // reads them later from f.position.
            while (!tok_.atEnd() && tok_.peekChar() != ')') {
                tok_.advanceChar();
            }
            if (tok_.atEnd()) {
                error(kErrParentheses, tok_.position());
            }
            tok_.advanceChar();
        } else if (cur_.is('{')) {
            depth = 1;
        }
    }
}

// Every function body is skipped by counting braces before anything runs, and a brace
// written as a character constant is counted too.
void Checker::noteBrace(const Token& t) {
    // The quote before and after the brace are looked up in the text. For a constant whose quote
    // is at 10, the brace is at 11 and the warning goes to 10. The bounds tests keep a brace at
    // either end of the text from reading outside it.
    if (t.start > 0 && t.start + 1 < text_.size() && text_[t.start - 1] == '\'' &&
        text_[t.start + 1] == '\'') {
        warn(FindingKind::BraceConstant, t.start - 1);
    }
}

// A global takes no initial value: "int a = 5;" gives the semicolon error at "=". After a broken
// name the check below also fails, but error() drops the second report.
void Checker::declareGlobals() {
    do {
        get();
        if (cur_.type != TokenType::Identifier) {
            error(kErrSyntax, cur_.start);
            break;
        }
        if (globals_.size() >= kMaxGlobals || cur_.text.size() > kMaxNameChars) {
            error(kErrRuntime, cur_.start);
        } else {
            globals_.push_back(cur_.text);
        }
        get();
    } while (cur_.is(','));
    if (!cur_.is(';')) {
        error(kErrSemicolon, cur_.start);
    }
}

// Gives the first function of that name, which is the one that runs. The search is exact, and the
// pointer also serves to work out the index in functions_.
Checker::Function* Checker::findFunction(std::string_view name) {
    for (Function& f : functions_) {
        if (f.name == name) {
            return &f;
        }
    }
    return nullptr;
}

bool Checker::isVariable(std::string_view name, const Scope& scope) const {
    return std::find(scope.names.begin(), scope.names.end(), name) != scope.names.end() ||
           std::find(globals_.begin(), globals_.end(), name) != globals_.end();
}

// Stops at ")", at the end of the text or at the first token that does not fit. For "(int a, int
// b)" params is 2 and paramNames is a, b.
void Checker::readParameters(Function& f) {
    statementFailed_ = false;
    tok_.seek(f.position);
    for (;;) {
        get();
        if (cur_.is(')') || cur_.type == TokenType::End) {
            break;
        }
        if (!cur_.is(Keyword::Int) && !cur_.is(Keyword::Char)) {
            error(kErrTypeExpected, cur_.start);
            // Without this mark every call would be compared with a count that broke off halfway,
            // and each would be reported again for one mistake in the definition.
            f.paramsBroken = true;
            break;
        }
        get();
        ++f.params;
        if (cur_.text.size() > kMaxNameChars) {
            error(kErrRuntime, cur_.start);
        }
        f.paramNames.push_back(cur_.text);
        get();
        if (!cur_.is(',')) {
            break;
        }
    }
    if (!cur_.is(')')) {
        error(kErrParentheses, cur_.start);
    }
    // Must be taken before the look-ahead below, which moves the reading position past the "{".
    f.body = tok_.position();
    // A body without a statement returns before its first pause.
    get();
    if (cur_.is('{')) {
        get();
    }
    // "f() { }" gives false, and "f() { x = 1; }" gives true. userCall uses it to decide whether a
    // call counts as a pause in a loop.
    f.bodyPauses = !cur_.is('}') && cur_.type != TokenType::End;
}

void Checker::checkFunction(std::size_t index) {
    // Set before reading starts, since enter, declareLocals and userCall write their records into
    // the current function. Nesting starts at 0 so that the records do not depend on who calls.
    current_ = index;
    nesting_ = 0;
    Function& f = functions_[index];
    Scope scope;
    // Parameters name the arguments from the top of the stack down.
    scope.names.assign(f.paramNames.rbegin(), f.paramNames.rend());
    // A call with an empty list still takes one stack entry (see userCall), so a function without
    // parameters starts at height 1, not 0.
    scope.height = std::max(f.params, 1);
    block(f.body, scope, Frame{.functionBody = true, .inLoop = false});
    current_.reset();
}

// Locals and nesting along every chain of calls from main, as they add up on the stacks.
void Checker::checkStack(std::size_t index, int stackBase, int nestingBase,
                         std::vector<std::size_t>& active,
                         std::set<std::tuple<std::size_t, int, int>>& seen) {
    // Every base past a limit gives the same result, so such bases are cut to limit + 1. This
    // bounds the number of different entries in seen and so the work when many chains lead to one
    // function.
    stackBase = std::min(stackBase, static_cast<int>(kMaxLocals) + 1);
    nestingBase = std::min(nestingBase, kMaxNesting + 1);
    // The same function with the same bases gives the same findings and the same onward calls, so
    // it is walked once.
    if (!seen.insert({index, stackBase, nestingBase}).second) {
        return;
    }
    const Function& f = functions_[index];
    for (const auto& [pos, height] : f.pushes) {
        if (stackBase + height > static_cast<int>(kMaxLocals)) {
            report(FindingKind::Error, kErrTooManyLocals, pos);
        }
    }
    // The depth inside this body that is the first past the guard. If the limit were 10 and the
    // base 4, over would be 7, since 4 + 7 = 11. With a base already past the limit it is 0, and
    // the start of the body is reported.
    const auto over = static_cast<std::size_t>(std::max(kMaxNesting + 1 - nestingBase, 0));
    if (over < f.firstAtDepth.size()) {
        report(FindingKind::Error, kErrRuntime, f.firstAtDepth[over]);
    }
    active.push_back(index);
    for (const CallSite& c : f.calls) {
        // A callee already on the chain is recursion. Its depth is not known from the text, so it
        // is flagged and not followed; following it would only go round until the bases stop
        // changing.
        if (std::find(active.begin(), active.end(), c.callee) != active.end()) {
            recursive_ = true;
            continue;
        }
        // The callee's own heights already include its arguments, so they are taken off the base.
        // With 3 entries before the call and 2 arguments for 2 parameters, the base is 3 + 2 - 2 =
        // 3, and the callee's first local, at height 3, gives 6 in all.
        const int entry = std::max(functions_[c.callee].params, 1);
        checkStack(c.callee, stackBase + c.stackBefore + c.pushed - entry,
                   nestingBase + c.nesting + 1, active, seen);
    }
    // active holds only the current chain, so two separate calls of one function are not taken for
    // recursion.
    active.pop_back();
}

// ---- statements ------------------------------------------------------------------------

// A block as the interpreter reads it from pos: a brace block up to its "}", else one
// statement. Every path through it is read; the result is where each of them leaves it.
Paths Checker::block(std::size_t pos, const Scope& scope, Frame frame) {
    Paths exits;
    // Past the guard the block has no exits, so the statements after it are not read along this
    // path.
    if (!enter(pos)) {
        return exits;
    }
    tok_.seek(pos);
    get();
    if (!cur_.is('{')) {
        // A lone statement is the whole block, so going on after it and ending it are the same
        // thing here.
        Step one = statement(pos, scope, frame, false);
        for (const auto& [p, s] : one.next) {
            join(exits, p, s);
        }
        for (const auto& [p, s] : one.exits) {
            join(exits, p, s);
        }
        leave();
        return exits;
    }
    // Reading only moves forward, so a position is read once every path to it is known.
    Paths todo{{tok_.position(), scope}};
    while (!todo.empty()) {
        // The lowest position goes first. For an if whose body ends at 30, before "else", and
        // whose else block ends at 50, position 30 is read first; it skips the else block, arrives
        // at 50 and is merged there before 50 is read.
        const auto node = todo.extract(todo.begin());
        const Step step = statement(node.key(), node.mapped(), frame, true);
        for (const auto& [p, s] : step.next) {
            // A step that did not advance is dropped: putting its position back would keep the
            // loop from ending and undo the order the merge relies on.
            if (p > node.key()) {
                join(todo, p, s);
            }
        }
        for (const auto& [p, s] : step.exits) {
            join(exits, p, s);
        }
    }
    leave();
    return exits;
}

// Reads one statement from pos and says where reading can go on. It seeks by itself, so the
// tokenizer's position before the call does not matter, and after the call it must not be relied
// on either.
Step Checker::statement(std::size_t pos, const Scope& in, Frame frame, bool inBlock) {
    statementFailed_ = false;
    Step step;
    // A copy, because only a declaration changes the scope, and the change must reach the next
    // statement through the step and not through in.
    Scope scope = in;
    tok_.seek(pos);
    get();
    const Token first = cur_;
    // A block inside a loop stays inside it at every depth, but no nested block counts as the top
    // of the function.
    const Frame nested{.functionBody = false, .inLoop = frame.inLoop};
    switch (first.type) {
        case TokenType::Identifier:
            putBack();
            expression(scope);
            // expression left the token after it both in cur_ and unread, so the ";" is tested
            // first and then taken with get().
            if (cur_.is(';')) {
                get();
            } else {
                error(kErrSemicolon, cur_.start);
                resync();
            }
            join(step.next, tok_.position(), scope);
            return step;
        case TokenType::Block:
            if (first.is('}')) {
                join(step.exits, tok_.position(), scope);
            } else {
                // Only the "{" is passed over; its statements are read as part of the block around
                // it. The "}" that matches it therefore ends that surrounding block.
                warn(FindingKind::BareBlock, first.start);
                join(step.next, tok_.position(), scope);
            }
            return step;
        case TokenType::End:
            error(kErrBraces, first.start);
            return step;
        case TokenType::Keyword:
            break;
        default:
            join(step.next, tok_.position(), scope);  // ignored
            return step;
    }
    switch (first.keyword) {
        case Keyword::Int:
        case Keyword::Char:
            declareLocals(scope, frame);
            join(step.next, tok_.position(), scope);
            break;
        case Keyword::If:
            ifStatement(scope, nested, step);
            break;
        // Reached when the if body was taken and ended just before "else": the else block is
        // passed over, not read.
        case Keyword::Else:
            skipBlock();
            join(step.next, tok_.position(), scope);
            break;
        case Keyword::While:
            whileStatement(first.start, scope, frame, step);
            break;
        case Keyword::Do:
            doStatement(first.start, scope, frame, step);
            break;
        case Keyword::For:
            forStatement(first.start, scope, step);
            break;
        case Keyword::Return:
        case Keyword::End:
            if (first.is(Keyword::Return)) {
                expression(scope);
                if (cur_.is(';')) {
                    get();
                }
            }
            // A return inside a nested brace block leaves that block after its "}", so the rest is
            // skipped by counting braces. At the top of a function the call is over, and for a
            // lone statement there is no "}" to look for.
            if (inBlock && !frame.functionBody) {
                leaveBlock();
            }
            join(step.exits, tok_.position(), scope);
            break;
        case Keyword::None:
            break;
    }
    return step;
}

// Names are added one by one, so the scope holds those read before an error. An initial value is
// not accepted: "int a = 5;" is reported at "=", and reading goes on after the ";".
void Checker::declareLocals(Scope& scope, Frame frame) {
    do {
        get();
        if (cur_.type != TokenType::Identifier) {
            error(kErrSyntax, cur_.start);
            break;
        }
        // Locals leave the stack only when the call returns: each pass of a loop adds more.
        if (frame.inLoop || scope.height >= static_cast<int>(kMaxLocals)) {
            error(kErrTooManyLocals, cur_.start);
        } else if (cur_.text.size() > kMaxNameChars) {
            error(kErrRuntime, cur_.start);
        } else {
            scope.names.push_back(cur_.text);
            ++scope.height;
            if (current_) {
                // The height is kept for checkStack as well: a local that fits here can still be
                // too many when the callers' entries are added.
                functions_[*current_].pushes.emplace_back(cur_.start, scope.height);
            }
        }
        get();
    } while (cur_.is(','));
    if (!cur_.is(';')) {
        error(kErrSemicolon, cur_.start);
        // Put back so that resync sees the failing token itself; if it is a brace, it must stay
        // there to be read as the end of the block.
        putBack();
        resync();
    }
}

// After a broken statement, reading goes on after its ";", or at the brace that ends it:
// the rest of the statement would only repeat its error.
void Checker::resync() {
    for (;;) {
        get();
        if (cur_.type == TokenType::End || cur_.type == TokenType::Block) {
            putBack();
            return;
        }
        if (cur_.is(';')) {
            return;
        }
    }
}

// Both outcomes are read from the same scope: the body as if the condition held, then the else
// block or the token after the body as if it did not. A local declared in one branch only is thus
// unknown after the if.
void Checker::ifStatement(const Scope& scope, Frame nested, Step& step) {
    expression(scope);
    const std::size_t body = tok_.position();
    for (const auto& [p, s] : block(body, scope, nested)) {
        join(step.next, p, s);
    }
    // Reading the body leaves the tokenizer wherever its last path ended, so the way past it is
    // counted from its start.
    tok_.seek(body);
    skipBlock();
    get();
    if (cur_.is(Keyword::Else)) {
        for (const auto& [p, s] : block(tok_.position(), scope, nested)) {
            join(step.next, p, s);
        }
    } else {
        join(step.next, cur_.start, scope);
    }
}

// A loop at the top of a function body pauses once per pass; anywhere else it pauses only
// where its body waits or calls a function.
void Checker::whileStatement(std::size_t top, const Scope& scope, Frame frame, Step& step) {
    // Taken before the condition is read, so that a call or an assignment inside the condition
    // counts as part of the loop.
    const unsigned pauses = pauses_;
    const unsigned calls = calls_;
    const std::size_t assigned = assigned_.size();
    const std::size_t condition = tok_.position();
    expression(scope);
    const std::size_t body = tok_.position();
    // The exits of the body are not used: the loop may run no pass at all, so what follows it sees
    // the scope from before it.
    block(body, scope, Frame{.functionBody = false, .inLoop = true});
    if (!frame.functionBody && pauses_ == pauses && !loopMayEnd(condition, body, assigned, calls)) {
        warn(FindingKind::LoopNeverPauses, top);
    }
    tok_.seek(body);
    skipBlock();
    join(step.next, tok_.position(), scope);
}

void Checker::doStatement(std::size_t top, const Scope& scope, Frame frame, Step& step) {
    const unsigned pauses = pauses_;
    const unsigned calls = calls_;
    const std::size_t assigned = assigned_.size();
    const Paths ends = block(tok_.position(), scope, Frame{.functionBody = false, .inLoop = true});
    // A body without any exit broke off with an error, and a warning about its condition would say
    // nothing more.
    bool mayEnd = ends.empty();
    for (const auto& [p, s] : ends) {
        // The "while" after the body is judged on its own, even if the last statement of the body
        // had an error.
        statementFailed_ = false;
        tok_.seek(p);
        get();
        if (!cur_.is(Keyword::While)) {
            error(kErrWhileExpected, cur_.start);
            putBack();
            mayEnd = true;
        } else {
            const std::size_t condition = tok_.position();
            // The condition is read once per way out of the body, each with its own scope. A
            // single way out that may end the loop is enough to hold the warning back.
            expression(s);
            mayEnd = mayEnd || loopMayEnd(condition, tok_.position(), assigned, calls);
        }
        join(step.next, tok_.position(), s);
    }
    if (!frame.functionBody && pauses_ == pauses && !mayEnd) {
        warn(FindingKind::LoopNeverPauses, top);
    }
}

void Checker::forStatement(std::size_t top, const Scope& scope, Step& step) {
    const unsigned pauses = pauses_;
    const unsigned calls = calls_;
    const std::size_t assigned = assigned_.size();
    std::size_t condition = 0;
    std::size_t conditionEnd = 0;
    get();
    if (!cur_.is('(')) {
        error(kErrParentheses, cur_.start);
        putBack();
        join(step.next, tok_.position(), scope);
        return;
    }
    // The first pass reads the start part, the second the condition, so afterwards the range is
    // that of the condition. For "for (i = 0; i < 3; i = i + 1)" it covers "i < 3".
    for (int part = 0; part < 2; ++part) {
        condition = tok_.position();
        expression(scope);
        conditionEnd = tok_.position();
        if (!cur_.is(';')) {
            error(kErrSemicolon, cur_.start);
            join(step.next, tok_.position(), scope);
            return;
        }
        get();
    }
    const std::size_t stepAt = tok_.position();
    // The step is first passed over by counting parentheses, to find where the body starts: in "i
    // = f(2))" the depth goes 1, 2, 1, 0. Only then is it read as an expression.
    for (int depth = 1; depth > 0;) {
        get();
        if (cur_.type == TokenType::End) {
            error(kErrParentheses, cur_.start);
            join(step.next, tok_.position(), scope);
            return;
        }
        depth += cur_.is('(') ? 1 : cur_.is(')') ? -1 : 0;
    }
    const std::size_t body = tok_.position();
    tok_.seek(stepAt);
    expression(scope);
    block(body, scope, Frame{.functionBody = false, .inLoop = true});
    // The whole loop runs inside one statement: nothing pauses between its passes.
    if (pauses_ == pauses && !loopMayEnd(condition, conditionEnd, assigned, calls)) {
        warn(FindingKind::LoopNeverPauses, top);
    }
    tok_.seek(body);
    skipBlock();
    join(step.next, tok_.position(), scope);
}

// The first token is taken as the opening brace without a test, and leaveBlock then counts from
// depth 1.
void Checker::skipBlock() {
    get();
    if (cur_.type == TokenType::End) {
        error(kErrBraces, cur_.start);
        return;
    }
    leaveBlock();
}

// Expects to be inside the block already and stops just after the "}" that closes it. Pairs opened
// on the way are counted: "{ } }" goes 2, 1, 0.
void Checker::leaveBlock() {
    for (int depth = 1; depth > 0;) {
        get();
        if (cur_.type == TokenType::End) {
            error(kErrBraces, cur_.start);
            return;
        }
        depth += cur_.is('{') ? 1 : cur_.is('}') ? -1 : 0;
    }
}

// ---- expressions -----------------------------------------------------------------------
// As the interpreter evaluates them, without values: each level starts with its first
// token read and leaves the token after it in cur_.

void Checker::expression(const Scope& scope) {
    get();
    if (cur_.type == TokenType::End) {
        error(kErrNoExpression, cur_.start);
        return;
    }
    // An empty expression is allowed, as in "return;" or "for (;;)". The ";" stays for the caller
    // to check.
    if (cur_.is(';')) {
        putBack();
        return;
    }
    assignment(scope);
    // One token too many has been read to find the end. It goes back, so tok_.position() is the
    // end of the expression, which the loops and argument ranges use.
    putBack();
}

void Checker::assignment(const Scope& scope) {
    if (!enter(cur_.start)) {
        return;
    }
    // Only a declared name can be assigned to. For an unknown one, "foo = 1" falls through to
    // atom, which reports foo as not a variable.
    if (cur_.type == TokenType::Identifier && isVariable(cur_.text, scope)) {
        const Token name = cur_;
        const std::size_t after = tok_.position();
        get();
        if (cur_.is('=')) {
            get();
            assigned_.push_back(name.text);
            // An output name that takes its value from geto is only a copy of the output, so it is
            // not expected to be sent. "o1 = 1" is noted, while "o1 = geto(1)" is not.
            const bool readsOutput = cur_.type == TokenType::Identifier && cur_.text == "geto";
            if (const int output = outputOfName(name.text); output && !readsOutput) {
                outputAssignments_.push_back({output, name.start});
            }
            // The right side is an assignment again, so "a = b = 1" is read from the right, one
            // nesting level deeper for each "=".
            assignment(scope);
            leave();
            return;
        }
        // No "=" followed, so the look-ahead is undone by hand: the position goes back behind the
        // name, and cur_ is the name again, as logical expects.
        tok_.seek(after);
        cur_ = name;
    }
    logical(scope);
    leave();
}

// The two operators share one level and group from the left: "a || b && c" is read as (a || b) &&
// c. Both sides are always read.
void Checker::logical(const Scope& scope) {
    bitwise(scope);
    while (cur_.is(Op::AndAnd) || cur_.is(Op::OrOr)) {
        get();
        bitwise(scope);
    }
}

void Checker::bitwise(const Scope& scope) {
    relational(scope);
    while (cur_.is('&') || cur_.is('^') || cur_.is('|')) {
        get();
        relational(scope);
    }
}

void Checker::relational(const Scope& scope) {
    additive(scope);
    // Takes every operator token except the two that belong to logical, which must be left in cur_
    // for it.
    while (cur_.type == TokenType::Delimiter && cur_.op != Op::None && cur_.op != Op::AndAnd &&
           cur_.op != Op::OrOr) {
        get();
        additive(scope);
    }
}

void Checker::additive(const Scope& scope) {
    multiplicative(scope);
    while (cur_.is('+') || cur_.is('-')) {
        get();
        multiplicative(scope);
    }
}

void Checker::multiplicative(const Scope& scope) {
    unary(scope);
    while (cur_.is('*') || cur_.is('/') || cur_.is('%')) {
        get();
        unary(scope);
    }
}

void Checker::unary(const Scope& scope) {
    // At most one sign is taken, so in "!!a" the second "!" is not part of the operand.
    if (cur_.is('+') || cur_.is('-') || cur_.is('!') || cur_.is('~')) {
        get();
    }
    parenthesised(scope);
}

void Checker::parenthesised(const Scope& scope) {
    if (!cur_.is('(')) {
        atom(scope);
        return;
    }
    // A pair of parentheses costs two levels, one here and one in the assignment inside: "(a)" as
    // a whole expression reaches three above its statement.
    if (!enter(cur_.start)) {
        return;
    }
    get();
    assignment(scope);
    if (cur_.is(')')) {
        get();
    } else {
        error(kErrParentheses, cur_.start);
    }
    leave();
}

// The order of the tests decides what a name means: a built-in hides a function, and a function
// hides a variable. A variable needs no further work, so its branch is empty.
void Checker::atom(const Scope& scope) {
    switch (cur_.type) {
        case TokenType::Identifier: {
            const Token name = cur_;
            if (const auto b = builtinByName(name.text)) {
                builtinCall(*b, scope);
            } else if (Function* f = findFunction(name.text)) {
                userCall(static_cast<std::size_t>(f - functions_.data()), name.start, scope);
            } else if (isVariable(name.text, scope)) {
            } else if (const ModuleCall m = moduleCallByName(name.text); m != ModuleCall::None) {
                moduleCall(m, name.start, scope);
            } else {
                error(kErrNotVariable, name.start);
            }
            get();
            return;
        }
        case TokenType::Number:
            get();
            return;
        case TokenType::Delimiter:
            if (cur_.is('\'')) {
                if (tok_.atEnd()) {
                    error(kErrClosingQuote, tok_.position());
                    get();
                    return;
                }
                // The quoted character is passed over as raw text, since as a token a blank would
                // be skipped and a letter could run into what follows.
                tok_.advanceChar();
                if (tok_.peekChar() == '\'') {
                    tok_.advanceChar();
                } else {
                    error(kErrClosingQuote, tok_.position());
                }
                get();
            }
            // Other delimiters are left in cur_ without an error, so the empty step of "for (;;)"
            // passes. The caller decides whether the token fits.
            return;
        case TokenType::End:
            error(kErrNoExpression, cur_.start);
            return;
        default:
            error(kErrSyntax, cur_.start);
            return;
    }
}

// The "(" has been read. The token after the list is taken unchecked, as the call does.
int Checker::callArguments(const Scope& scope, bool& empty) {
    // "(1, 2)" gives 2 and "()" gives 0 with empty set. The caller needs empty because such a call
    // still takes a stack entry.
    int count = 0;
    get();
    empty = cur_.is(')');
    if (!empty) {
        putBack();
        do {
            expression(scope);
            ++count;
            get();
        } while (cur_.is(','));
    }
    return count;
}

void Checker::userCall(std::size_t callee, std::size_t namePos, const Scope& scope) {
    get();
    if (!cur_.is('(')) {
        error(kErrParentheses, cur_.start);
        putBack();
        return;
    }
    bool empty = false;
    const int count = callArguments(scope, empty);
    const Function& f = functions_[callee];
    // A broken parameter list was already reported at its definition, so there only the general
    // limit is checked.
    if (count > static_cast<int>(kMaxArguments) ||
        (!f.paramsBroken && (empty ? 0 : count) != f.params)) {
        error(kErrRuntime, namePos);
    }
    ++calls_;
    if (f.bodyPauses) {
        ++pauses_;
    }
    // An empty list still pushes one entry. At height 3, "f()" therefore reaches 4, the same as
    // "f(1)".
    const int pushed = empty ? 1 : std::min(count, static_cast<int>(kMaxArguments));
    if (scope.height + pushed > static_cast<int>(kMaxLocals)) {
        error(kErrTooManyLocals, namePos);
    }
    if (current_) {
        Function& caller = functions_[*current_];
        caller.calls.push_back({callee, namePos, scope.height, pushed, nesting_});
        // checkStack tests this height again with the callers' entries below it. If both find it
        // too high, report() keeps one finding.
        caller.pushes.emplace_back(namePos, scope.height + pushed);
    }
}

// After a wrong token it is put back, so the caller goes on from there and not past a ";" or a
// brace.
bool Checker::separator(bool last) {
    get();
    if (last ? cur_.is(')') : cur_.is(',')) {
        return true;
    }
    error(last ? kErrParentheses : kErrQuoteExpected, cur_.start);
    putBack();
    return false;
}

void Checker::arguments(int n, const Scope& scope,
                        std::vector<std::pair<std::size_t, std::size_t>>* ranges) {
    for (int i = 0; i < n; ++i) {
        const std::size_t from = tok_.position();
        expression(scope);
        if (ranges) {
            // The range is added before its separator is checked, so after an error there can be
            // fewer ranges than n; noteSent tests the count.
            ranges->emplace_back(from, tok_.position());
        }
        if (!separator(i == n - 1)) {
            return;
        }
    }
}

// sms, PUSH and PRINT: a string literal, with a value after it or not; or one value.
void Checker::textArguments(const Scope& scope) {
    get();
    if (cur_.type != TokenType::String) {
        putBack();
        arguments(1, scope, nullptr);
        return;
    }
    get();
    if (cur_.is(',')) {
        expression(scope);
        separator(true);
    } else if (!cur_.is(')')) {
        error(kErrParentheses, cur_.start);
        putBack();
    }
}

void Checker::builtinCall(Builtin id, const Scope& scope) {
    get();
    if (!cur_.is('(')) {
        error(kErrParentheses, cur_.start);
        putBack();
        return;
    }
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
    switch (id) {
        case Builtin::Gbenv:
            separator(true);
            break;
        case Builtin::Seto:
            arguments(2, scope, &ranges);
            noteSent(ranges);
            break;
        case Builtin::Tond:
        case Builtin::Blnk:
        case Builtin::Pons:
        case Builtin::Mtod:
        case Builtin::Tofd:
        case Builtin::Tonr:
            arguments(4, scope, nullptr);
            break;
        case Builtin::Sms:
            textArguments(scope);
            break;
        case Builtin::Wait:
            // Counted when the name is read, whatever the argument is: a loop around it is taken
            // to pause.
            ++pauses_;
            arguments(1, scope, nullptr);
            break;
        default:
            arguments(1, scope, nullptr);
            break;
    }
    get();
    // A built-in must be the last thing in its statement: "x = geto(1) + 2;" is reported at "+".
    // The token is put back because atom reads it again.
    if (!cur_.is(';')) {
        error(kErrSemicolon, cur_.start);
    }
    putBack();
}

void Checker::moduleCall(ModuleCall kind, std::size_t namePos, const Scope& scope) {
    // Only a warning, and the arguments are still read, so mistakes inside them are reported too.
    warn(FindingKind::ModuleStatement, namePos);
    get();
    if (!cur_.is('(')) {
        error(kErrParentheses, cur_.start);
        putBack();
        return;
    }
    if (kind == ModuleCall::Text) {
        textArguments(scope);
    } else {
        arguments(1, scope, nullptr);
    }
    get();
    if (!cur_.is(';')) {
        error(kErrSemicolon, cur_.start);
    }
    putBack();
}

std::vector<Token> Checker::tokensIn(std::size_t from, std::size_t to) const {
    // A second tokenizer leaves the main reading position alone. Its errors are dropped because
    // the main reading has already reported them. Token positions count from the start of the
    // range, not of the script.
    ScriptTokenizer part(text_.substr(from, to - from), [](int) {});
    std::vector<Token> tokens;
    for (Token t = part.next(); t.type != TokenType::End; t = part.next()) {
        tokens.push_back(std::move(t));
    }
    return tokens;
}

// A loop may end when its condition reads a name the loop assigns or calls a function; a
// condition of constants never changes (an empty one, or 0, never lets the body run).
bool Checker::loopMayEnd(std::size_t condFrom, std::size_t condTo, std::size_t assignedFrom,
                         unsigned callsBefore) const {
    const std::vector<Token> condition = tokensIn(condFrom, condTo);
    // Covers calls of the script's own functions in the condition and in the body alike: such a
    // function may change a global the condition reads.
    if (calls_ != callsBefore) {
        return true;
    }
    bool named = false;
    for (const Token& t : condition) {
        if (t.type != TokenType::Identifier) {
            continue;
        }
        named = true;
        if (std::find(assigned_.begin() + static_cast<std::ptrdiff_t>(assignedFrom),
                      assigned_.end(), t.text) != assigned_.end()) {
            return true;
        }
    }
    // "while (1)" has no name and is not zero, so the answer is false. "while (i < 3)" gives true
    // if i is assigned in the loop, and false if it is not.
    const bool zero =
        condition.empty() || (condition.size() == 1 && condition[0].type == TokenType::Number &&
                              condition[0].number == 0);
    return !named && zero;
}

// seto(n, v) sends output n when n is written as a number, and o1..o4 when v names them.
void Checker::noteSent(const std::vector<std::pair<std::size_t, std::size_t>>& ranges) {
    std::vector<std::vector<Token>> args;
    args.reserve(ranges.size());
    for (const auto& [from, to] : ranges) {
        args.push_back(tokensIn(from, to));
    }
    // "seto(2, o3)" marks both 2 and 3 as sent; "seto(n, o3)" marks only 3, since the value of n
    // is not known from the text.
    if (!args.empty() && args[0].size() == 1 && args[0][0].type == TokenType::Number) {
        sentOutputs_.insert(args[0][0].number);
    }
    if (args.size() == 2) {
        for (const Token& t : args[1]) {
            if (const int output = outputOfName(t.text);
                t.type == TokenType::Identifier && output) {
                sentOutputs_.insert(output);
            }
        }
    }
}

ScriptCheck Checker::run() {
    prescan();
    // Only the first function of a name runs, and a built-in hides a function of its name.
    for (Function& f : functions_) {
        // Comparing addresses tells the first function of a name from later ones. Those that do
        // not run are neither read nor checked.
        f.runs = !builtinByName(f.name) && findFunction(f.name) == &f;
        if (f.runs) {
            readParameters(f);
        }
    }
    const Function* main = findFunction("main");
    if (!main) {
        statementFailed_ = false;
        error(kErrFunctionUndefined, text_.size());
    } else {
        // main's own "(...)" is read as the argument list of its call.
        statementFailed_ = false;
        // Goes back onto the "(" so that get() consumes it and callArguments starts right behind
        // it. A parameter such as "int a" fails there, because "int" cannot start a value.
        tok_.seek(main->position - 1);
        get();
        bool empty = false;
        const int count = callArguments(Scope{}, empty);
        if ((empty ? 0 : count) != main->params) {
            error(kErrRuntime, main->namePos);
        }
    }
    for (std::size_t i = 0; i < functions_.size(); ++i) {
        if (functions_[i].runs) {
            checkFunction(i);
        }
    }
    if (main) {
        std::vector<std::size_t> active;
        std::set<std::tuple<std::size_t, int, int>> seen;
        // main starts with nothing below it on the stack and one nesting level already in use.
        checkStack(static_cast<std::size_t>(main - functions_.data()), 0, 1, active, seen);
    }
    // Done after all bodies have been read, because a seto may stand later in the text than the
    // assignment, or in another function.
    for (const OutputAssignment& a : outputAssignments_) {
        if (!sentOutputs_.contains(a.output)) {
            warn(FindingKind::OutputNeverSent, a.pos);
        }
    }

    ScriptCheck out;
    out.recursive = recursive_;
    for (auto [kind, code, pos] : found_) {
        // The end of the text stands for its last line.
        if (pos == text_.size()) {
            while (pos > 0 &&
                   std::string_view(" \t\r\n").find(text_[pos - 1]) != std::string_view::npos) {
                --pos;
            }
        }
        int line = 1;
        std::size_t lineStart = 0;
        for (std::size_t i = 0; i < pos; ++i) {
            // CR, LF and CR LF each count as one line break. lineStart moves for both characters
            // of a pair, so the next line starts after the LF.
            if (text_[i] == '\r' || (text_[i] == '\n' && (i == 0 || text_[i - 1] != '\r'))) {
                ++line;
            }
            if (text_[i] == '\r' || text_[i] == '\n') {
                lineStart = i + 1;
            }
        }
        out.findings.push_back(
            {kind, code, line, static_cast<int>(pos - std::min(pos, lineStart)) + 1});
    }
    return out;
}

void sortFindings(std::vector<CheckFinding>& findings) {
    // Stable, so findings at the same place keep the order in which they were found.
    std::stable_sort(findings.begin(), findings.end(),
                     [](const CheckFinding& a, const CheckFinding& b) {
                         return std::tie(a.line, a.column) < std::tie(b.line, b.column);
                     });
}

}  // namespace

int ScriptCheck::errorCount() const {
    return static_cast<int>(std::count_if(findings.begin(), findings.end(),
                                          [](const CheckFinding& f) { return f.isError(); }));
}

ScriptCheck checkScriptText(std::string_view text) {
    ScriptCheck out = Checker(text).run();
    // Needed because the findings come in reading order: prescan covers the whole text before the
    // first body is read.
    sortFindings(out.findings);
    return out;
}

ScriptCheck checkScriptLines(const std::vector<std::string>& lines) {
    const EditorScript script = editorScript(lines);
    ScriptCheck out = checkScriptText(script.text);
    std::size_t total = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Lengths are counted in CP1250 bytes: "ś" takes two bytes in UTF-8 but counts as one
        // here.
        const std::size_t size = utf8ToCp1250(lines[i]).size();
        const int line = static_cast<int>(i) + 1;
        if (size > kMaxEditorLineChars) {
            out.findings.push_back(
                {FindingKind::LineTooLong, 0, line, static_cast<int>(kMaxEditorLineChars) + 1});
        }
        // At most the editor's line length is counted, plus one for the line break.
        const std::size_t kept = std::min(size, kMaxEditorLineChars) + 1;
        // Only the line on which the total crosses the limit meets both conditions, so this is
        // reported at most once. If the limit were 100 and 90 were used, a line of 20 would be
        // marked at column 11, its first character that no longer fits.
        if (script.cut && total <= kMaxScriptChars && total + kept > kMaxScriptChars) {
            out.findings.push_back({FindingKind::ScriptTooLong, 0, line,
                                    static_cast<int>(kMaxScriptChars - total) + 1});
        }
        total += kept;
    }
    // The length findings were added at the end and have to be sorted in among the others.
    sortFindings(out.findings);
    return out;
}

std::string checkFindingText(const CheckFinding& finding) {
    // Only an Error carries a code to look up; the other kinds have one fixed text each. A new
    // kind needs its own case, or its text is empty.
    switch (finding.kind) {
        case FindingKind::Error:
            return std::string(scriptErrorText(finding.error));
        case FindingKind::LineTooLong:
            return uiText("ScriptChecker.line_too_long");
        case FindingKind::ScriptTooLong:
            return uiText("ScriptChecker.script_too_long");
        case FindingKind::LoopNeverPauses:
            return uiText("ScriptChecker.loop_never_pauses");
        case FindingKind::BareBlock:
            return uiText("ScriptChecker.bare_block");
        case FindingKind::BraceConstant:
            return uiText("ScriptChecker.brace_constant");
        case FindingKind::OutputNeverSent:
            return uiText("ScriptChecker.output_never_sent");
        case FindingKind::ModuleStatement:
            return uiText("ScriptChecker.module_statement");
    }
    return {};
}

}  // namespace nerim
