/*
 * Draws the main window's labels and edit fields into images under a light and a dark application
 * palette, and checks that the strongest contrast found in each against its own background stays
 * above a limit. init() saves the palette and the current directory and moves into a fresh
 * temporary one; cleanup() puts both back, because they belong to the whole process and would leak
 * into the next row. The test sets the palette before it builds the form, then tries normal text,
 * an invalid port and the placeholder in turn.
 */
#include "app/mainform.h"

#include "support/darkscheme.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

namespace {

bool activate(TMainForm &form)
{
    form.show();
    form.activateWindow();
    return QTest::qWaitForWindowActive(&form);
}

// The text of a control drawn on its own fixed background: the strongest contrast inside it,
// clear of an edit field's frame.
double textContrast(QWidget &control, QPalette::ColorRole backgroundRole, int frame)
{
    // The image is cut by the frame width on each side before it is measured: with a frame of 3,
    // an image of 100 by 20 pixels is judged over 94 by 14.
    const QImage shown = control.grab().toImage();
    return StrongestContrast(shown, shown.rect().adjusted(frame, frame, -frame, -frame),
                             control.palette().color(backgroundRole));
}

} // namespace

// The controls whose background the window fixes, under the desktop's light and dark schemes.
class TestColourScheme : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void fixedBackgrounds_keepTheirTextReadable_data();
    void fixedBackgrounds_keepTheirTextReadable();

private:
    std::optional<QTemporaryDir> m_dir;
    QString m_startDir;
    QPalette m_light;
};

void TestColourScheme::init()
{
    m_light = QApplication::palette();
    m_startDir = QDir::currentPath();
    m_dir.emplace();
    QVERIFY(m_dir->isValid());
    QVERIFY(QDir::setCurrent(m_dir->path()));
}

void TestColourScheme::cleanup()
{
    QApplication::setPalette(m_light);
    // The process leaves the temporary directory before reset() deletes it, as some platforms
    // refuse to remove a current directory.
    QDir::setCurrent(m_startDir);
    m_dir.reset();
}

void TestColourScheme::fixedBackgrounds_keepTheirTextReadable_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light scheme") << false;
    QTest::newRow("dark scheme") << true;
}

void TestColourScheme::fixedBackgrounds_keepTheirTextReadable()
{
    QFETCH(bool, dark);
    if (dark)
        QApplication::setPalette(DarkScheme(m_light));
    // Read back after the switch, so it is the palette the form is built under in either row.
    const QPalette scheme = QApplication::palette();

    TMainForm form;
    QVERIFY(activate(form));
    form.SoundEdit->setText(QStringLiteral("bell.wav"));
    constexpr int EditFrame = 3;
    const struct
    {
        QWidget *control;
        QPalette::ColorRole background;
        QPalette::ColorRole text;
        int frame;
    } fixed[] = {{form.TopLabel, QPalette::Window, QPalette::WindowText, 0},
                 {form.HeaderLabel, QPalette::Window, QPalette::WindowText, 0},
                 {form.PortEdit, QPalette::Base, QPalette::Text, EditFrame},
                 {form.SoundEdit, QPalette::Base, QPalette::Text, EditFrame}};
    for (const auto &shown : fixed) {
        const double contrast = textContrast(*shown.control, shown.background, shown.frame);
        QVERIFY2(contrast >= 4.5, qPrintable(shown.control->objectName() + QLatin1String(": ") +
                                             QString::number(contrast)));
        // A light scheme's own text colour reads on all of them and stays.
        if (!dark)
            QCOMPARE(shown.control->palette().color(shown.text), scheme.color(shown.text));
    }

    // 99999 lies above 65535, the highest UDP port, so the field turns red and its text must read
    // on that colour too.
    form.PortEdit->setText(QStringLiteral("99999"));
    QCOMPARE(form.PortEdit->palette().color(QPalette::Base), QColor(0xFF, 0x00, 0x00));
    const double invalidContrast = textContrast(*form.PortEdit, QPalette::Base, EditFrame);
    QVERIFY2(invalidContrast >= 4.5, qPrintable(QString::number(invalidContrast)));

    // The placeholder is meant to be faint, but not to vanish.
    form.SoundEdit->clear();
    // With the text cleared, the placeholder is what is left to measure, against a lower limit.
    const double placeholderContrast = textContrast(*form.SoundEdit, QPalette::Base, EditFrame);
    QVERIFY2(placeholderContrast >= 2.0, qPrintable(QString::number(placeholderContrast)));
}

QTEST_MAIN(TestColourScheme)
#include "tst_colourscheme.moc"
