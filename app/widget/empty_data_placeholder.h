#pragma once

// The "nothing here" picture (300 wide, dimmed in the dark appearance) with a message
// 10 below it, centred in its space.

#include <QWidget>

class EmptyDataPlaceholder : public QWidget {
public:
    static constexpr int kImageWidth = 300;
    static QString imagePath() { return QStringLiteral(":/assets/images/common/empty_placeholder.png"); }

    explicit EmptyDataPlaceholder(const QString &text, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    // The picture's opacity in the current appearance.
    static double imageOpacity();
    // Where picture and message are drawn for the current size.
    QRect imageRect() const;
    QRect textRect() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_text;
};
