#pragma once

// The room grid: as many columns as RoomGridColumns gives for the width, 18 px between
// columns and rows, every item 230 px high and 18 px free under the last row. Its
// height follows its width, so a scroll area that resizes its widget grows it as the
// rows need.

#include <QLayout>
#include <QList>

class RoomGridLayout : public QLayout {
public:
    explicit RoomGridLayout(QWidget *parent = nullptr);
    ~RoomGridLayout() override;

    void addItem(QLayoutItem *item) override;
    int count() const override { return int(m_items.size()); }
    QLayoutItem *itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem *takeAt(int index) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect &rect) override;

    // The columns of the last layout.
    int columnCount() const { return m_columns; }
    double cardWidth() const { return m_cardWidth; }
    // Removes and deletes every item and its widget.
    void clearItems();

private:
    QList<QLayoutItem *> m_items;
    int m_columns = 1;
    double m_cardWidth = 0;
};
