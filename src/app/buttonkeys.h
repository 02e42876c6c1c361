#pragma once

#include <QObject>

class QAbstractButton;

// Return and the keypad's Enter press a push button that has the focus, as Space does. Unlike
// Qt's default buttons, this makes no button the window's default: Enter elsewhere does nothing.
class EnterPressesButton : public QObject
{
    Q_OBJECT

public:
    explicit EnterPressesButton(QObject *parent = nullptr) : QObject(parent) {}

    void watch(QAbstractButton *button);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
