#pragma once

// Text that comes from outside the program (the service's notices, help answers,
// decoration names, upgrade titles, the user's own names) is shown as the characters
// it holds, never as markup: a label or tooltip left to guess would render "<img
// src=…>" and load that file from this machine.

#include <QColor>
#include <QFont>
#include <QString>

class QLabel;
class QWidget;

class PlainTextLabel {
public:
    // A label that shows `text` as plain text, in `font` and `colour`.
    static QLabel *create(const QString &text, const QFont &font, const QColor &colour, QWidget *parent = nullptr);
    // Makes an existing label show its text as plain text.
    static void makePlain(QLabel *label);
    // `text` in the form a tooltip shows character for character (a tooltip takes
    // anything that looks like markup as markup).
    static QString toolTip(const QString &text);
};
