/*
 * Builds the labels, columns and scroll areas that pet panels are put together from. Pixel sizes
 * given for text go through one scaling and rounding step, and colours are set through palettes.
 */
#include "pages/pet/kit/pet_panel_text.h"

#include "utils/text_scale.h"
#include "utils/theme_util.h"
#include "widget/plain_text_label.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace petpanel {

int px(double pixels)
{
    // Rounds to the nearest whole pixel, so a scaled size of 17.5 becomes 18 and 17.4 becomes 17.
    return int(std::lround(TextScale::scaled(pixels)));
}

QFont font(double pixels, QFont::Weight weight)
{
    return ThemeUtil::uiFont(px(pixels), weight);
}

QLabel *label(const QString &text, double pixels, const QColor &colour, QFont::Weight weight, bool wrap)
{
    QLabel *out = PlainTextLabel::create(text, font(pixels, weight), colour);
    out->setWordWrap(wrap);
    return out;
}

void setColour(QLabel *label, const QColor &colour)
{
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, colour);
    label->setPalette(p);
}

QWidget *column(QVBoxLayout **column, const QMargins &margins, int spacing)
{
    // The box has no parent yet; whoever receives it must place it in a layout or scroll area, or
    // delete it.
    auto *box = new QWidget;
    *column = new QVBoxLayout(box);
    (*column)->setContentsMargins(margins);
    (*column)->setSpacing(spacing);
    return box;
}

QScrollArea *paperScroll(QWidget *body, QWidget *parent)
{
    auto *scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    if (body) {
        scroll->setWidget(body);
        // setWidget turns the fill on; the panel's paper shows through instead.
        body->setAutoFillBackground(false);
    }
    return scroll;
}

void retire(QWidget *content)
{
    if (!content) return;
    // A widget without a parent counts as a window of its own, so the content is hidden before it
    // is detached.
    content->hide();
    content->setParent(nullptr);
    content->deleteLater();
}

} // namespace petpanel
