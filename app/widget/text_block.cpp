/*
 * Breaks a text into lines once, in the constructor, and paints those stored lines as often as
 * needed. Wrapping goes through QTextLayout, while cutting with "…" is done here by measuring. The
 * line count repeats the same breaking without building a block, so a change to the wrap mode or
 * the separator handling has to be made in both places.
 */
#include "widget/text_block.h"

#include <QFontMetricsF>
#include <QTextLayout>

#include <cmath>

namespace {
const QString kEllipsis = QStringLiteral("…");

// QFont::pixelSize() is -1 for a font sized in points; the font's height stands in then.
double pixelSizeOf(const QFont &font)
{
    return font.pixelSize() > 0 ? font.pixelSize() : QFontMetricsF(font).height();
}

// The longest start of `line` (never half a surrogate pair) that fits into `width`
// with "…" after it. A start's width grows with its length, so the search halves.
QString elided(const QFontMetricsF &fm, const QString &line, double width)
{
    const auto cut = [&line](qsizetype n) {
        if (n > 0 && n < line.size() && line.at(n - 1).isHighSurrogate()) --n;
        return n;
    };
    const auto fits = [&](qsizetype n) { return fm.horizontalAdvance(line.left(n) + kEllipsis) <= width; };
    if (fits(line.size())) return line + kEllipsis;
    // Halving keeps low fitting and high not fitting. With 10 characters of which 6 fit, the pair
    // goes 0/10, 5/10, 5/7, 6/7 and stops with 6. When not even one character fits, low stays 0
    // and the result is "…" alone.
    qsizetype low = 0;               // fits (or is empty)
    qsizetype high = line.size();    // does not fit
    while (high - low > 1) {
        const qsizetype mid = (low + high) / 2;
        if (fits(mid)) low = mid;
        else high = mid;
    }
    return line.left(cut(low)) + kEllipsis;
}
} // namespace

TextBlock::TextBlock(const QString &text, double width, Options options) : m_options(std::move(options))
{
    const QFontMetricsF fm(m_options.font);
    m_boxWidth = width;
    m_lineSpacing = m_options.lineHeight > 0 ? pixelSizeOf(m_options.font) * m_options.lineHeight : fm.height();
    if (text.isEmpty()) return;

    QStringList all;
    bool moreLines = false;
    if (!m_options.wrap) {
        // One line: a line break ends what is shown.
        const qsizetype nl = text.indexOf(QLatin1Char('\n'));
        all << (nl < 0 ? text : text.left(nl));
        moreLines = nl >= 0;
    } else {
        QString copy = text;
        // QTextLayout breaks at a line separator, not at "\n". The replacement is one character
        // for one, so positions in the copy match the text.
        copy.replace(QLatin1Char('\n'), QChar::LineSeparator);
        QTextLayout layout(copy, m_options.font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (;;) {
            QTextLine line = layout.createLine();
            if (!line.isValid()) break;
            line.setLineWidth(width);
            QString part = copy.mid(line.textStart(), line.textLength());
            // Trailing separators and spaces would otherwise count in the measured width and shift
            // centred or right-aligned lines.
            while (!part.isEmpty() && (part.back() == QChar::LineSeparator || part.back() == QLatin1Char(' ')))
                part.chop(1);
            all << part;
        }
        layout.endLayout();
    }

    // Without a limit the line count itself is the limit, so nothing is cut for length.
    const int limit = m_options.maxLines > 0 ? m_options.maxLines : int(all.size());
    m_truncated = all.size() > limit || moreLines;
    m_lines = all.mid(0, limit);
    if (m_truncated) m_lines.back() = elided(fm, m_lines.back(), width);
    // Catches a last line that is too wide though no text follows it, such as a long unwrapped
    // title. The 0.01 absorbs rounding. If the line already ends in "…", that is taken off first
    // so it is not doubled.
    if (!m_lines.isEmpty() && fm.horizontalAdvance(m_lines.back()) > width + 0.01) {
        m_lines.back() = elided(fm, m_truncated ? m_lines.back().chopped(1) : m_lines.back(), width);
        m_truncated = true;
    }
    for (const QString &l : m_lines) m_width = std::max(m_width, fm.horizontalAdvance(l));
}

void TextBlock::paint(QPainter &p, const QRectF &box, const QColor &colour) const
{
    if (m_lines.isEmpty()) return;
    p.save();
    p.setFont(m_options.font);
    p.setPen(colour);
    const QFontMetricsF fm(m_options.font);
    // Spread the extra space of the line height evenly above and below the glyphs.
    const double extra = (m_lineSpacing - (fm.ascent() + fm.descent())) / 2.0;
    double y = box.top();
    for (const QString &line : m_lines) {
        double x = box.left();
        const double w = fm.horizontalAdvance(line);
        if (m_options.alignment & Qt::AlignHCenter) x += (box.width() - w) / 2.0;
        else if (m_options.alignment & Qt::AlignRight) x += box.width() - w;
        // drawText takes the baseline, hence the ascent below the line's top.
        p.drawText(QPointF(x, y + extra + fm.ascent()), line);
        y += m_lineSpacing;
    }
    p.restore();
}

double TextBlock::advance(const QFont &font, const QString &text)
{
    return QFontMetricsF(font).horizontalAdvance(text);
}

int TextBlock::lineCount(const QString &text, double width, const Options &options)
{
    // Matches the constructor, which makes no lines for an empty text and a single one without
    // wrapping.
    if (text.isEmpty()) return 0;
    if (!options.wrap) return 1;
    QString copy = text;
    copy.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(copy, options.font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    int lines = 0;
    // Stopping at the limit spares laying out the rest of a long text.
    while (options.maxLines <= 0 || lines < options.maxLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        ++lines;
    }
    layout.endLayout();
    return lines;
}
