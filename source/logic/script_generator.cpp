/*
 * Builds the script in two stages: the blocks, timers and edge updates become text first, and that
 * text is then searched for the words it uses, which decides the declarations, reads and seto
 * calls placed around it. One Generation serves one program, because its members fill up as it
 * runs: the last condition function, the pending edge updates, the variables met, and the table,
 * block and row an error would report. A failure at any depth is thrown as Stop, and generate()
 * turns it into the error half of the result.
 */
#include "script_generator.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "common/cp1250.h"

namespace nerim {

namespace {

bool isLetter(char c) {
    // The cast is needed because isalpha is undefined for negative values, and CP1250 letters
    // above 127 are negative where char is signed.
    return std::isalpha(static_cast<unsigned char>(c)) != 0;
}
bool isDigit(char c) {
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

std::string lowered(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

bool lessNoCase(const std::string& a, const std::string& b) {
    // Words that differ only in case compare equal, so the stable sorts below keep them in the
    // order they were met.
    return lowered(a) < lowered(b);
}

// The words of text: a letter followed by letters and digits.
std::vector<std::string_view> wordsOf(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < text.size()) {
        // Digits count only inside a word: "tond(0,I12" gives "tond" and "I12", and the 0 is
        // passed over.
        if (!isLetter(text[i])) {
            ++i;
            continue;
        }
        const std::size_t start = i;
        while (i < text.size() && (isLetter(text[i]) || isDigit(text[i]))) {
            ++i;
        }
        words.push_back(text.substr(start, i - start));
    }
    return words;
}

// word directly followed by op, the word standing on its own on the left.
bool containsFollowedBy(std::string_view text, std::string_view word, std::string_view op) {
    const std::string what = std::string(word) + std::string(op);
    // The search goes on after a rejected match: in "xtv>1||tv>2" the first "tv>" belongs to
    // another word and the second one counts.
    for (auto at = text.find(what); at != std::string_view::npos; at = text.find(what, at + 1)) {
        if (at == 0 || !(isLetter(text[at - 1]) || isDigit(text[at - 1]))) {
            return true;
        }
    }
    return false;
}

bool containsWord(std::string_view text, std::string_view word) {
    for (auto w : wordsOf(text)) {
        if (w == word) {
            return true;
        }
    }
    return false;
}

std::size_t countOf(std::string_view text, std::string_view what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string_view::npos; at = text.find(what, at + 1)) {
        ++n;
    }
    return n;
}

// I or O, a digit, and no "p" in third or fourth place.
bool isPortWord(std::string_view w, char letter) {
    if (w.size() < 2 || w[0] != letter || !isDigit(w[1])) {
        return false;
    }
    // Words such as I1p and I12p hold the value of the previous pass. Reading the port into them
    // would wipe out the edge they exist to show.
    return !(w.size() > 2 && w[2] == 'p') && !(w.size() > 3 && w[3] == 'p');
}

std::string portDigits(std::string_view w) {
    // Needs at least two characters, which isPortWord() has checked before each call. One or two
    // digits are taken: "I1" gives "1" and "I12" gives "12".
    std::string n(1, w[1]);
    if (w.size() > 2 && isDigit(w[2])) {
        n += w[2];
    }
    return n;
}

// Thrown inside one generation and turned into its result.
struct Stop {
    GeneratorError error;
};

class Generation {
public:
    Generation(const WizardLists& lists, const LogicProgram& p) : lists_(lists), p_(p) {}

    std::string run();

private:
    using Table = GeneratorError::Table;

    void fail(GeneratorError::Kind kind, int column) const {
        // Throws on every call, so the code after it may rely on the tested condition: word()
        // dereferences its pointer right after.
        throw Stop{{kind, table_, block_, row_, column}};
    }
    std::string word(const WordList& list, int index, int column) const {
        const std::string* w = wordAt(list, index);
        if (!w) {
            fail(GeneratorError::Kind::IndexOutsideList, column);
        }
        return utf8ToCp1250(*w);
    }
    // An ArgCode as operand: nothing, the list word, or the number.
    std::string operand(ArgCode code, int column) const {
        if (code == 0) {
            return {};
        }
        if (isNumberCode(code)) {
            return std::to_string(numberOfCode(code));
        }
        return word(lists_.operandList, code, column);
    }
    // An ArgCode as operand word: numbers are not allowed.
    std::string operandWord(ArgCode code, int column) const {
        // Both callers test for 0 first, as an empty cell is not filtered out here.
        if (isNumberCode(code)) {
            fail(GeneratorError::Kind::NumberWhereWordRequired, column);
        }
        return word(lists_.operandList, code, column);
    }
    std::string joined(const ActionRow& row, char sep) const {
        std::string out;
        for (std::size_t a = 0; a < 8; ++a) {
            if (row.args[a] == 0) {
                continue;
            }
            // A1 is column 2 of an error, hence the offset.
            out += operandWord(row.args[a], static_cast<int>(a) + 2);
            // Looking at the next cell avoids a trailing separator: I1 and I2 followed by six
            // empty cells give "I1&I2" for '&'.
            if (a + 1 < 8 && row.args[a + 1] != 0) {
                out += sep;
            }
        }
        return out;
    }

    std::string actionRow(const ActionRow& row) const;
    template <std::size_t N>
    std::string actionRows(const std::array<ActionRow, N>& rows, int count, Table table);
    std::string ruleBlock(const LogicBlock& block);
    std::string timeRelays();
    std::string readStatements(std::string_view r) const;
    bool isOperand(std::string_view w) const {
        return std::find(operands_.begin(), operands_.end(), w) != operands_.end();
    }

    const WizardLists& lists_;
    const LogicProgram& p_;
    // Where generation stands, copied into Stop by fail(). The row loops count with row_ itself,
    // so it must not be replaced by a local counter.
    Table table_ = Table::Start;
    int block_ = 0;
    int row_ = 0;
    // Outlives the row and the block: a condition row without a function of its own reuses the one
    // written last.
    std::string lastConditionFunction_;
    // Updates such as "I1p=I1", one for each edge condition written, held back until all blocks
    // and timers are done.
    std::vector<std::string> edges_;
    std::vector<std::string> variables_;
    std::vector<std::string> operands_;  // operandList in CP1250
};

std::string Generation::actionRow(const ActionRow& row) const {
    if (!row.used()) {
        return {};
    }
    std::string out;
    std::string target;
    // The target goes out before the function is known; the operator branches then append "=..."
    // to it, while calls follow it directly.
    if (row.target != 0) {
        target = word(lists_.targetList, row.target, 0);
        out += target;
    }
    const std::string f = word(lists_.functionList, row.function, 1);
    const ArgCode a1 = row.args[0];
    const ArgCode a2 = row.args[1];
    if (f == "NOT") {
        // Target O1 with A1 at I2 gives "O1=!I2;".
        if (a1 != 0) {
            out += "=!" + operandWord(a1, 2) + ";\r";
        }
    } else if (f == "AND") {
        out += "=" + joined(row, '&') + ";\r";
    } else if (f == "OR") {
        out += "=" + joined(row, '|') + ";\r";
    } else if (f == "XOR") {
        out += "=" + joined(row, '^') + ";\r";
    } else if (f == "NOR") {
        // The brackets are needed because "!" binds to a single operand: "O1=!(I1|I2);" negates
        // the whole, "!I1|I2" only I1.
        out += "=!(" + joined(row, '|') + ");\r";
    } else if (f == "NAND") {
        out += "=!(" + joined(row, '&') + ");\r";
    } else if (f == "=") {
        if (a1 != 0) {
            out += "=" + operand(a1, 2) + ";\r";
        }
    } else if (f == "+" || f == "-" || f == "*" || f == "/" || f == "%") {
        // The target is also the left operand, and the function word is the script's operator
        // itself: "O1=O1+5;".
        out += "=" + target + f + operand(a1, 2) + ";\r";
    } else if (f == "WAIT" || f == "ARM" || f == "ARMF" || f == "ARMN" || f == "DISARM") {
        out += f + "(" + operand(a1, 2) + ");\r";
    } else if (f == "SMS" || f == "PUSH" || f == "PRINT") {
        // A slot outside 1 to kTextSlots gives an empty text, not an error. A2, where filled,
        // follows the text as second argument.
        const std::string text = row.textSlot >= 1 && row.textSlot <= kTextSlots
                                     ? p_.textTable[row.textSlot]
                                     : std::string();
        out += f + "(\"" + text + "\"";
        if (a2 != 0) {
            out += "," + operand(a2, 3);
        }
        out += ");\r";
    } else {
        // Any other function word becomes a call with the filled cells as arguments. joined()
        // takes words only, so a number among them stops generation.
        out += f + "(" + joined(row, ',') + ");\r";
    }
    return out;
}

template <std::size_t N>
std::string Generation::actionRows(const std::array<ActionRow, N>& rows, int count, Table table) {
    table_ = table;
    std::string out;
    // A count of 0 still visits the first row, which yields nothing when unused; a count above N
    // is cut to the array.
    const int n = std::clamp(count, 1, static_cast<int>(N));
    for (row_ = 0; row_ < n; ++row_) {
        out += actionRow(rows[static_cast<std::size_t>(row_)]);
    }
    return out;
}

std::string Generation::ruleBlock(const LogicBlock& block) {
    table_ = Table::Conditions;
    std::string condition;
    // Kept apart from edges_ until the condition is sure to be written, since a later "Zawsze" row
    // throws the condition away.
    std::vector<std::string> blockEdges;
    bool unconditional = false;
    bool written = false;
    std::string pendingJoiner;
    const int n = std::clamp(block.conditionCount, 1, kMaxConditions);
    for (row_ = 0; row_ < n; ++row_) {
        const ConditionRow& row = block.conditions[static_cast<std::size_t>(row_)];
        if (row.operand == 0) {
            continue;
        }
        const std::string a = word(lists_.conditionOperandList, row.operand, 0);
        // This word in any visited row drops the whole condition, the rows before it included, and
        // the actions run on each pass.
        if (a == "Zawsze") {
            unconditional = true;
            break;
        }
        // "if(" opens before the first written row, and a joiner stands only between two
        // written rows, so that empty rows never leave a broken condition behind.
        condition += written ? pendingJoiner : "if(";
        if (row.function != 0) {
            lastConditionFunction_ = word(lists_.conditionFunctionList, row.function, 1);
        }
        const std::string& c = lastConditionFunction_;
        // A rising edge: for I1 the text is "(I1p==0&&I1==1)", and "I1p=I1" is queued so that the
        // next pass compares with this one.
        if (c == "__|") {
            condition += "(" + a + "p==0&&" + a + "==1)";
            blockEdges.push_back(a + "p=" + a);
        } else if (c == "--|") {
            // The falling edge mirrors it: 1 on the previous pass and 0 now.
            condition += "(" + a + "p==1&&" + a + "==0)";
            blockEdges.push_back(a + "p=" + a);
        } else {
            condition += a + c + operand(row.value, 2);
        }
        // An index outside the list is no error here, unlike in word(): it gives an empty joiner,
        // as does any word other than the two tested.
        const std::string* joiner = wordAt(lists_.joinerList, row.joiner);
        pendingJoiner = !joiner ? "" : *joiner == "i" ? "&&" : *joiner == "lub" ? "||" : "";
        written = true;
    }
    // With no condition written the block vanishes, and the indexes in its action rows are not
    // even looked up.
    if (!unconditional && !written) {
        return {};
    }
    std::string out;
    if (!unconditional) {
        out = condition + "){\r";
        edges_.insert(edges_.end(), blockEdges.begin(), blockEdges.end());
    }
    out += actionRows(block.actions, block.actionCount, Table::Actions);
    if (unconditional) {
        return out;
    }
    // The first else row alone decides whether there is an else part; elseCount only limits how
    // many rows are written.
    if (block.elseActions[0].used()) {
        // No ";" may stand between "}" and "else": after a skipped block the interpreter expects
        // else as the very next token.
        out += "} else {\r";
        out += actionRows(block.elseActions, block.elseCount, Table::Else);
    }
    out += "};\r";
    return out;
}

std::string Generation::timeRelays() {
    table_ = Table::Timers;
    std::string out;
    int k = 0;
    const int n = std::clamp(p_.timerCount, 1, kMaxTimers);
    // The cells as the grid shows them: an index outside its list shows "----".
    auto cell = [](const WordList& list, int index) {
        const std::string* w = wordAt(list, index);
        return utf8ToCp1250(w ? *w : std::string(kEmptyWord));
    };
    for (row_ = 0; row_ < n; ++row_) {
        const TimerRelay& t = p_.timers[static_cast<std::size_t>(row_)];
        // The function name is the part before the first blank; a kind text without a blank gives
        // no name, and the row is skipped.
        const std::string kindText = cell(lists_.timerKindList, t.kind);
        const auto blank = kindText.find(' ');
        const std::string kind = blank == std::string::npos ? "" : kindText.substr(0, blank);
        if (kind.empty() || kind == kEmptyWord) {
            continue;
        }
        // k numbers only the relays written, so with rows 0 and 2 filled they become 0 and 1. A
        // cell outside its list does not stop generation; its "----" lands in the script, where
        // hasUnfilledCell() finds it.
        out += cell(lists_.targetList, t.output) + "=" + kind + "(" + std::to_string(k) + "," +
               cell(lists_.operandList, t.trigger) + "," + cell(lists_.operandList, t.reset) + "," +
               std::to_string(t.seconds) + ");\r";
        ++k;
    }
    return out;
}

std::string Generation::readStatements(std::string_view r) const {
    static constexpr std::string_view kCompare[] = {"==", ">", "<", ">=", "=<", "!="};
    std::string out;
    // Needs variables_ and operands_ filled, so run() calls this only after both are complete. r
    // limits the reads to what the following text uses, except for outputs, which are read
    // regardless.
    for (const std::string& w : variables_) {
        if (isPortWord(w, 'I')) {
            if (containsWord(r, w)) {
                out += w + "=geti(" + portDigits(w) + ");\r";
            }
        } else if (isPortWord(w, 'O')) {
            out += w + "=geto(" + portDigits(w) + ");\r";
        } else if (w == "aiv1" || w == "aiv2" || w == "tv") {
            // These words are read only where a comparison directly follows them: "tv>20" brings
            // "tv=gett(1);", "O1=tv;" alone does not.
            const bool compared =
                std::any_of(std::begin(kCompare), std::end(kCompare),
                            [&](std::string_view op) { return containsFollowedBy(r, w, op); });
            if (compared) {
                out += w + (w == "aiv1"   ? "=getai(1);\r"
                            : w == "aiv2" ? "=getai(2);\r"
                                          : "=gett(1);\r");
            }
        }
    }
    for (const std::string& w : variables_) {
        // The digits after "Tk" are the argument: Tk3 gives "Tk3=gett(3);".
        if (w.starts_with("Tk") && isOperand(w) && containsWord(r, w)) {
            out += w + "=gett(" + w.substr(2) + ");\r";
        }
    }
    return out;
}

std::string Generation::run() {
    std::string blockText;
    const int blocks = std::clamp(p_.blockCount, 1, kMaxBlocks);
    for (block_ = 0; block_ < blocks; ++block_) {
        blockText += ruleBlock(p_.blocks[static_cast<std::size_t>(block_)]);
    }
    blockText += timeRelays();
    // The updates must come after all blocks and timers. Were I1p overwritten earlier, a second
    // block testing the same edge of I1 would no longer see it. Repeated updates stay in, as they
    // store the same value again.
    std::vector<std::string> edges = edges_;
    std::stable_sort(edges.begin(), edges.end(), lessNoCase);
    for (const std::string& e : edges) {
        blockText += e + ";";
    }
    if (!edges.empty()) {
        blockText += "\r";
    }

    // From here on isOperand() can answer; before this loop the list is empty.
    for (const std::string& w : lists_.operandList) {
        operands_.push_back(utf8ToCp1250(w));
    }
    for (const std::string& w : operands_) {
        if (w.size() < 2 || w[0] != 'O') {
            continue;
        }
        // "O1=" is also found inside "O1==", so equal counts mean that the output is only
        // compared. In "if(O1==1){\rO2=1;\r" O1 has 1 and 1 and gets nothing, O2 has 1 and 0 and
        // gets "seto(2,O2);".
        const std::size_t assigned = countOf(blockText, w + "=");
        if (assigned != 0 && assigned != countOf(blockText, w + "==")) {
            blockText += "seto(" + w.substr(1) + "," + w + ");\r";
        }
    }

    for (const auto word : wordsOf(blockText)) {
        // Only list words and their "p" forms are declared, each once; names such as seto or main
        // stay out unless the list holds them.
        const bool variable = isOperand(word) || (word.size() > 1 && word.back() == 'p' &&
                                                  isOperand(word.substr(0, word.size() - 1)));
        if (variable && std::find(variables_.begin(), variables_.end(), word) == variables_.end()) {
            variables_.emplace_back(word);
        }
    }
    std::stable_sort(variables_.begin(), variables_.end(), lessNoCase);

    const std::string startText = actionRows(p_.startRows, p_.startCount, Table::Start);

    std::string script;
    for (const std::string& v : variables_) {
        script += "int " + v + ";\r";
    }
    script += "main(){\rgbenv();\r";
    // Previous values are filled before the loop starts, so an input that is already 1 at start
    // does not count as a rising edge on the first pass.
    for (const std::string& w : operands_) {
        // The empty test also protects substr(1) below, which throws on an empty string.
        if (w.empty() || w == kEmptyWord || blockText.find(w + "p") == std::string::npos) {
            continue;
        }
        const std::string rest = w.substr(1);
        if (w[0] == 'I') {
            script += w + "p=geti(" + rest + ");\r";
        } else if (w[0] == 'O') {
            script += w + "p=geto(" + rest + ");\r";
        } else if (!isDigit(w[0])) {
            script += w + "p=" + w + ";";
        }
    }
    script += readStatements(startText) + startText;
    // These reads stand inside the loop, so each pass works on fresh values; those for the start
    // rows ran once, before it.
    script += "while(1){\rgbenv();\r" + readStatements(blockText);
    script += blockText;
    script += "};\r};\r";
    return script;
}

}  // namespace

GeneratedScript ScriptGenerator::generate(const LogicProgram& program) const {
    try {
        // A new Generation for each call keeps the gathered state of one program out of the next.
        return {Generation(lists_, program).run(), std::nullopt};
    } catch (const Stop& stop) {
        return {{}, stop.error};
    }
}

bool hasUnfilledCell(std::string_view script) {
    return script.find(kEmptyWord) != std::string_view::npos;
}

}  // namespace nerim
