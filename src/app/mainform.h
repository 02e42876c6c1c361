#pragma once

#include "alert/soundoutput.h"
#include "base/clock.h"
#include "base/monitorstate.h"
#include "status/clocktext.h"
#include "status/statusbanner.h"
#include "intake/broadcast.h"

#include <QWidget>

#include <memory>
#include <optional>

class AlertController;
class Announcer;
class AlertStepKeys;
class AlertStepper;
class ClickableImage;
class FindAndSave;
class FindBar;
class LogSaving;
class MessageLog;
class QCheckBox;
class QComboBox;
class QFileDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class UdpComponent;
class SenderWatchdog;
class WindowAnnouncements;

// Where a window's frame goes to stand centred in the screen's available area: its top-left
// corner never leaves that area, even when the window is larger.
QPoint CentredPlace(const QRect &frame, const QRect &available);

// The monitor's one window. It creates the controls, owns the shared monitor state and wires
// each control event to the part that handles it; the behaviour itself lives in those parts.
class TMainForm : public QWidget
{
    Q_OBJECT

public:
    static constexpr int ClientWidth = 341;
    static constexpr int ClientHeight = 434;

    // Without a sound output the window plays nothing.
    explicit TMainForm(std::shared_ptr<Clock> clock = std::make_shared<SystemClock>(),
                       std::shared_ptr<SoundOutput> sound = nullptr, QWidget *parent = nullptr);
    ~TMainForm() override;

    const MonitorState &state() const { return m_state; }

    // Controls, named as the rest of the program and the tests refer to them.
    MessageLog *Memo = nullptr;
    QLabel *TopLabel = nullptr;
    QLabel *HeaderLabel = nullptr;
    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    QLineEdit *PortEdit = nullptr;
    QCheckBox *AlertBox = nullptr;
    QPushButton *StartButton = nullptr;
    ClickableImage *MuteImage = nullptr;
    QComboBox *DurationBox = nullptr;
    QLabel *Label3 = nullptr;
    QComboBox *IntervalBox = nullptr;
    QLabel *Label4 = nullptr;
    QLabel *Label5 = nullptr;
    QLineEdit *DummyEdit = nullptr;
    QLabel *TimeLabel = nullptr;
    QCheckBox *AlertOnlyBox = nullptr;
    QLineEdit *SoundEdit = nullptr;
    QPushButton *DefaultButton = nullptr;
    QTimer *AlertTimer = nullptr;
    QTimer *UdpTimer = nullptr;
    UdpComponent *LUDP = nullptr;

    // The file-open dialog, built on its first use: a file dialog reads folders and icons, which
    // the window's start does not need.
    QFileDialog *OpenDialog();

    // The component that every listen and disconnect goes through; LUDP from creation on.
    UdpComponent *Udp = nullptr;

    // Find in the log (Ctrl+F) and Save Log As (Ctrl+S), also from the log's context menu.
    FindBar *findBar();
    LogSaving *logSaving() const;
    // What a screen reader is told without the focus moving.
    Announcer *announcer() const;
    // F8 and Shift+F8 over the log's alert lines, also from the log's context menu.
    AlertStepper *alertSteps() const;

    // Moves the keyboard focus to the invisible DummyEdit, so no caret or focus mark shows.
    void parkFocus();

    // Operations the parts share.
    void ShowBanner(BannerState state);
    void SenderHeard(const QString &version);
    void AddPlainLine(const QString &line);
    void AlertRecordArrived();
    void ApplyIntervalChoice();
    void ApplyDurationChoice();
    void PlayAlertSound();
    void StopAlert();
    void StartListening();

    // The session manager asks for the user's data before it ends the session, or when it only
    // saves it: the settings are stored as the close stores them, and the window stays open.
    void SessionCommitData();

public Q_SLOTS:
    void FormActivate();
    void LUDPError(const QString &message);
    void PortEditChange();
    void StartButtonClick();
    void MemoDblClick();
    void MemoEnter();
    void UdpTimerTimer();
    void AlertTimerTimer();
    void AlertBoxClick();
    void MuteImageClick();
    void DurationBoxChange();
    void IntervalBoxChange();
    void SoundEditClick();
    void SoundEditEnter();
    void DefaultButtonClick();
    void LUDPReceive(UdpComponent *aSocket);

Q_SIGNALS:
    // A decoder's message was logged; message is its message field as the decoder sent it.
    void lineLogged(LineClass lineClass, const QString &message);

protected:
    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void createControls();
    void setTabOrderChain();
    void connectEvents();
    void createFindAndSave();
    void parkFocusBesideLog();
    void createAlertSteps();
    void FormCreate();
    void FormClose();
    std::optional<QString> LoadSettings();
    bool SaveSettings() const;
    void StoreRestoredSettings();
    void showActivationFailure(const QString &message);

    MonitorState m_state;
    std::shared_ptr<Clock> m_clock;
    QFileDialog *m_openDialog = nullptr;
    FindAndSave *m_findAndSave = nullptr;
    AlertStepKeys *m_alertStepKeys = nullptr;
    bool m_activated = false;
    bool m_centred = false;
    WindowAnnouncements *m_announcements = nullptr;
    bool m_startFocusedByClick = false; // START took the focus from a click not yet handled
    std::unique_ptr<AlertController> m_alert;
    std::unique_ptr<SenderWatchdog> m_watchdog;
    ClockLocale m_clockLocale = ClockLocale::from(QLocale::system());
};
