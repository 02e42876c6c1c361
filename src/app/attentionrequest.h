#pragma once

#include "intake/broadcast.h"

#include <QObject>

#include <functional>

class QWidget;

// Minimized or on another workspace: the user cannot see the window, even while it may still be
// the active one.
bool OutOfSight(const QWidget &window);

// An alert line that comes while the user looks elsewhere (the window minimized, behind another
// window or on another workspace) asks the desktop for attention, as a task bar entry that
// stands out until the window is activated. Whether sound is allowed plays no part: the line is
// the alert. Lines that come while the window is active and in sight ask nothing.
class AttentionRequest : public QObject
{
    Q_OBJECT

public:
    using Ask = std::function<void(QWidget &window)>;

    // The default asks through QApplication::alert() with no time limit, which Qt withdraws when
    // the window is activated.
    explicit AttentionRequest(QWidget &window, Ask ask = {});

    void lineLogged(LineClass lineClass);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget &m_window;
    Ask m_ask;
    bool m_pending = false;
};
