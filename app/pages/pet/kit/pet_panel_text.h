#pragma once

// Small builders shared by the courtyard's panels: plain-text labels in the scene's
// palette at a text-scaled size. Every text a panel shows that came from the service
// (names, notes) goes through these, so none is read as markup.

#include <QColor>
#include <QFont>
#include <QString>

class QLabel;

namespace petpanel {

// `px` at the user's text scale.
int px(double pixels);
QFont font(double pixels, QFont::Weight weight = QFont::Normal);
// A plain-text label; wraps when `wrap`.
QLabel *label(const QString &text, double pixels, const QColor &colour, QFont::Weight weight = QFont::Normal,
              bool wrap = true);
void setColour(QLabel *label, const QColor &colour);

} // namespace petpanel
