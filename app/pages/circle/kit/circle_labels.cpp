/*
 * Makes the fonts, labels and boxes. font() feeds text(), and clearText() and styledText() call
 * text() and then set a style sheet on its label, so a change to text() reaches all three.
 */
#include "pages/circle/kit/circle_labels.h"

#include "pages/learning/learning_style.h"
#include "utils/theme_util.h"
#include "widget/plain_text_label.h"

#include <QLabel>

QFont CircleLabels::font(double pixelSize, QFont::Weight weight)
{
    QFont font = ThemeUtil::uiFont(int(pixelSize), weight);
    // uiFont() gets the truncated size, so the rounded one is set on top: 12.6 goes in as 12 and
    // ends as 13.
    font.setPixelSize(qRound(pixelSize));
    return font;
}

QLabel *CircleLabels::text(const QString &text, double pixelSize, const QColor &colour, QFont::Weight weight)
{
    return PlainTextLabel::create(text, font(pixelSize, weight), colour);
}

QLabel *CircleLabels::clearText(const QString &text, double pixelSize, const QColor &colour, QFont::Weight weight)
{
    QLabel *label = CircleLabels::text(text, pixelSize, colour, weight);
    label->setStyleSheet(QStringLiteral("background: transparent;"));
    return label;
}

QWidget *CircleLabels::styledBox(const QString &name, const QString &rule)
{
    auto *box = new QWidget;
    box->setObjectName(name);
    box->setAttribute(Qt::WA_StyledBackground);
    // The #name selector keeps the rule from cascading to child widgets.
    box->setStyleSheet(QStringLiteral("#%1 { %2 }").arg(name, rule));
    return box;
}

QString CircleLabels::softTileRule()
{
    // HexArgb keeps the alpha that a plain #RRGGBB name would lose.
    return QStringLiteral("background: %1; border-radius: 8px;").arg(LearningStyle::softBackgroundColor().name(QColor::HexArgb));
}

QLabel *CircleLabels::styledText(const QString &text, double pixelSize, const QColor &colour, QFont::Weight weight)
{
    QLabel *label = CircleLabels::text(text, pixelSize, colour, weight);
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(colour.name(QColor::HexArgb)));
    return label;
}
