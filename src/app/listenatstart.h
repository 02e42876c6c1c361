#pragma once

#include <QObject>

#include <optional>

class TMainForm;

// Starts listening by itself, for a monitor started at login: right after the window's first
// activation has restored the settings, as if the user then pressed START; with a port given,
// that port goes into the port field first, as if typed. A port field that holds no valid port
// leaves START disabled and the monitor stopped, as a press would.
class ListenAtStart : public QObject
{
    Q_OBJECT

public:
    ListenAtStart(TMainForm &window, std::optional<int> port);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void start();

    TMainForm &m_window;
    std::optional<int> m_port;
};
