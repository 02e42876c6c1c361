#pragma once

#include <QLabel>

// A picture that acts as a button: it shows its pixmap stretched to its area and reports clicks.
class ClickableImage : public QLabel
{
    Q_OBJECT

public:
    explicit ClickableImage(QWidget *parent = nullptr);

Q_SIGNALS:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
};
