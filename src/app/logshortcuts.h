#pragma once

#include <QObject>

class MessageLog;
class QWidget;

// The log never keeps the keyboard focus: it is parked on an invisible field instead. While it
// rests there, or on a control without a text of its own (a button, a check box, a list), the
// log's own keys (Copy, Select All, as its context menu shows them) still act on the log. A
// field with a text of its own keeps these keys for itself.
class LogShortcuts : public QObject
{
    Q_OBJECT

public:
    // Watches the keys that reach focusRest; both widgets must outlive this object.
    LogShortcuts(QWidget *focusRest, MessageLog *log);

    // The keys act on the log also while control has the focus; it must outlive this object.
    void watch(QWidget *control);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    MessageLog *m_log;
};
