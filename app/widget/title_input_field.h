#pragma once

// A one-line title field of the UI: the title rules (TitleInputRules) at the title's
// own limit, with the limit's hint shown as a toast when a paste is cut.

#include "utils/title_input_rules.h"

class QLineEdit;

class TitleInputField {
public:
    static void install(QLineEdit *field, const TitleLimit &limit);
};
