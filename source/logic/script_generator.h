// Turns the wizard's LogicProgram into script text: fixed statement templates filled with
// the list words, read and write-back statements for the variables met, and the skeleton.
#pragma once

#include <string>
#include <string_view>

#include "wizard_lists.h"
#include "wizard_model.h"

namespace nerim {

// Why generation stopped, and where (0-based indexes; column 2..9 are A1..A8).
struct GeneratorError {
    enum class Kind { NumberWhereWordRequired, IndexOutsideList } kind;
    enum class Table { Start, Actions, Else, Conditions, Timers } table;
    int block = 0;
    int row = 0;
    int column = 0;
    // The text shown: IDS_679 "Script generating error !".
    static constexpr std::string_view kTextKey = "IDS_679";
};

struct GeneratedScript {
    std::string text;  // CP1250, lines ended by CR; empty on error
    std::optional<GeneratorError> error;
};

class ScriptGenerator {
public:
    explicit ScriptGenerator(const WizardLists& lists) : lists_(lists) {}
    GeneratedScript generate(const LogicProgram& program) const;

private:
    const WizardLists& lists_;
};

// True when the script still holds a cell left at "----" (IDS_679 then).
bool hasUnfilledCell(std::string_view script);

}  // namespace nerim
