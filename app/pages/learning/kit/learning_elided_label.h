#pragma once

// One line of plain text elided on the right to the label's width: the titles of the
// learning dialogs, the meta lines of the article rows and the book cards' lines. It
// takes no width of its own (its horizontal policy is Ignored), so the layout decides, and
// is one line high (Fixed).

#include <QLabel>

class LearningElidedLabel final : public QLabel {
public:
    LearningElidedLabel(const QString &text, const QFont &font, const QColor &colour, QWidget *parent = nullptr);

    QString fullText() const { return m_full; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QString m_full;
};
