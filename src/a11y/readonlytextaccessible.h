#pragma once

#include <QAccessibleWidget>

#include <mutex>

// What the log and its focus sink answer alike to a screen reader: read-only text of many
// lines, of which the reader may select. Each fills in the text interface its own way.
class ReadOnlyTextAccessible : public QAccessibleWidget, public QAccessibleTextInterface
{
public:
    void *interface_cast(QAccessible::InterfaceType type) override;
    QAccessible::State state() const override;

protected:
    explicit ReadOnlyTextAccessible(QWidget *widget);

    // Makes every widget of the class answer through the interface, however often it is asked.
    template <typename Widget, typename Interface> static void installFor()
    {
        static std::once_flag installed;
        std::call_once(installed, [] { QAccessible::installFactory(&create<Widget, Interface>); });
    }

private:
    template <typename Widget, typename Interface>
    static QAccessibleInterface *create(const QString &className, QObject *object)
    {
        // Qt's accessibility cache takes the interface and deletes it with the widget.
        if (className == QLatin1String(Widget::staticMetaObject.className()) && object &&
            object->isWidgetType())
            return new Interface(static_cast<Widget *>(object));
        return nullptr;
    }
};
