/*
 * Shows one book in a dialog, with its header, a paged list of its articles and a favourite
 * toggle. Book and articles load separately; each reply goes to a finish method that updates the
 * state and then calls apply(), which brings the widgets in line with that state. Revision numbers
 * tell apply() whether the header has to be rebuilt. Account changes clear the state through the
 * binding, and a favourite reply is used only if its account check still holds. Callbacks hold the
 * content weakly, since a dialog can close while a request is running.
 */
#include "pages/learning/books/learning_book_detail_dialog.h"

#include "core/async.h"
#include "pages/learning/books/learning_book_info_dialog.h"
#include "pages/learning/article/learning_article_action_util.h"
#include "pages/learning/kit/learning_display_util.h"
#include "pages/learning/kit/learning_request_util.h"
#include "pages/learning/kit/learning_requests.h"
#include "pages/learning/article/learning_article_rows.h"
#include "pages/learning/books/learning_book_views.h"
#include "pages/learning/kit/learning_buttons.h"
#include "pages/learning/kit/learning_dialog_top_bar.h"
#include "pages/learning/kit/learning_pager.h"
#include "widget/account/account_refresh_binding.h"

#include <QPointer>
#include <QVBoxLayout>

struct LearningBookDetailDialogRuns {
    using Self = QPointer<LearningBookDetailDialogContent>;

    // A coroutine whose arguments are taken by value, so they live in its frame across the wait.
    // The dialog is tested before the account check, because both outcomes of that check write to
    // its members.
    static QCoro::Task<> favorite(Self self, qint64 id, AccountRequestGuard::Check check)
    {
        QCoro::Task<ResponseEntity> sending =
            sendLearningRequest(API::toggleLearningFavorite(), learningFavoriteTogglePayload(id, QStringLiteral("book")));
        const ResponseEntity reply = co_await std::move(sending);
        if (!self) co_return;
        if (!check()) {
            // The account changed meanwhile: the answer is not this user's.
            self->m_favoriteBusy = false;
            co_return;
        }
        self->finishFavorite(reply);
    }
};

DialogHandle LearningBookDetailDialog::show() const
{
    // Copied into locals so that the builder lambda does not refer to this object, which may be a
    // temporary that is gone once show() returns.
    const qint64 id = bookId;
    const std::function<void()> changed = onChanged;
    return showLearningDialog(QString::fromLatin1(kTag),
                              [id, changed]() -> QWidget * { return new LearningBookDetailDialogContent(id, changed); });
}

LearningBookDetailDialogContent::LearningBookDetailDialogContent(qint64 bookId, std::function<void()> onChanged,
                                                                 QWidget *parent)
    : LearningListDialogPanel(900, 0.88, 0.88, parent), m_bookId(bookId), m_onChanged(std::move(onChanged))
{
    QPointer<LearningBookDetailDialogContent> self(this);
    m_body = new QWidget(this);
    auto *body = new QVBoxLayout(m_body);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    m_bodySpinner = new LearningSpinner(28, m_body);
    body->addWidget(m_bodySpinner, 1);
    m_list = new LearningListArea(m_body);
    body->addWidget(m_list, 1);
    column()->addWidget(m_body, 1);
    // Page changes come back as a request for that page; the pager itself is updated in apply(),
    // from the article state.
    m_pager = new LearningPager({.onPageChanged = [self](int page) {
                                    if (self) self->loadArticles(page);
                                }},
                                this);
    column()->addWidget(m_pager);
    m_binding = bindLearningAccount(
        this,
        [this] {
            // Everything tied to the former account goes, including both favourite flags, so an
            // old toggle cannot block the next user. Raising the revision is what makes apply()
            // remove the header of the dropped book.
            m_book.reset();
            ++m_bookRevision;
            m_articles.forget();
            m_bookLoading = false;
            m_favoriteBusy = false;
            m_favoriteUnclear = false;
        },
        [this] { refresh(); }, [this] { apply(); });
    // Runs before the loads so that the top bar is in place from the start, with the general title
    // until the book is known.
    apply();
    loadBook();
    loadArticles(1);
}

QString LearningBookDetailDialogContent::title() const
{
    if (m_book && m_book->title) return *m_book->title;
    return QStringLiteral("书籍详情");
}

// Only a first load shows the spinner. During a refresh the book is still there, so header and
// list stay visible.
bool LearningBookDetailDialogContent::showsBodySpinner() const
{
    return m_bookLoading && !m_book;
}

void LearningBookDetailDialogContent::loadBook()
{
    requestPage(QStringLiteral("_loadBook"), m_bookLoading, &LearningBookDetailDialogContent::apply,
                &LearningBookDetailDialogContent::finishBook, API::getLearningBook(m_bookId), nullptr,
                QStringLiteral("LearningBookDetailDialog.book"));
}

void LearningBookDetailDialogContent::loadArticles(int page)
{
    requestPage(QStringLiteral("_loadArticles"), m_articles.loading, &LearningBookDetailDialogContent::apply,
                &LearningBookDetailDialogContent::finishArticles, API::getLearningBookArticles(m_bookId),
                learning_requests::bookArticlesBody(page), QStringLiteral("LearningBookDetailDialog.articles"));
}

// Asks for the page now shown, so a refresh does not throw the reader back to page 1.
void LearningBookDetailDialogContent::refresh()
{
    loadBook();
    loadArticles(m_articles.currentPage());
}

// A failed read keeps the book shown before and only reports the message. It also leaves
// m_favoriteUnclear set, so toggles stay ignored until some later read brings a book object.
void LearningBookDetailDialogContent::finishBook(const ResponseEntity &reply)
{
    if (reply.isSuccess() && reply.data.is_object()) {
        m_book = LearningBookSummaryEntity::fromJson(reply.data);
        ++m_bookRevision;
        m_favoriteUnclear = false;
    } else if (!reply.isSuccess()) {
        showLearningToast(reply.message);
    }
    // Cleared on every outcome and before apply(), which derives the spinner's visibility from it.
    m_bookLoading = false;
    apply();
}

void LearningBookDetailDialogContent::finishArticles(const ResponseEntity &reply)
{
    m_articles.take(reply, QStringLiteral("文章加载失败"));
    apply();
}

void LearningBookDetailDialogContent::toggleFavorite()
{
    // One toggle in flight: a click while it runs is ignored, and so is one after a
    // toggle whose outcome is unclear until the book has been read again.
    if (m_favoriteBusy || m_favoriteUnclear) return;
    // The guard is taken before sending and travels with the request, so the reply can be matched
    // to the account that asked. The early returns come before the busy flag is set, and so cannot
    // leave it stuck.
    const AccountRequestGuard::Check check = m_binding->accountRequest(QStringLiteral("_toggleFavorite"));
    if (!check()) return;
    if (!ensureLearningLogin()) return;
    m_favoriteBusy = true;
    core::spawnDetached(LearningBookDetailDialogRuns::favorite(this, m_bookId, check),
                        QStringLiteral("LearningBookDetailDialog.favorite"));
}

void LearningBookDetailDialogContent::finishFavorite(const ResponseEntity &reply)
{
    // Lifted first, as each of the branches below ends this toggle.
    m_favoriteBusy = false;
    if (reply.failureKind == HttpFailureKind::outcomeUnknown) {
        // Sent, and its answer never came: it may have been applied. A second toggle sent
        // now could undo it, so the book's state is read first.
        m_favoriteUnclear = true;
        showLearningToast(QStringLiteral("收藏结果未确认，正在刷新收藏状态"));
        loadBook();
        return;
    }
    if (!reply.isSuccess()) {
        showLearningToast(reply.message);
        return;
    }
    if (m_book) {
        // The reply carries the new state as a plain boolean; anything else counts as not
        // favourited. The type test must stay in front, because get<bool>() throws on other JSON
        // types.
        m_book->favorited = reply.data.is_boolean() && reply.data.get<bool>();
        // The title is unchanged by a toggle, so it is this number that gets the header rebuilt
        // with the new star.
        ++m_bookRevision;
    }
    const bool favorited = m_book && m_book->favorited.value_or(false);
    showLearningToast(favorited ? QStringLiteral("已收藏") : QStringLiteral("已取消收藏"));
    const auto onChanged = m_onChanged;
    if (onChanged) onChanged();
    apply();
}

void LearningBookDetailDialogContent::showBookInfo()
{
    if (m_book) LearningBookInfoDialog{.book = *m_book}.show();
}

// Can be called at any time and as often as needed: the bar is replaced only when the title
// differs, the header only when the book's revision does. Visibility, list and pager are passed on
// each time.
void LearningBookDetailDialogContent::apply()
{
    QPointer<LearningBookDetailDialogContent> self(this);
    const QString shownTitle = title();
    // True on the first call, when there is no bar yet, and again when the loaded book's title
    // replaces the general one.
    if (!m_topBar || shownTitle != m_shownTitle) {
        auto *refreshButton = new LearningIconButton({QStringLiteral("assets/svgs/learning_refresh.svg"),
                                                      QStringLiteral("刷新"), [self] {
                                                          if (self) self->refresh();
                                                      }});
        auto *bar = new LearningDialogTopBar({.title = shownTitle,
                                              .tag = QString::fromLatin1(LearningBookDetailDialog::kTag),
                                              .icon = QStringLiteral("assets/svgs/learning_book.svg"),
                                              .actions = {refreshButton}},
                                             this);
        if (m_topBar) {
            column()->replaceWidget(m_topBar, bar);
            // Its button may be the one whose click runs now.
            m_topBar->hide();
            m_topBar->setParent(nullptr);
            m_topBar->deleteLater();
        } else {
            column()->insertWidget(0, bar);
        }
        m_topBar = bar;
        m_shownTitle = shownTitle;
    }

    // Spinner and list are shown in turn, never together, so the visible one gets the body's free
    // space.
    m_bodySpinner->setVisible(showsBodySpinner());
    m_list->setVisible(!showsBodySpinner());
    // Comparing revisions instead of books also covers the reset, where the revision rises while
    // m_book is empty: the old header goes and no new one is made.
    if (m_shownBookRevision != m_bookRevision) {
        auto *layout = static_cast<QVBoxLayout *>(m_body->layout());
        if (m_header) {
            m_header->hide();
            layout->removeWidget(m_header);
            m_header->deleteLater();
            m_header = nullptr;
        }
        if (m_book) {
            m_header = new LearningBookHeader(
                *m_book,
                [self] {
                    if (self) self->showBookInfo();
                },
                [self] {
                    if (self) self->toggleFavorite();
                },
                m_body);
            // The old header has left the layout by now, so the spinner is at 0 and the list at 1;
            // inserting at 1 puts the header directly above the list.
            layout->insertWidget(1, m_header);
        }
        m_shownBookRevision = m_bookRevision;
    }
    if (m_header) m_header->setVisible(!showsBodySpinner());

    // The revision goes along with the row builder, which creates one item for each article of the
    // current page.
    m_list->showList(m_articles.loading, m_articles.items.isEmpty(), QStringLiteral("暂无文章"), m_articles.revision, [&] {
        QList<QWidget *> rows;
        const std::function<void()> opener = m_onChanged;
        for (const LearningArticleSummaryEntity &article : m_articles.items) {
            // Each row keeps its own copies of the article and the opener's callback, so a tap
            // does not depend on m_articles, and the opener is still told of a change after this
            // dialog has closed.
            rows.append(new LearningArticleListItem(article, [self, article, opener] {
                handleLearningArticleTap(article, {.onChanged = [self, opener] {
                                             // The opener first, then this header's star and counts.
                                             if (opener) opener();
                                             if (self) self->loadBook();
                                         }});
            }));
        }
        return rows;
    });
    m_pager->showPage(m_articles.page);
}
