/*
 * Keeps the full text in m_full and shows a cut copy, so a label that widens regains the
 * characters an earlier, narrower width had hidden.
 */
#include "pages/learning/kit/learning_elided_label.h"

#include "pages/learning/kit/learning_buttons.h"
#include "widget/plain_text_label.h"

LearningElidedLabel::LearningElidedLabel(const QString &text, const QFont &font, const QColor &colour, QWidget *parent)
    : QLabel(parent), m_full(text)
{
    PlainTextLabel::makePlain(this);
    setFont(font);
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, colour);
    setPalette(pal);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    QLabel::setText(text);
}

void LearningElidedLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    // Cuts from m_full, since the shown text may already be shortened.
    QLabel::setText(learning_paint::elided(m_full, font(), width()));
}
