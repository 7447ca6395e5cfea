#pragma once

// Small builders shared by the courtyard's panels: plain-text labels in the scene's
// palette at a text-scaled size, and the scroll area the panels scroll in. Every text a
// panel shows that came from the service (names, notes) goes through these, so none is
// read as markup.

#include <QColor>
#include <QFont>
#include <QMargins>
#include <QString>

class QLabel;
class QScrollArea;
class QVBoxLayout;
class QWidget;

namespace petpanel {

// `px` at the user's text scale.
int px(double pixels);
QFont font(double pixels, QFont::Weight weight = QFont::Normal);
// A plain-text label; wraps when `wrap`.
QLabel *label(const QString &text, double pixels, const QColor &colour, QFont::Weight weight = QFont::Normal,
              bool wrap = true);
void setColour(QLabel *label, const QColor &colour);
// A widget holding a vertical layout with `margins` and rows `spacing` apart; the layout
// goes to `column`.
QWidget *column(QVBoxLayout **column, const QMargins &margins, int spacing);
// A vertical scroll area without frame or fill, so the panel's paper shows through: its
// content follows its width; `body`, when given, is put in without a fill of its own. No
// style sheet: under one every widget inside would be polished by the style sheet engine
// (a shop tab's hundred cards, a long friends list).
QScrollArea *paperScroll(QWidget *body = nullptr, QWidget *parent = nullptr);
// Takes a view's old content away before a rebuild (none: nothing). The rebuild may start
// from a control inside it (its tap is still running): it goes once control is back in
// the event loop.
void retire(QWidget *content);

} // namespace petpanel
