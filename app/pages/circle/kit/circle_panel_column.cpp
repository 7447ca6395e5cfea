#include "pages/circle/kit/circle_panel_column.h"

#include "pages/circle/kit/circle_dialog_kit.h"

#include <QVBoxLayout>

QVBoxLayout *circlePanelColumn(QWidget *owner, double radius, const QMargins &margins, int spacing)
{
    auto *outer = new QVBoxLayout(owner);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *panel = new CircleDialogPanel(radius);
    outer->addWidget(panel);
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(margins);
    column->setSpacing(spacing);
    return column;
}
