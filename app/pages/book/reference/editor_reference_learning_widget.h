#pragma once

// The reference pane's "资料" tab: the login prompt for a guest; then the favourites
// (articles or books, ten a page), one learning book with its articles, or one article.
// The article level shows its header, then the learning centre's article view in its
// compact size without title (the header holds it): the meta line and the body.

#include "pages/book/reference/editor_reference_controls.h"

#include <QWidget>

#include <memory>

class EditorReferenceLogic;
class EditorReferencePager;
class LearningArticleDetailView;
class QLabel;
class QPushButton;
class QStackedLayout;
class QVBoxLayout;

class EditorReferenceLearningWidget : public QWidget {
public:
    EditorReferenceLearningWidget(std::shared_ptr<EditorReferenceLogic> logic,
                                  EditorReferenceRowList::ScrollMemory memory, QWidget *parent = nullptr);
    void refresh();

    enum class Shown { login, favorites, book, article };
    Shown shown() const;
    using Body = EditorReferenceLoadingBody::Part;
    Body favoritesBody() const;
    Body bookBody() const;

    QPushButton *articleChip() const { return m_articleChip; }
    QPushButton *bookChip() const { return m_bookChip; }
    EditorReferenceRowList *favoriteList() const { return m_favorites; }
    EditorReferenceCentreState *favoritesState() const { return m_favoritesState; }
    EditorReferenceProgressBar *favoritesProgress() const { return m_favoritesProgress; }
    EditorReferencePager *favoritesPager() const { return m_favoritesPager; }
    EditorReferenceDetailHeader *bookHeader() const { return m_bookHeader; }
    EditorReferenceIconButton *favoriteButton() const { return m_favoriteButton; }
    QLabel *bookSummary() const { return m_bookSummary; }
    QLabel *bookCount() const { return m_bookCount; }
    EditorReferenceProgressBar *bookProgress() const { return m_bookProgress; }
    EditorReferenceRowList *articleList() const { return m_articles; }
    QLabel *articlesEmpty() const { return m_articlesEmpty; }
    EditorReferencePager *articlesPager() const { return m_articlesPager; }
    EditorReferenceDetailHeader *articleHeader() const { return m_articleHeader; }
    // The article view (none before the first article was opened) and its meta line.
    LearningArticleDetailView *articleView() const { return m_articleView; }
    QLabel *articleMeta() const;
    QPushButton *loginButton() const { return m_loginButton; }

private:
    void refreshFavorites();
    void refreshBook();
    void refreshArticle();
    void placeCovers();

    std::shared_ptr<EditorReferenceLogic> m_logic;
    QStackedLayout *m_views = nullptr;

    QWidget *m_login = nullptr;
    QPushButton *m_loginButton = nullptr;

    QWidget *m_favoritesPage = nullptr;
    QPushButton *m_articleChip = nullptr;
    QPushButton *m_bookChip = nullptr;
    EditorReferenceProgressBar *m_favoritesProgress = nullptr;
    EditorReferenceLoadingBody *m_favoritesBody = nullptr;
    EditorReferenceRowList *m_favorites = nullptr;
    EditorReferenceCentreState *m_favoritesState = nullptr;
    EditorReferencePager *m_favoritesPager = nullptr;
    QList<std::optional<QString>> m_coverUrls;

    QWidget *m_bookPage = nullptr;
    EditorReferenceDetailHeader *m_bookHeader = nullptr;
    EditorReferenceIconButton *m_favoriteButton = nullptr;
    EditorReferenceProgressBar *m_bookLoadProgress = nullptr;
    QWidget *m_summaryBlock = nullptr;
    QLabel *m_bookSummary = nullptr;
    QLabel *m_bookCount = nullptr;
    EditorReferenceProgressBar *m_bookProgress = nullptr;
    EditorReferenceLoadingBody *m_bookBody = nullptr;
    EditorReferenceRowList *m_articles = nullptr;
    QLabel *m_articlesEmpty = nullptr;
    EditorReferencePager *m_articlesPager = nullptr;

    QWidget *m_articlePage = nullptr;
    EditorReferenceDetailHeader *m_articleHeader = nullptr;
    QVBoxLayout *m_articleColumn = nullptr;
    LearningArticleDetailView *m_articleView = nullptr;
};
