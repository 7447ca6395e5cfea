/*
 * Lets one child fill it through a layout without margins and stores the given scale without
 * applying it.
 */
#include "widget/max_scale_text_widget.h"

#include <QVBoxLayout>

MaxScaleTextWidget::MaxScaleTextWidget(double maxScale, QWidget *child, QWidget *parent)
    : QWidget(parent), m_maxScale(maxScale), m_child(child)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (child) layout->addWidget(child);
}
