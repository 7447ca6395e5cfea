/*
 * Wraps the caller's column in a panel that a margin-free layout stretches over the owner, which
 * must not have a layout yet.
 */
#include "pages/circle/kit/circle_layout.h"
#include "pages/circle/kit/circle_panel_column.h"

#include "pages/circle/kit/circle_dialog_kit.h"

#include <QVBoxLayout>

QVBoxLayout *circlePanelColumn(QWidget *owner, double radius, const QMargins &margins, int spacing)
{
    auto *outer = new QVBoxLayout(owner);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *panel = new CircleDialogPanel(radius);
    outer->addWidget(panel);
    QVBoxLayout *column = circleColumn(panel, margins, spacing);
    return column;
}
