#pragma once

// An article as a row of a learning list: its title, a meta line (channel, book link,
// publish time) and a chevron. Titles and names come from the service and are shown as
// the characters they hold.

#include "entity/learning/learning_entities.h"
#include "widget/mouse_hover.h"

#include <QWidget>

#include <functional>

class QLabel;

// "《book》" in the accent blue (the title colour under the pointer); a button for
// assistive technology, "打开书籍《…》".
class LearningBookLink : public MouseHover {
public:
    LearningBookLink(const QString &bookTitle, std::function<void()> onTap, QWidget *parent = nullptr);

    QString shownText() const { return m_text; }
    QColor textColor() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_text;
};

class LearningArticleMetaRow : public QWidget {
public:
    LearningArticleMetaRow(const LearningArticleSummaryEntity &article, std::function<void()> onBookTap,
                           QWidget *parent = nullptr);

    // Whether the row offers the book link: a callback, a book id above 0 and a title.
    static bool offersBookLink(const LearningArticleSummaryEntity &article, bool hasCallback);

    LearningBookLink *bookLink() const { return m_link; }
    // The single text of a row without a book link (empty with one).
    QString plainText() const { return m_plain; }
    QSize sizeHint() const override;

private:
    LearningBookLink *m_link = nullptr;
    QString m_plain;
};

class LearningArticleListItem : public MouseHover {
public:
    static constexpr int kHeight = 72;

    LearningArticleListItem(const LearningArticleSummaryEntity &article, std::function<void()> onTap,
                            std::function<void()> onBookTap = {}, QWidget *parent = nullptr);

    QLabel *titleLabel() const { return m_title; }
    LearningArticleMetaRow *metaRow() const { return m_meta; }
    QSize sizeHint() const override { return {400, kHeight}; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QLabel *m_title = nullptr;
    LearningArticleMetaRow *m_meta = nullptr;
};
