#pragma once

// One article: a header with its title (when asked for) and its meta line (channel or
// section, book, views, favourites, date, joined by " · "), then its body filling the
// rest. Used by the article dialog (normal size, with title) and by the editor's reference
// pane (compact, without title: the pane's own header shows it).

#include "entity/learning/learning_entities.h"

#include <QWidget>

class LearningArticleRichText;
class QLabel;

class LearningArticleDetailView : public QWidget {
    Q_OBJECT
public:
    LearningArticleDetailView(const LearningArticleDetailEntity &article, bool compact, bool showTitle,
                              QWidget *parent = nullptr);

    // Another state of the article (or another article): the header follows; the body
    // parses again only when its text changed.
    void setArticle(const LearningArticleDetailEntity &article);

    static QString metaText(const LearningArticleDetailEntity &article);
    static QString titleText(const LearningArticleDetailEntity &article);

    QWidget *header() const { return m_header; }
    QLabel *titleLabel() const { return m_title; }
    QLabel *metaLabel() const { return m_meta; }
    LearningArticleRichText *body() const { return m_body; }

private:
    void applyHeader();
    void applyTheme();

    LearningArticleDetailEntity m_article;
    bool m_compact;
    bool m_showTitle;
    QWidget *m_header = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_meta = nullptr;
    LearningArticleRichText *m_body = nullptr;
};
