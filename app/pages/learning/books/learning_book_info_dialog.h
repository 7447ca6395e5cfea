#pragma once

// A book's card: cover, title, section and channel, summary, and four figures (articles,
// views, favourites, publish time). It shows the record it was given and never reloads.

#include "entity/learning/learning_entities.h"
#include "pages/learning/kit/learning_dialog_kit.h"

class QLabel;

struct LearningBookInfoDialog {
    static constexpr const char *kTag = "learning_book_info_dialog";

    LearningBookSummaryEntity book;

    DialogHandle show() const;
};

class LearningBookInfoDialogContent : public LearningDialogPanel {
    Q_OBJECT
public:
    struct Metric {
        QString label;
        QString value;
    };

    explicit LearningBookInfoDialogContent(const LearningBookSummaryEntity &book, QWidget *parent = nullptr);

    // "文章" n 篇, "浏览", "收藏", "发布时间" ("-" when empty), absent counts as 0.
    static QList<Metric> metrics(const LearningBookSummaryEntity &book);
    const QList<QLabel *> &valueLabels() const { return m_values; }
    QLabel *titleLabel() const { return m_title; }

private:
    QList<QLabel *> m_values;
    QLabel *m_title = nullptr;
};
