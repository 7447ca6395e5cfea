#pragma once

// The texts of the community's dialogs: the UI font at a fractional pixel size, and
// the plain-text labels drawn with it. A label over a styled panel or list viewport
// says so (a transparent background, or its colour in its style sheet as well) so the
// theme's style does not paint over it.

#include <QColor>
#include <QFont>
#include <QString>

class QLabel;
class QWidget;

class CircleLabels {
public:
    // The UI font at `pixelSize` (rounded to whole pixels).
    static QFont font(double pixelSize, QFont::Weight weight = QFont::Normal);
    // `text` as plain text in that font and `colour`.
    static QLabel *text(const QString &text, double pixelSize, const QColor &colour, QFont::Weight weight = QFont::Normal);
    // The same on a transparent background.
    static QLabel *clearText(const QString &text, double pixelSize, const QColor &colour,
                             QFont::Weight weight = QFont::Normal);
    // A box named `name` painted by its own style sheet rule `rule` (its children keep
    // theirs), such as "background: #ff…; border-radius: 8px;".
    static QWidget *styledBox(const QString &name, const QString &rule);
    // The rule of a tile on the soft background with rounded corners.
    static QString softTileRule();
    // The same with the colour in its style sheet too, on a transparent background.
    static QLabel *styledText(const QString &text, double pixelSize, const QColor &colour,
                              QFont::Weight weight = QFont::Normal);
};
