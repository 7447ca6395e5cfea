#pragma once

// The catalogue's outline tab: the seven kind chips ("全部" and the six outline kinds),
// wrapped over as many lines as the width needs, above the list of the outlines the
// chosen chip lets through.

#include <QWidget>

#include <memory>

class BookMenuListWidget;
class BookMenuLogic;

class BookMenuOutlineChips : public QWidget {
public:
    static constexpr int kChipHeight = 26;
    static constexpr int kSpacing = 8;
    static constexpr int kPadding = 12;

    explicit BookMenuOutlineChips(std::shared_ptr<BookMenuLogic> logic, QWidget *parent = nullptr);

    // Each chip's box for a width (in chip order).
    QList<QRect> chipRects(int width) const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    std::shared_ptr<BookMenuLogic> m_logic;
};

class BookMenuOutlineListWidget : public QWidget {
public:
    explicit BookMenuOutlineListWidget(std::shared_ptr<BookMenuLogic> logic, QWidget *parent = nullptr);

    void rebuild();
    BookMenuOutlineChips *chips() const { return m_chips; }
    BookMenuListWidget *list() const { return m_list; }

private:
    std::shared_ptr<BookMenuLogic> m_logic;
    BookMenuOutlineChips *m_chips = nullptr;
    BookMenuListWidget *m_list = nullptr;
};
