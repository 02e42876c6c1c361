#include "logview/logscrollbar.h"

#include <QStyle>
#include <QStyleOptionSlider>

LogScrollBar::Look LogScrollBar::look() const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    return {style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this),
            value() == minimum(), value() == maximum()};
}

void LogScrollBar::sliderChange(SliderChange change)
{
    // A style whose scroll bars show themselves when they move is left to do so.
    const bool moves = change == SliderValueChange || change == SliderRangeChange;
    if (!moves || style()->styleHint(QStyle::SH_ScrollBar_Transient, nullptr, this)) {
        QScrollBar::sliderChange(change);
        return;
    }
    if (!m_checkPending) {
        m_checkPending = true;
        QMetaObject::invokeMethod(this, &LogScrollBar::paintIfChanged, Qt::QueuedConnection);
    }
}

void LogScrollBar::paintIfChanged()
{
    m_checkPending = false;
    const Look now = look();
    if (now == m_painted)
        return;
    // A handle that only moved or changed its length is painted again where it was and where it
    // is, across the bar; the rest of the bar shows what it showed. A whole bar is tall enough
    // for the painter to share its fills out among threads, a wake-up of each of them per frame.
    const bool endsAsBefore =
        now.atMinimum == m_painted.atMinimum && now.atMaximum == m_painted.atMaximum;
    if (endsAsBefore && m_painted.handle.isValid() && now.handle.isValid()) {
        const QRect moved = m_painted.handle.united(now.handle);
        update(QRect(0, moved.top() - HandleMargin, width(), moved.height() + 2 * HandleMargin));
    } else {
        update();
    }
}

void LogScrollBar::paintEvent(QPaintEvent *event)
{
    m_painted = look();
    QScrollBar::paintEvent(event);
}
