#include "app/attentionrequest.h"

#include <QApplication>
#include <QWidget>

#include <utility>

AttentionRequest::AttentionRequest(QWidget &window, Ask ask)
    : m_window(window), m_ask(std::move(ask))
{
    if (!m_ask)
        m_ask = [](QWidget &shown) { QApplication::alert(&shown, 0); };
}

void AttentionRequest::lineLogged(LineClass lineClass)
{
    if (lineClass == LineClass::Alert && !m_window.isActiveWindow())
        m_ask(m_window);
}
