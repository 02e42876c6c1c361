// A Qt plugin that tests load into the real program (QT_PLUGIN_PATH, QT_QPA_GENERIC_PLUGINS=
// closeonactivation) to close its window right after the window first became active, as the
// user's click on the close button would. It serves where no tool can send a close request from
// outside, as on a Wayland compositor. It prints "activated" to standard error when it sees the
// activation, so a test can tell a window that never became active from one that did.
#include <QApplication>
#include <QGenericPlugin>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace {
class CloseOnActivation : public QObject
{
public:
    CloseOnActivation() { qApp->installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *widget = qobject_cast<QWidget *>(watched);
        if (event->type() == QEvent::WindowActivate && widget && widget->isWindow()) {
            qApp->removeEventFilter(this);
            std::fputs("closeonactivation: activated\n", stderr);
            // Queued, so the window's own activation handling has run before it closes.
            QTimer::singleShot(0, widget, &QWidget::close);
        }
        return false;
    }
};
} // namespace

class CloseOnActivationPlugin : public QGenericPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "closeonactivation.json")

public:
    // The application keeps and deletes the object it gets here.
    QObject *create(const QString &, const QString &) override { return new CloseOnActivation; }
};

#include "closeonactivation.moc"
