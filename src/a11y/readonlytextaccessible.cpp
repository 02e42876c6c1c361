/*
 * Supplies the role, state flags and text-interface cast that derived accessibles share.
 */
#include "a11y/readonlytextaccessible.h"

ReadOnlyTextAccessible::ReadOnlyTextAccessible(QWidget *widget)
    : QAccessibleWidget(widget, QAccessible::EditableText)
{
}

void *ReadOnlyTextAccessible::interface_cast(QAccessible::InterfaceType type)
{
    // The cast moves the pointer to the second base; through void * that could not happen later.
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface *>(this);
    return QAccessibleWidget::interface_cast(type);
}

QAccessible::State ReadOnlyTextAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    state.readOnly = true;
    state.multiLine = true;
    state.selectableText = true;
    return state;
}
