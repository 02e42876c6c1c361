/*
 * Makes a label behave as a button for the mouse and for assistive tools. A left click and the
 * accessible press action both end in the clicked() signal, the latter by way of click(). The
 * accessible side is made by a factory that the first picture registers for the whole process.
 */
#include "app/clickableimage.h"

#include <QAccessibleWidget>
#include <QMouseEvent>

#include <mutex>

namespace {

class PictureButtonAccessible : public QAccessibleWidget
{
public:
    explicit PictureButtonAccessible(ClickableImage *image)
        : QAccessibleWidget(image, QAccessible::Button)
    {
    }

    QStringList actionNames() const override { return {pressAction()}; }

    void doAction(const QString &actionName) override
    {
        // A press can be asked for while the picture is hidden or disabled; it is then dropped, as
        // nobody could click it either.
        if (actionName == pressAction() && widget()->isVisible() && widget()->isEnabled())
            static_cast<ClickableImage *>(widget())->click();
    }

    QStringList keyBindingsForAction(const QString &) const override { return {}; }
};

QAccessibleInterface *pictureButtonInterface(const QString &className, QObject *object)
{
    // Qt's accessibility cache takes the interface and deletes it with the widget.
    if (className == QLatin1String("ClickableImage") && object && object->isWidgetType())
        return new PictureButtonAccessible(static_cast<ClickableImage *>(object));
    // Null leaves the object to the other factories and to Qt's own.
    return nullptr;
}

} // namespace

ClickableImage::ClickableImage(QWidget *parent) : QLabel(parent)
{
    static std::once_flag accessible;
    std::call_once(accessible, [] { QAccessible::installFactory(pictureButtonInterface); });
    setScaledContents(true);
    setAttribute(Qt::WA_TranslucentBackground);
    setCursor(Qt::PointingHandCursor);
}

void ClickableImage::click()
{
    Q_EMIT clicked();
}

void ClickableImage::mouseReleaseEvent(QMouseEvent *event)
{
    QLabel::mouseReleaseEvent(event);
    // The label still gets the release when the button went down on it and the pointer has since
    // left; letting go outside the picture is no click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT clicked();
}
