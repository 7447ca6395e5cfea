#include "utils/text_util.h"

#include <QFontMetricsF>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <cmath>

QSizeF TextUtil::boundingTextSize(const QFont &font, const QString &text)
{
    if (text.isEmpty()) return QSizeF(0, 0);

    QString laidOut = text;
    laidOut.replace(QLatin1Char('\n'), QChar::LineSeparator);

    QTextOption option(Qt::AlignLeft);
    option.setTextDirection(Qt::LeftToRight);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);

    QTextLayout layout(laidOut, font);
    layout.setTextOption(option);
    layout.setCacheEnabled(false);
    layout.beginLayout();
    qreal height = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(kMaxWidth);
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    layout.endLayout();

    // The width is the longest paragraph unwrapped, capped at the wrap width: a text
    // that wraps is as wide as the space it was given.
    const QFontMetricsF metrics(font);
    qreal widest = 0;
    for (const auto paragraph : QStringView(text).split(QLatin1Char('\n')))
        widest = std::max(widest, metrics.horizontalAdvance(paragraph.toString()));
    return QSizeF(std::min(std::ceil(widest), kMaxWidth), std::ceil(height));
}
