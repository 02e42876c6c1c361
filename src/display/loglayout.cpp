#include "display/loglayout.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <climits>
#include <cmath>

QRectF LogDocumentLayout::blockBoundingRect(const QTextBlock &block) const
{
    if (block.isValid() && block.length() > LongLineLength && block.layout()->lineCount() == 0)
        layOutAnywhere(block);
    return QPlainTextDocumentLayout::blockBoundingRect(block);
}

// The base class's own row-by-row layout, with one difference: the wrap mode.
void LogDocumentLayout::layOutAnywhere(const QTextBlock &block) const
{
    QTextDocument *doc = document();
    const qreal margin = doc->documentMargin();
    QTextOption option = doc->defaultTextOption();
    option.setWrapMode(QTextOption::WrapAnywhere);
    QTextLayout *layout = block.layout();
    layout->setTextOption(option);

    // While wrapping, the document is exactly as wide as the text width the view set.
    qreal width = documentSize().width();
    if (width <= 0)
        width = qreal(INT_MAX);
    width -= 2 * margin;

    qreal height = 0;
    layout->beginLayout();
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
        line.setLeadingIncluded(true);
        line.setLineWidth(width);
        line.setPosition(QPointF(margin, height));
        height += line.height();
        if (line.leading() < 0)
            height += std::ceil(line.leading());
    }
    layout->endLayout();

    const int rowsBefore = doc->lineCount();
    QTextBlock(block).setLineCount(block.isVisible() ? layout->lineCount() : 0);
    if (doc->lineCount() != rowsBefore)
        Q_EMIT const_cast<LogDocumentLayout *>(this)->documentSizeChanged(documentSize());
}
