#pragma once

#include <QRect>
#include <QScrollBar>

// The log's scroll bar. Every new line moves its range and then its value, nearly always without
// moving the handle by a pixel; it is painted again only when what it shows has changed, the
// handle or an end reached or left, as seen once the moves of the moment are done. A handle that
// only moved is painted again where it was and where it is, not the whole bar.
class LogScrollBar : public QScrollBar
{
    Q_OBJECT

public:
    explicit LogScrollBar(QWidget *parent = nullptr) : QScrollBar(Qt::Vertical, parent) {}

protected:
    void sliderChange(SliderChange change) override;
    void paintEvent(QPaintEvent *event) override;

private:
    struct Look
    {
        QRect handle;
        bool atMinimum = false;
        bool atMaximum = false;
        friend bool operator==(const Look &, const Look &) = default;
    };
    // Rows above and below a moved handle painted with it, for a style that shades its edges.
    static constexpr int HandleMargin = 2;

    Look look() const;
    void paintIfChanged();

    Look m_painted; // as last painted
    bool m_checkPending = false;
};
