#pragma once

// One line of plain text elided on the right to the label's width: the titles of the
// learning dialogs, the meta lines of the article rows and the book cards' lines. It
// takes no width of its own (its horizontal policy is Ignored), so the layout decides, and
// is one line high (Fixed).

#include "pages/learning/kit/learning_buttons.h"
#include "widget/plain_text_label.h"

#include <QLabel>
#include <QPalette>

class LearningElidedLabel final : public QLabel {
public:
    LearningElidedLabel(const QString &text, const QFont &font, const QColor &colour, QWidget *parent = nullptr)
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

    QString fullText() const { return m_full; }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QLabel::resizeEvent(event);
        QLabel::setText(learning_paint::elided(m_full, font(), width()));
    }

private:
    QString m_full;
};
