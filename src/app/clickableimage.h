#pragma once

#include <QLabel>

// A picture that acts as a button: it shows its pixmap stretched to its area and reports clicks.
// A screen reader meets it as a button, named by its hint, that it can press.
class ClickableImage : public QLabel
{
    Q_OBJECT

public:
    explicit ClickableImage(QWidget *parent = nullptr);

    // As a click on it does.
    void click();

Q_SIGNALS:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
};
