/*
 * Lays the icon, title, actions and close button out in one row and draws a separator along the
 * bottom edge.
 */
#include "pages/learning/kit/learning_dialog_top_bar.h"

#include "pages/learning/learning_style.h"
#include "pages/learning/kit/learning_buttons.h"
#include "pages/learning/kit/learning_elided_label.h"
#include "utils/theme_util.h"
#include "widget/dialog/standard_dialog_frame.h"
#include "widget/svg_asset_widget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

LearningDialogTopBar::LearningDialogTopBar(Params params, QWidget *parent) : QWidget(parent)
{
    setFixedHeight(kHeight);
    auto *row = new QHBoxLayout(this);
    // The bottom margin of 1 keeps the children off the pixel row where paintEvent draws the
    // separator.
    row->setContentsMargins(18, 0, 12, 1);
    row->setSpacing(8);
    row->addWidget(new SvgAssetWidget({params.icon, 20, LearningStyle::accentColor()}, this));
    m_title = new LearningElidedLabel(params.title, ThemeUtil::uiFont(17, QFont::DemiBold), ThemeUtil::titleColor(), this);
    // Ignored drops the title's width hint, so a long title is elided instead of widening the
    // dialog, while the stretch pushes the buttons to the right.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(m_title, 1);
    for (QWidget *action : params.actions) row->addWidget(action);
    // Made once per bar, not per press, so repeated presses go through the same closer.
    const DialogCloser close = closeOnceThen(params.tag, QStringLiteral("LearningDialogTopBar"));
    m_close = new LearningIconButton({QStringLiteral("assets/svgs/close.svg"), QStringLiteral("关闭"),
                                      [close] { close({}); }, false},
                                     this);
    row->addWidget(m_close);
}

void LearningDialogTopBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(QRect(0, height() - 1, width(), 1), ThemeUtil::containerSeparatorColor());
}
