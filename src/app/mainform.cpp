#include "app/mainform.h"

#include "a11y/announcer.h"
#include "a11y/loginterfaces.h"
#include "alert/alertcontroller.h"
#include "app/alertstepkeys.h"
#include "app/attentionrequest.h"
#include "app/clickableimage.h"
#include "app/desktophabits.h"
#include "app/filenameiconprovider.h"
#include "app/findandsave.h"
#include "app/logsaving.h"
#include "app/portdigitsvalidator.h"
#include "app/settingsfile.h"
#include "app/soundreports.h"
#include "app/windowannouncements.h"
#include "base/pathtext.h"
#include "intake/porttext.h"
#include "intake/reception.h"
#include "intake/udpcomponent.h"
#include "logview/alertstepper.h"
#include "logview/findbar.h"
#include "logview/linecolours.h"
#include "logview/logfocusrest.h"
#include "logview/messagelog.h"
#include "status/readabletext.h"
#include "status/senderwatchdog.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCompleter>
#include <QFile>
#include <QFileDialog>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <cmath>

static void initResources()
{
    Q_INIT_RESOURCE(mirelox);
}

namespace {

constexpr int WindowFontPixels = 11;
constexpr int DesignDpi = 96; // the layout and its font sizes are fixed at 96 dpi
constexpr int TimerIntervalMs = 1000;

const QColor BannerStartColour(0xFF, 0x00, 0x00);
const QColor ClockBackground(0x00, 0x00, 0x00);
const QColor ClockText(0xFF, 0xFF, 0x00);

QFont windowFont()
{
    QFont font(QStringLiteral("Courier New"));
    font.setPixelSize(WindowFontPixels);
    font.setStyleHint(QFont::TypeWriter, QFont::PreferDefault);
    font.setFixedPitch(true);
    return font;
}

// The system's tooltip background, used for the two input fields.
QColor infoBackground()
{
    return QPalette().color(QPalette::Active, QPalette::ToolTipBase);
}

// The system's active-border colour, used for the strip behind the log header.
QColor activeBorder()
{
    return QPalette().color(QPalette::Active, QPalette::Mid);
}

void setBackground(QWidget *widget, QPalette::ColorRole role, const QColor &colour)
{
    QPalette palette = widget->palette();
    palette.setColor(role, colour);
    widget->setPalette(palette);
}

// A background of the program's own choosing, with text that stays readable on it whatever
// colour scheme the desktop applies.
void setTextBackground(QWidget *widget, QPalette::ColorRole role, const QColor &colour,
                       QPalette::ColorRole textRole)
{
    QPalette palette = widget->palette();
    palette.setColor(role, colour);
    KeepTextReadable(palette, textRole, colour);
    widget->setPalette(palette);
}

// The program's pictures are PNGs, read by Qt's own reader. Left to find a reader by itself, Qt
// first asks every image-format plugin whether it reads PNG, loading them all, and the SVG and
// JPEG libraries with them, before the window can show.
QPixmap pngPicture(const QString &path)
{
    QImageReader reader(path, "png");
    reader.setAutoDetectImageFormat(false);
    return QPixmap::fromImage(reader.read());
}

QLabel *makeLabel(QWidget *parent, const char *name, const QRect &place, const QString &text)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(place);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return label;
}

template <typename Control>
Control *place(Control *control, const char *name, const QRect &where)
{
    control->setObjectName(QLatin1String(name));
    control->setGeometry(where);
    return control;
}

} // namespace

TMainForm::TMainForm(std::shared_ptr<Clock> clock, std::shared_ptr<SoundOutput> sound,
                     QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      m_clock(std::move(clock))
{
    installLogInterfaces();
    initResources();
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("Mirelox Monitor"));
    // From a picture rather than a file name: naming a file has Qt look through its icon-engine
    // plugins first, which costs the start several milliseconds for one PNG.
    setWindowIcon(QIcon(pngPicture(QStringLiteral(":/mirelox.png"))));
    setFixedSize(ClientWidth, ClientHeight);
    setFont(windowFont());

    createControls();
    // An alert that cannot sound is reported like the other failures: as a log line.
    if (sound) {
        connect(sound.get(), &SoundOutput::outputFailed, this, [this](const QString &reason) {
            AddPlainLine(QStringLiteral("Error: ") + reason);
        });
        connect(sound.get(), &SoundOutput::fileUnplayable, this,
                [this](const QString &path, const QString &reason) {
                    AddPlainLine(UnplayableSoundLine(path, reason));
                });
    }
    m_alert = std::make_unique<AlertController>(m_state, *AlertTimer, m_clock, std::move(sound));
    m_watchdog = std::make_unique<SenderWatchdog>(m_state, *m_clock, *TopLabel);
    setTabOrderChain();
    connectEvents();
    createFindAndSave();
    createAlertSteps();
    auto *attention = new AttentionRequest(*this);
    connect(this, &TMainForm::lineLogged, attention, &AttentionRequest::lineLogged);
    FormCreate();
}

void TMainForm::createFindAndSave()
{
    m_findAndSave = new FindAndSave(*this, *Memo, *announcer(), m_clock);
    connect(m_findAndSave, &FindAndSave::findBarClosed, this, &TMainForm::parkFocus);
}

void TMainForm::createAlertSteps()
{
    m_alertStepKeys =
        new AlertStepKeys(*this, *Memo, *static_cast<LogFocusRest *>(DummyEdit), *announcer(),
                          [this] { return m_findAndSave->isFindBarOpen(); });
    // Escape that closes the find bar lets the view go for the alert steps too.
    connect(m_findAndSave, &FindAndSave::findBarClosed, alertSteps(), &AlertStepper::letGo);
}

AlertStepper *TMainForm::alertSteps() const
{
    return m_alertStepKeys->stepper();
}

FindBar *TMainForm::findBar()
{
    return m_findAndSave->findBar();
}

LogSaving *TMainForm::logSaving() const
{
    return m_findAndSave->saving();
}

Announcer *TMainForm::announcer() const
{
    return m_announcements->announcer();
}

TMainForm::~TMainForm() = default;

void TMainForm::createControls()
{
    Memo = place(new MessageLog(this), "Memo", {8, 56, 325, 250});
    Memo->setToolTip(QStringLiteral("double click to clear"));
    Memo->setAccessibleName(QStringLiteral("message log"));
    Memo->setAccessibleDescription(QStringLiteral("double click to clear"));

    TopLabel = makeLabel(this, "TopLabel", {8, 8, 325, 22}, QStringLiteral("TopLabel"));
    TopLabel->setAlignment(Qt::AlignCenter);
    TopLabel->setAutoFillBackground(true);
    setTextBackground(TopLabel, QPalette::Window, BannerStartColour, QPalette::WindowText);
    TopLabel->setAccessibleName(TopLabel->text());
    TopLabel->setAccessibleDescription(QStringLiteral("status"));

    HeaderLabel = makeLabel(this, "HeaderLabel", {11, 34, 322, 22},
                            QStringLiteral("UTC   dB Frequency M Message"));
    HeaderLabel->setAutoFillBackground(true);
    setTextBackground(HeaderLabel, QPalette::Window, activeBorder(), QPalette::WindowText);
    HeaderLabel->setAccessibleName(HeaderLabel->text());
    HeaderLabel->setAccessibleDescription(QStringLiteral("log columns"));

    Label1 = makeLabel(this, "Label1", {8, 34, 3, 22}, QString());
    Label1->setAutoFillBackground(true);
    setBackground(Label1, QPalette::Window, activeBorder());
    Label1->setAccessibleName(QStringLiteral("header strip"));

    Label2 = makeLabel(this, "Label2", {8, 314, 70, 22}, QStringLiteral("UDP port :"));

    PortEdit = place(new QLineEdit(QStringLiteral("88888"), this), "PortEdit", {86, 314, 47, 22});
    PortEdit->setAlignment(Qt::AlignCenter);
    PortEdit->setToolTip(QStringLiteral("1024 ... 19151"));
    // Typing is limited to five digits; text set by the program (restored settings) is taken
    // whole, so no maxLength, which would cut it.
    PortEdit->setValidator(new PortDigitsValidator(PortEdit));
    setTextBackground(PortEdit, QPalette::Base, infoBackground(), QPalette::Text);
    PortEdit->setAccessibleName(QStringLiteral("UDP port"));
    PortEdit->setAccessibleDescription(PortEdit->toolTip());
    Label2->setBuddy(PortEdit);

    AlertBox = place(new QCheckBox(this), "AlertBox", {311, 344, 22, 22});
    AlertBox->setToolTip(QStringLiteral("allow sound"));
    AlertBox->setLayoutDirection(Qt::RightToLeft); // the box sits at the right of its area
    AlertBox->setAccessibleName(AlertBox->toolTip());

    StartButton = place(new QPushButton(QStringLiteral("START"), this), "StartButton",
                        {267, 314, 66, 22});
    StartButton->setAccessibleName(StartButton->text());

    MuteImage = place(new ClickableImage(this), "MuteImage", {311, 344, 22, 22});
    MuteImage->setPixmap(pngPicture(QStringLiteral(":/mute.png")));
    MuteImage->setToolTip(QStringLiteral("stop sound (Esc)"));
    MuteImage->setAccessibleName(QStringLiteral("stop sound"));
    MuteImage->setAccessibleDescription(QStringLiteral("Esc"));

    DurationBox = place(new QComboBox(this), "DurationBox", {248, 344, 55, 22});
    DurationBox->addItems({QStringLiteral("10 s"), QStringLiteral("30 s"), QStringLiteral(" 1 m"),
                           QStringLiteral(" 2 m"), QStringLiteral(" 5 m"),
                           QStringLiteral("  \u221E"), QStringLiteral("test")});
    DurationBox->setCurrentIndex(-1);
    DurationBox->setAccessibleName(QStringLiteral("duration"));

    Label3 = makeLabel(this, "Label3", {188, 344, 56, 22}, QStringLiteral("duration"));
    Label3->setBuddy(DurationBox);

    IntervalBox = place(new QComboBox(this), "IntervalBox", {125, 344, 55, 22});
    IntervalBox->addItems({QStringLiteral(" 1 s"), QStringLiteral(" 2 s"), QStringLiteral(" 5 s"),
                           QStringLiteral("10 s")});
    IntervalBox->setCurrentIndex(-1);
    IntervalBox->setAccessibleName(QStringLiteral("interval"));

    Label4 = makeLabel(this, "Label4", {65, 344, 56, 22}, QStringLiteral("interval"));
    Label4->setBuddy(IntervalBox);

    Label5 = makeLabel(this, "Label5", {8, 344, 49, 22}, QStringLiteral("Sound :"));

    // A screen reader meets the focus sink as the log itself, which never keeps the focus.
    DummyEdit = place(new LogFocusRest(QStringLiteral("DummyEdit"), *Memo, this), "DummyEdit",
                      {253, 8, 80, 22});
    DummyEdit->setAccessibleName(Memo->accessibleName());

    TimeLabel = makeLabel(this, "TimeLabel", {8, 404, 325, 22},
                          QStringLiteral("\u03C3\u03C0\u03B5\u1FE6\u03B4\u03B5 "
                                         "\u03B2\u03C1\u03B1\u03B4\u03AD\u03C9\u03C2"));
    TimeLabel->setAlignment(Qt::AlignCenter);
    TimeLabel->setAutoFillBackground(true);
    setBackground(TimeLabel, QPalette::Window, ClockBackground);
    setBackground(TimeLabel, QPalette::WindowText, ClockText);
    QFont clockFont = windowFont();
    clockFont.setBold(true);
    TimeLabel->setFont(clockFont);
    TimeLabel->setAccessibleName(TimeLabel->text());
    TimeLabel->setAccessibleDescription(QStringLiteral("clock"));

    AlertOnlyBox = place(new QCheckBox(QStringLiteral("Only alert msg"), this), "AlertOnlyBox",
                         {141, 312, 118, 22});
    AlertOnlyBox->setToolTip(QStringLiteral("show alert messages only"));
    AlertOnlyBox->setAccessibleName(AlertOnlyBox->text());
    AlertOnlyBox->setAccessibleDescription(AlertOnlyBox->toolTip());

    SoundEdit = place(new QLineEdit(this), "SoundEdit", {65, 374, 194, 22});
    SoundEdit->setReadOnly(true);
    SoundEdit->setPlaceholderText(QStringLiteral("ckick to select WAV file"));
    SoundEdit->setToolTip(QStringLiteral("click to select sound (WAV file)"));
    setTextBackground(SoundEdit, QPalette::Base, infoBackground(), QPalette::Text);
    SoundEdit->setAccessibleName(QStringLiteral("alert sound file"));
    SoundEdit->setAccessibleDescription(SoundEdit->toolTip());

    DefaultButton = place(new QPushButton(QStringLiteral("default"), this), "DefaultButton",
                          {267, 374, 66, 22});
    DefaultButton->setToolTip(
        QStringLiteral("click to select default sound (windows mail notification)"));
    DefaultButton->setAccessibleName(DefaultButton->text());
    DefaultButton->setAccessibleDescription(DefaultButton->toolTip());

    AlertTimer = new QTimer(this);
    AlertTimer->setObjectName(QStringLiteral("AlertTimer"));
    AlertTimer->setInterval(TimerIntervalMs);

    UdpTimer = new QTimer(this);
    UdpTimer->setObjectName(QStringLiteral("UdpTimer"));
    UdpTimer->setInterval(TimerIntervalMs);
    UdpTimer->start();

    LUDP = new UdpComponent(this);
    LUDP->setObjectName(QStringLiteral("LUDP"));

    for (QLabel *label : {Label2, Label3, Label4, Label5})
        label->setAccessibleName(label->text());

    m_announcements = new WindowAnnouncements(*this, m_clock, [this] { return m_activated; });
}

void TMainForm::setTabOrderChain()
{
    const QWidget *const order[] = {Memo,        PortEdit,  StartButton,  AlertBox,  DurationBox,
                                    IntervalBox, DummyEdit, AlertOnlyBox, SoundEdit, DefaultButton};
    for (std::size_t i = 1; i < std::size(order); ++i)
        setTabOrder(const_cast<QWidget *>(order[i - 1]), const_cast<QWidget *>(order[i]));
    for (QWidget *passive : std::initializer_list<QWidget *>{TopLabel, HeaderLabel, Label1, Label2,
                                                            Label3, Label4, Label5, TimeLabel,
                                                            MuteImage})
        passive->setFocusPolicy(Qt::NoFocus);
}

void TMainForm::connectEvents()
{
    connect(Memo, &MessageLog::doubleClicked, this, &TMainForm::MemoDblClick);
    connect(Memo, &MessageLog::focusEntered, this, &TMainForm::MemoEnter);
    connect(PortEdit, &QLineEdit::textChanged, this, &TMainForm::PortEditChange);
    connect(StartButton, &QPushButton::clicked, this, &TMainForm::StartButtonClick);
    connect(AlertBox, &QCheckBox::toggled, this, &TMainForm::AlertBoxClick);
    connect(MuteImage, &ClickableImage::clicked, this, &TMainForm::MuteImageClick);
    connect(DurationBox, &QComboBox::activated, this, &TMainForm::DurationBoxChange);
    connect(IntervalBox, &QComboBox::activated, this, &TMainForm::IntervalBoxChange);
    connect(DefaultButton, &QPushButton::clicked, this, &TMainForm::DefaultButtonClick);
    connect(AlertTimer, &QTimer::timeout, this, &TMainForm::AlertTimerTimer);
    connect(UdpTimer, &QTimer::timeout, this, &TMainForm::UdpTimerTimer);
    SoundEdit->installEventFilter(this);
    StartButton->installEventFilter(this);
    connect(m_alert.get(), &AlertController::mutePictureShownChanged, this, [this](bool shown) {
        MuteImage->setVisible(shown);
        AlertBox->setVisible(!shown);
    });
    connect(LUDP, &UdpComponent::received, this, &TMainForm::LUDPReceive);
    connect(LUDP, &UdpComponent::error, this, &TMainForm::LUDPError);
    new DesktopHabits(*this);
}

void TMainForm::FormCreate()
{
    Udp = LUDP;
    m_state.listening = false;
    m_state.testMode = false;
    m_state.udpPort = MonitorState::DefaultUdpPort;
    m_state.alertDuration = 0;
    MuteImage->hide();
    DummyEdit->resize(0, 0);
    m_state.soundFile.clear();
}

QPoint CentredPlace(const QRect &frame, const QRect &available)
{
    QRect place = frame;
    place.moveCenter(available.center());
    // A window taller or wider than the screen keeps its title bar on it, so it can be dragged.
    return {std::max(place.left(), available.left()), std::max(place.top(), available.top())};
}

void TMainForm::parkFocus()
{
    DummyEdit->setFocus(Qt::OtherFocusReason);
}

bool TMainForm::event(QEvent *event)
{
    if (event->type() == QEvent::WindowActivate && !m_activated) {
        m_activated = true;
        FormActivate();
    }
    return QWidget::event(event);
}

void TMainForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_centred && screen()) {
        m_centred = true;
        move(CentredPlace(frameGeometry(), screen()->availableGeometry()));
    }
}

void TMainForm::closeEvent(QCloseEvent *event)
{
    FormClose();
    // A save under way ends with the window, leaving no file; main() waits for its cleanup.
    logSaving()->cancel();
    event->accept();
}

bool TMainForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == StartButton && event->type() == QEvent::FocusIn)
        m_startFocusedByClick =
            static_cast<QFocusEvent *>(event)->reason() == Qt::MouseFocusReason;
    if (watched == SoundEdit) {
        if (event->type() == QEvent::FocusIn) {
            SoundEditEnter();
            // The field has handed the focus on: it must not go on to select its text for a
            // focus it no longer has, which would show as if it were focused.
            SoundEdit->deselect();
            if (!SoundEdit->hasFocus())
                return true;
        } else if (event->type() == QEvent::MouseButtonRelease &&
                   static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
            SoundEditClick();
    }
    return QWidget::eventFilter(watched, event);
}

void TMainForm::changeEvent(QEvent *event)
{
    // The system announces a change of its regional settings: the clock follows at its next tick.
    if (event->type() == QEvent::LocaleChange)
        m_clockLocale = ClockLocale::from(QLocale::system());
    QWidget::changeEvent(event);
}

// Escape reaches the window when no control takes it: the find bar, while open, takes it to
// close, and a dialog or a menu takes every key while it is open.
void TMainForm::keyPressEvent(QKeyEvent *event)
{
    if (event->key() != Qt::Key_Escape || event->modifiers() != Qt::NoModifier ||
        QApplication::activeModalWidget() || m_findAndSave->isFindBarOpen()) {
        QWidget::keyPressEvent(event);
        return;
    }
    if (m_alert->isMutePictureShown())
        MuteImageClick();
    else
        m_alert->stopSound(); // a sound still playing out after the alert ended
    alertSteps()->letGo();
    event->accept();
}

void TMainForm::FormActivate()
{
    parkFocus();
    PortEdit->setText(QString::number(m_state.udpPort));
    ShowBanner(BannerState::BannerInactive);
    m_state.logFontSize =
        static_cast<qint16>(std::lround(WindowFontPixels * 72.0 / static_cast<double>(DesignDpi)));
    if (const std::optional<QString> failure = LoadSettings()) {
        showActivationFailure(*failure);
        return;
    }
    ApplyIntervalChoice();
    ApplyDurationChoice();
}

void TMainForm::FormClose()
{
    StoreRestoredSettings();
    Udp->disconnectSocket(false);
}

void TMainForm::SessionCommitData()
{
    StoreRestoredSettings();
}

void TMainForm::StoreRestoredSettings()
{
    // Until the first activation the controls hold their placeholders, not the stored choices,
    // which were never read: writing them would replace the user's file with "88888" and no
    // choices at all.
    if (!m_activated)
        return;
    // Nothing is shown when the settings cannot be stored: the window closes all the same.
    static_cast<void>(SaveSettings());
}

// Returns the failure when the settings file exists but could not be read to its end; what
// was read before the failure stays applied.
std::optional<QString> TMainForm::LoadSettings()
{
    const QString path = QString::fromLatin1(SettingsFileName);
    if (!IsExistingFile(path))
        return std::nullopt;

    QFile file;
    SettingsFileContents contents;
    if (OpenSettingsForReading(file, path, contents.error))
        contents = ReadSettingsData(file);

    const RestoredSettings restored =
        ParseSettings(contents.bytes, {IntervalBox->count(), DurationBox->count()});
    // Each control takes its value as a user's change would, so the port check and the alert
    // box's own handling run; the lists stay silent until the choices are applied.
    if (restored.portText)
        PortEdit->setText(*restored.portText);
    if (restored.intervalIndex)
        IntervalBox->setCurrentIndex(*restored.intervalIndex);
    if (restored.durationIndex)
        DurationBox->setCurrentIndex(*restored.durationIndex);
    if (restored.checkAlert)
        AlertBox->setChecked(true);
    if (restored.checkAlertOnly)
        AlertOnlyBox->setChecked(true);
    if (restored.soundFile)
        m_state.soundFile = *restored.soundFile;
    SoundEdit->setText(FileNamePart(m_state.soundFile));

    if (contents.error.isEmpty())
        return std::nullopt;
    return QStringLiteral("Unable to read file \"%1\": %2").arg(path, contents.error);
}

bool TMainForm::SaveSettings() const
{
    const StoredSettings settings{.portText = PortEdit->text(),
                                  .intervalIndex = IntervalBox->currentIndex(),
                                  .durationIndex = DurationBox->currentIndex(),
                                  .alertAllowed = AlertBox->isChecked(),
                                  .alertOnly = AlertOnlyBox->isChecked(),
                                  .soundFile = m_state.soundFile};
    return WriteSettingsFile(QString::fromLatin1(SettingsFileName), SettingsFileBytes(settings));
}

// The window goes on after the message; the dialog does not hold up the event that raised it.
void TMainForm::showActivationFailure(const QString &message)
{
    auto *box =
        new QMessageBox(QMessageBox::Critical, windowTitle(), message, QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("ActivationFailureBox"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void TMainForm::LUDPError(const QString &message)
{
    AddPlainLine(QStringLiteral("Error: ") + message);
}

void TMainForm::PortEditChange()
{
    const bool valid = IsValidPort(ReadPortText(PortEdit->text()).value_or(-1));
    setTextBackground(PortEdit, QPalette::Base, valid ? infoBackground() : QColor(0xFF, 0x00, 0x00),
                      QPalette::Text);
    StartButton->setEnabled(valid);
}

void TMainForm::StartButtonClick()
{
    // A click that gives the button the focus has a screen reader say the button, with its new
    // caption; any other press is told. Orca says nothing of a name change of its own.
    const auto tellCaption = qScopeGuard([this] {
        if (!std::exchange(m_startFocusedByClick, false))
            announcer()->announce(StartButton->text());
    });
    const auto setCaption = [this](const QString &caption) {
        StartButton->setText(caption);
        StartButton->setAccessibleName(caption);
    };
    // The caption is the state: START means stopped, anything else means listening or failed.
    if (StartButton->text() == QLatin1String("START")) {
        if (const std::optional<int> port = ReadPortText(PortEdit->text()))
            m_state.udpPort = static_cast<quint16>(*port);
        StartListening();
        PortEdit->setEnabled(false);
        setCaption(QStringLiteral("STOP"));
    } else {
        Udp->disconnectSocket(false);
        m_state.listening = false;
        setCaption(QStringLiteral("START"));
        ShowBanner(BannerState::BannerInactive);
        PortEdit->setEnabled(true);
    }
}

void TMainForm::StartListening()
{
    if (Udp->listen(m_state.udpPort, QStringLiteral("0.0.0.0"))) {
        m_state.listening = true;
        // The next record announces the decoder again, even when it was heard before STOP.
        m_state.senderDetected = false;
        ShowBanner(BannerState::BannerNoBroadcast);
    } else {
        ShowBanner(BannerState::BannerListenFailed);
    }
}

void TMainForm::LUDPReceive(UdpComponent *aSocket)
{
    const std::optional<ReceivedRecord> received = InterpretDatagram(aSocket->readDatagram());
    if (!received)
        return;
    // Datagram bytes are shown as UTF-8; invalid sequences become replacement characters.
    SenderHeard(QString::fromUtf8(received->version));
    if (!received->message)
        return;
    const LineClass lineClass = received->message->lineClass;
    if (!ShouldLogLine(lineClass, AlertOnlyBox->isChecked()))
        return;
    AddColoredLine(*Memo, QString::fromUtf8(received->message->line), LineTextColour,
                   LineBackground(lineClass), m_state.logFontSize);
    Q_EMIT lineLogged(lineClass, QString::fromUtf8(received->message->message));
    if (lineClass == LineClass::Alert)
        AlertRecordArrived();
}

void TMainForm::MemoDblClick()
{
    Memo->clear();
    parkFocusBesideLog();
}

void TMainForm::MemoEnter()
{
    parkFocusBesideLog();
}

// While the find bar is open, its field is where the keys belong, not the focus sink.
void TMainForm::parkFocusBesideLog()
{
    if (m_findAndSave->isFindBarOpen())
        findBar()->field()->setFocus(Qt::OtherFocusReason);
    else
        parkFocus();
}

void TMainForm::UdpTimerTimer()
{
    m_watchdog->tick();
    m_announcements->tellBanner();
    const QString now = FormatClockText(ClockPattern, m_clock->localNow(), m_clockLocale);
    TimeLabel->setText(now);
    TimeLabel->setAccessibleName(now);
    // A frame costs the window more than the lines in it: the clock's is spent anyway.
    Memo->catchUp();
}

void TMainForm::AlertTimerTimer()
{
    m_alert->tick();
}

void TMainForm::AlertBoxClick()
{
    parkFocus();
}

void TMainForm::MuteImageClick()
{
    const bool sounding = m_alert->isMutePictureShown();
    m_alert->mute();
    if (sounding)
        announcer()->announce(QStringLiteral("alert sound stopped"));
}

void TMainForm::DurationBoxChange()
{
    m_alert->changeDuration(DurationBox->currentIndex());
}

void TMainForm::IntervalBoxChange()
{
    m_alert->changeInterval(IntervalBox->currentIndex());
}

QFileDialog *TMainForm::OpenDialog()
{
    if (!m_openDialog) {
        m_openDialog = new QFileDialog(this);
        m_openDialog->setObjectName(QStringLiteral("OpenDialog"));
        FileNameIconProvider::install(*m_openDialog);
    }
    return m_openDialog;
}

void TMainForm::SoundEditClick()
{
    QFileDialog *dialog = OpenDialog();
    // The filter reads "WAV"; its pattern still decides which files are offered.
    dialog->setOption(QFileDialog::HideNameFilterDetails);
    dialog->setNameFilter(QStringLiteral("WAV (*.wav)"));
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    const int result = dialog->exec();
    // A path typed and accepted with Enter can leave the name field's completion list open,
    // and as a popup it would keep every click and key from the window.
    for (QCompleter *completer : dialog->findChildren<QCompleter *>())
        if (completer->popup())
            completer->popup()->hide();
    // A drag over the sound field, which opened the dialog, selected its text: nothing shows
    // selected in the field once the dialog is gone.
    SoundEdit->deselect();
    if (result != QDialog::Accepted)
        return;
    const QStringList chosen = dialog->selectedFiles();
    if (chosen.isEmpty())
        return;
    // Not played here, and looked at only away from this thread: a file that vanishes later falls
    // back to the system sound; one that cannot be played is reported.
    m_state.soundFile = chosen.constFirst();
    SoundEdit->setText(FileNamePart(m_state.soundFile));
    m_alert->soundFileChosen();
}

void TMainForm::SoundEditEnter()
{
    parkFocus();
}

void TMainForm::DefaultButtonClick()
{
    m_state.soundFile.clear();
    SoundEdit->clear();
}

void TMainForm::ShowBanner(BannerState state)
{
    ::ShowBanner(*TopLabel, state, m_state.senderVersion);
    m_announcements->tellBanner();
}

void TMainForm::SenderHeard(const QString &version)
{
    m_watchdog->senderHeard(version);
    m_announcements->tellBanner();
}

void TMainForm::AddPlainLine(const QString &line)
{
    Memo->addPlainLine(line);
}

void TMainForm::AlertRecordArrived()
{
    // The box is hidden while the mute picture stands in its place; its state still counts.
    m_alert->alertRecordArrived(AlertBox->isChecked());
}

void TMainForm::ApplyIntervalChoice()
{
    m_alert->applyIntervalChoice(IntervalBox->currentIndex());
}

void TMainForm::ApplyDurationChoice()
{
    m_alert->applyDurationChoice(DurationBox->currentIndex());
}

void TMainForm::PlayAlertSound()
{
    m_alert->playAlertSound();
}

void TMainForm::StopAlert()
{
    m_alert->stopAlert();
}
