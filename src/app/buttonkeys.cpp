#include "app/buttonkeys.h"

#include <QAbstractButton>
#include <QKeyEvent>

void EnterPressesButton::watch(QAbstractButton *button)
{
    button->installEventFilter(this);
}

bool EnterPressesButton::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    // Shift or Ctrl with Enter are left alone; the keypad's Enter carries the keypad modifier.
    if (!enter || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    auto *button = static_cast<QAbstractButton *>(watched);
    // A held key presses once, as Space does.
    if (!key->isAutoRepeat() && button->isEnabled())
        button->click();
    return true;
}
