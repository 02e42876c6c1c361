#pragma once

#include <QPlainTextEdit>

// The scrolling message log: read-only, wraps long lines, never keeps the keyboard focus.
class MessageLog : public QPlainTextEdit
{
    Q_OBJECT

public:
    explicit MessageLog(QWidget *parent = nullptr);

Q_SIGNALS:
    void doubleClicked();
    void focusEntered();

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
};
