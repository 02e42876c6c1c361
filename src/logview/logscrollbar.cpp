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
    if (look() != m_painted)
        update();
}

void LogScrollBar::paintEvent(QPaintEvent *event)
{
    m_painted = look();
    QScrollBar::paintEvent(event);
}
