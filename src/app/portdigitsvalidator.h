#pragma once

#include <QValidator>

// What the user may type into the port field: at most five of the digits 0 to 9. Checked by hand
// rather than by a regular expression, whose compiler would cost the window's start a library's
// worth of memory for one character class.
class PortDigitsValidator : public QValidator
{
    Q_OBJECT

public:
    using QValidator::QValidator;

    State validate(QString &input, int &position) const override;
};
