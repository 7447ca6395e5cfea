#include "widget/plain_text_label.h"

#include <QLabel>
#include <QTextDocument>

QLabel *PlainTextLabel::create(const QString &text, const QFont &font, const QColor &colour, QWidget *parent)
{
    auto *label = new QLabel(parent);
    makePlain(label);
    label->setText(text);
    label->setFont(font);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, colour);
    label->setPalette(pal);
    return label;
}

void PlainTextLabel::makePlain(QLabel *label)
{
    label->setTextFormat(Qt::PlainText);
    // Plain text has no links; a label never opens one on its own either.
    label->setOpenExternalLinks(false);
    label->setTextInteractionFlags(label->textInteractionFlags() & ~Qt::LinksAccessibleByMouse
                                   & ~Qt::LinksAccessibleByKeyboard);
}

QString PlainTextLabel::toolTip(const QString &text)
{
    if (text.isEmpty()) return text;
    // Rich text that says exactly the characters: escaped, spaces and line breaks kept.
    return Qt::convertFromPlainText(text, Qt::WhiteSpacePre);
}
