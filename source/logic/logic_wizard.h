// The logic wizard's grids as plain row models of cell texts, and their conversion to and
// from the LogicProgram. The Qt grids are views of these rows; the rules live here.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "wizard_lists.h"
#include "wizard_model.h"

namespace nerim {

// The content columns of one grid (the row-number and button columns are the view's).
// Cell texts are UTF-8.
class GridRows {
public:
    GridRows(std::size_t columns, std::size_t maxRows, std::vector<std::string> blankRow);

    std::size_t rowCount() const { return rows_.size(); }
    std::size_t columnCount() const { return columns_; }
    std::size_t maxRows() const { return maxRows_; }
    const std::string& cell(std::size_t row, std::size_t col) const { return rows_[row][col]; }
    void setCell(std::size_t row, std::size_t col, std::string text);
    const std::vector<std::string>& row(std::size_t r) const { return rows_[r]; }

    // "+" in row r: a blank row directly below, while there is room. False when full.
    bool insertBelow(std::size_t r);
    // "-" in row r: removes the row, or blanks it when it is the only one.
    void remove(std::size_t r);
    // count blank rows (at least 1, at most maxRows).
    void resize(std::size_t count);

private:
    std::size_t columns_;
    std::size_t maxRows_;
    std::vector<std::string> blank_;
    std::vector<std::vector<std::string>> rows_;
};

// Failure of a store: the IDS_ key of the text the user is shown.
struct WizardError {
    std::string_view textKey;
    std::string_view captionKey;
};
inline constexpr WizardError kTextLimitError{"IDS_791", "IDS_4"};
inline constexpr WizardError kTimerShowError{"IDS_815", "IDS_816"};

class LogicWizard {
public:
    explicit LogicWizard(WizardLists lists);

    const WizardLists& lists() const { return lists_; }
    // Clears the program and the grids, as after reading the lists.
    void reset();

    LogicProgram program;
    int currentBlock = 0;

    GridRows blockList;    // logiclist: comment
    GridRows conditions;   // Stringwarunek: A1, Funkcja, A2, Logika
    GridRows actions;      // StringFunkcja: Wynik do, Funkcja, A1..A8
    GridRows elseActions;  // logicelse
    GridRows startValues;  // initgrid
    GridRows timers;       // ltimersgrid: Rodzaj, Trigger, Reset, Wyjscie, Czas[s]

    // Labellogic: block number, "." and the comment.
    std::string label;

    // Grids -> block b and the start rows. On failure nothing of the program changes.
    std::optional<WizardError> storeBlock(int b);
    void showBlock(int b);
    void storeTimers();
    // False (and kTimerShowError) when a stored index lies outside its list.
    std::optional<WizardError> showTimers();
    std::optional<WizardError> storeWizard();
    std::optional<WizardError> showWizard();

    // A cell of logiclist row r (0-based) was selected. Returns the store's failure, which
    // does not stop the switch.
    std::optional<WizardError> selectBlock(std::size_t r);
    // "+" and "-" of logiclist row r (0-based).
    std::optional<WizardError> insertBlock(std::size_t r);
    std::optional<WizardError> removeBlock(std::size_t r);

private:
    WizardLists lists_;
};

// Cell text -> ArgCode in an action-type grid; nullopt when the cell holds a text.
std::optional<ArgCode> argCodeOfCell(const WordList& operands, std::string_view cell);
// ArgCode -> cell text; entry 0 shows the list's "----".
std::string cellOfArgCode(const WordList& operands, ArgCode code);

}  // namespace nerim
