#pragma once

// A paragraph laid out the way the kit's texts are drawn: wrapped at a width, at most
// `maxLines` lines, the last shown line ending in "…" when the text goes on, every line
// `lineHeight` × the font size high with the extra space spread above and below.

#include <QFont>
#include <QPainter>
#include <QString>
#include <QStringList>

class TextBlock {
public:
    struct Options {
        QFont font;
        // Multiple of the font's pixel size; 0 keeps the font's natural line spacing.
        double lineHeight = 0;
        int maxLines = 0; // 0: no limit
        // false: one line that never wraps (it is cut with "…" when too wide).
        bool wrap = true;
        Qt::Alignment alignment = Qt::AlignLeft;
    };

    TextBlock() = default;
    TextBlock(const QString &text, double width, Options options);

    // The lines as shown (the last one may end in "…").
    const QStringList &lines() const { return m_lines; }
    // Whether part of the text is not shown.
    bool truncated() const { return m_truncated; }
    double lineSpacing() const { return m_lineSpacing; }
    double height() const { return m_lines.size() * m_lineSpacing; }
    // Widest shown line.
    double width() const { return m_width; }

    void paint(QPainter &p, const QRectF &box, const QColor &colour) const;

    // Width of `text` on one line in `font` (advance, not ink).
    static double advance(const QFont &font, const QString &text);

    // How many lines a block of these options shows for `text` at `width`: the same line
    // breaking, stopped at the line limit, without the ellipsis search and line widths
    // only drawing needs. Long lists measure their rows with it before drawing them.
    static int lineCount(const QString &text, double width, const Options &options);

private:
    Options m_options;
    QStringList m_lines;
    bool m_truncated = false;
    double m_lineSpacing = 0;
    double m_width = 0;
    double m_boxWidth = 0;
};
