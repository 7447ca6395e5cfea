#pragma once

// A community dialog's content: the rounded panel filling `owner` edge to edge, and the
// column of the panel (`margins` inside, items `spacing` apart) that the caller fills.
// The panel is the column's parent widget.

#include <QMargins>

class QVBoxLayout;
class QWidget;

QVBoxLayout *circlePanelColumn(QWidget *owner, double radius, const QMargins &margins, int spacing);
