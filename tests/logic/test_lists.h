// A small fixed vocabulary for tests, so that expectations do not follow the data files.
#pragma once

#include "logic/wizard_lists.h"

namespace nerim::test {

inline WizardLists testLists() {
    WizardLists l;
    l.targetList = {"----", "O1", "O2", "M1", "M2", "L1", "M5"};
    l.operandList = {"----", "I1", "I2", "O1", "O2", "M1", "M2", "L1", "aiv1", "tv", "Tk1", "M5"};
    l.functionList = {"----",  "=",   "NOT",  "AND",  "OR",     "XOR",  "NOR", "NAND",
                      "+",     "-",   "*",    "/",    "%",      "WAIT", "SMS", "PUSH",
                      "PRINT", "ARM", "ARMF", "ARMN", "DISARM", "FOO"};
    l.conditionFunctionList = {"----", "==", "!=", ">", "<", ">=", "<=", "__|", "--|"};
    l.conditionOperandList = {"----", "Zawsze", "I1", "I2", "O1", "O2", "M1", "aiv1", "tv", "Tk1"};
    l.timerKindList = {"----", "tond on-delay", "blnk blinker", "xyz"};
    return l;
}

}  // namespace nerim::test
