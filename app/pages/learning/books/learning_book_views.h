#pragma once

// Books in the learning centre: a card of the grid, the grid itself (3 to 6 columns by
// width, sized to its content), a row of a book list, and the header of a book's
// detail with its "详情" and favourite actions. Covers load only from web addresses
// (the cached image refuses any other scheme); titles and summaries are plain text.

#include "entity/learning/learning_entities.h"
#include "widget/mouse_hover.h"

#include <QList>
#include <QWidget>

#include <functional>

class CachedImage;
class QLabel;

class LearningBookCard : public MouseHover {
public:
    LearningBookCard(const LearningBookSummaryEntity &book, std::function<void()> onTap, QWidget *parent = nullptr);

    CachedImage *cover() const { return m_cover; }
    QString title() const { return m_title; }
    // The cover's box for the card's present size.
    QRect coverRect() const;

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    CachedImage *m_cover = nullptr;
    QString m_title;
};

class LearningBookGrid : public QWidget {
public:
    static constexpr int kColumnWidth = 170;
    static constexpr int kSpacing = 16;
    static constexpr double kCellRatio = 0.82; // width ÷ height
    static constexpr int kEmptyHeight = 190;

    LearningBookGrid(const QList<LearningBookSummaryEntity> &books,
                     std::function<void(const LearningBookSummaryEntity &)> onBookTap, QWidget *parent = nullptr);

    // ⌊width ÷ 170⌋ held in 3…6.
    static int columnsFor(int width);
    int columns() const { return columnsFor(width()); }
    const QList<LearningBookCard *> &cards() const { return m_cards; }
    QWidget *emptyPlaceholder() const { return m_empty; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *) override;

private:
    void place();

    QList<LearningBookCard *> m_cards;
    QWidget *m_empty = nullptr;
};

class LearningBookListItem : public MouseHover {
public:
    static constexpr int kCoverWidth = 76;

    LearningBookListItem(const LearningBookSummaryEntity &book, std::function<void()> onTap, QWidget *parent = nullptr);

    // "n 篇 · 浏览 n · 收藏 n", absent counts as 0.
    static QString countsText(const LearningBookSummaryEntity &book);
    // "section / channel", the " / " only when both are there.
    static QString sectionText(const std::optional<QString> &section, const std::optional<QString> &channel);

    CachedImage *cover() const { return m_cover; }
    QLabel *titleLabel() const { return m_title; }
    QLabel *summaryLabel() const { return m_summary; }
    QLabel *countsLabel() const { return m_counts; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    CachedImage *m_cover = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_summary = nullptr;
    QLabel *m_counts = nullptr;
};

// An icon and a label in an outlined box 30 high; always enabled.
class LearningSmallAction : public MouseHover {
public:
    LearningSmallAction(const QString &icon, const QString &label, std::function<void()> onTap,
                        QWidget *parent = nullptr);

    QString label() const { return m_label; }
    QString icon() const { return m_icon; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_icon;
    QString m_label;
};

class LearningBookHeader : public QWidget {
public:
    static constexpr int kCoverWidth = 96;

    LearningBookHeader(const LearningBookSummaryEntity &book, std::function<void()> onInfo,
                       std::function<void()> onFavorite, QWidget *parent = nullptr);

    QLabel *titleLabel() const { return m_title; }
    LearningSmallAction *infoAction() const { return m_info; }
    LearningSmallAction *favoriteAction() const { return m_favorite; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QLabel *m_title = nullptr;
    LearningSmallAction *m_info = nullptr;
    LearningSmallAction *m_favorite = nullptr;
};
