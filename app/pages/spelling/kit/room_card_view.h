#pragma once

// The card a rooms' dialog shows (the ranking, the records): the container colour with
// rounded corners, a title row with the close icon, and Return or Enter closing it as the
// icon does.

#include <QWidget>

#include <functional>

class QBoxLayout;
class QHBoxLayout;

// Paints `card` in the container colour with corners of `radius`.
void roomPaintCard(QWidget *card, double radius);
// Takes a card's rows out of `rows` before they are built again: every item after the
// first `head` ones but the last `tail` ones; their widgets go once control is back in
// the event loop.
void roomRemoveRows(QBoxLayout *rows, int head, int tail);

class RoomCardView : public QWidget {
public:
    RoomCardView(double radius, std::function<void()> onClose, QWidget *parent = nullptr);

protected:
    // `title` at the left, taking the room, and the close icon named `closeName`.
    QHBoxLayout *titleRow(const QString &title, const QString &closeName) const;

    void paintEvent(QPaintEvent *) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    double m_radius;
    std::function<void()> m_onClose;
};
