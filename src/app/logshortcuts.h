#pragma once

#include <QObject>

class MessageLog;
class QWidget;

// The log never keeps the keyboard focus: it is parked on an invisible field instead. While it
// rests there, the log's own keys (Copy, Select All, as its context menu shows them) still act
// on the log. Any other field that has the focus keeps these keys for itself.
class LogShortcuts : public QObject
{
    Q_OBJECT

public:
    // Watches the keys that reach focusRest; both widgets must outlive this object.
    LogShortcuts(QWidget *focusRest, MessageLog *log);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    MessageLog *m_log;
};
