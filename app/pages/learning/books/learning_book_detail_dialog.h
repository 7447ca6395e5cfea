#pragma once

// A learning book: its header (cover, title, section and channel, summary) with "详情"
// and the favourite star, and its articles twenty to a page. The book and the article
// page load side by side, each with its own flag; the star changes only after the
// service answered, and one toggle at a time is in flight (a click while it runs is
// ignored, so two quick clicks cannot leave the star wrong).

#include "entity/http/page_entity.h"
#include "entity/learning/learning_entities.h"
#include "pages/learning/kit/learning_dialog_kit.h"

#include <functional>
#include <optional>

class LearningBookHeader;
class LearningDialogTopBar;

struct LearningBookDetailDialog {
    static constexpr const char *kTag = "learning_book_detail_dialog";

    qint64 bookId = 0;
    std::function<void()> onChanged;

    DialogHandle show() const;
};

class LearningBookDetailDialogContent : public LearningListDialogPanel {
    Q_OBJECT
public:
    LearningBookDetailDialogContent(qint64 bookId, std::function<void()> onChanged, QWidget *parent = nullptr);

    void loadBook();
    void loadArticles(int page);
    // The book and the article page shown, together.
    void refresh();
    void toggleFavorite();
    void showBookInfo();

    const std::optional<LearningBookSummaryEntity> &book() const { return m_book; }
    const std::optional<PageEntity> &page() const { return m_articles.page; }
    const QList<LearningArticleSummaryEntity> &articles() const { return m_articles.items; }
    bool bookLoading() const { return m_bookLoading; }
    bool articlesLoading() const { return m_articles.loading; }
    bool favoriteBusy() const { return m_favoriteBusy; }
    bool favoriteUnclear() const { return m_favoriteUnclear; }
    // The whole body is a spinner (the book is not there yet).
    bool showsBodySpinner() const;
    QString title() const;
    LearningDialogTopBar *topBar() const { return m_topBar; }
    LearningBookHeader *header() const { return m_header; }

private:
    void apply();
    void finishBook(const ResponseEntity &reply);
    void finishArticles(const ResponseEntity &reply);
    void finishFavorite(const ResponseEntity &reply);
    friend struct LearningBookDetailDialogRuns;

    qint64 m_bookId;
    std::function<void()> m_onChanged;
    std::optional<LearningBookSummaryEntity> m_book;
    LearningPagedList<LearningArticleSummaryEntity> m_articles{.loading = true};
    bool m_bookLoading = true;
    bool m_favoriteBusy = false;
    // The last toggle's outcome is unknown until the book is read again.
    bool m_favoriteUnclear = false;
    int m_bookRevision = 0;
    int m_shownBookRevision = -1;
    QString m_shownTitle;

    LearningDialogTopBar *m_topBar = nullptr;
    QWidget *m_body = nullptr;
    LearningSpinner *m_bodySpinner = nullptr;
    LearningBookHeader *m_header = nullptr;
};
