// The learning side of the reference pane: favourites, a learning book with its
// articles, one article, and the navigation between them. Every reply is applied only
// while the pane's account generation, the request guard and the request's own number
// are unchanged.

#include "pages/book/reference/editor_reference_logic.h"

#include "core/async.h"
#include "data/http/api.h"
#include "data/http/http.h"
#include "data/local/writer_session.h"
#include "pages/learning/kit/learning_requests.h"
#include "utils/log_util.h"
#include "widget/sync/sync_feedback_actions.h"

namespace {

// A request of the pane. One that cannot be sent (its account session ended meanwhile)
// comes back as a failed reply like any other; the callers' generation checks drop it.
QCoro::Task<ResponseEntity> referenceRequest(API api, nlohmann::ordered_json data)
{
    // Empty until one of the two paths below fills it: the awaited reply or the failure built in
    // the catch block. The single co_return can therefore read it without a check.
    std::optional<ResponseEntity> reply;
    try {
        // The session is captured inside the try, so an exception thrown here becomes a failed
        // reply just like one thrown by the sending or the wait.
        HttpRequest request{WriterSession::capture()};
        request.data = std::move(data);
        QCoro::Task<ResponseEntity> sending = Http::instance().request(std::move(api), std::move(request));
        reply = co_await std::move(sending);
    } catch (const std::exception &error) {
        LogUtil::w(QStringLiteral("参考面板请求未完成：") + QString::fromUtf8(error.what()));
        reply = ResponseEntity(-1, QStringLiteral("网络请求失败，请稍后重试"));
    }
    co_return *reply;
}

// A page envelope with its items read as records; throws when the reply is not one.
template<typename Record>
std::pair<PageEntity, QList<Record>> readPage(const nlohmann::ordered_json &data)
{
    // Both shape checks throw before the caller has assigned anything, so a malformed reply leaves
    // the caller's stored page and list as they were.
    if (!data.is_object()) throw PageEntityTypeError(QStringLiteral("page is not an object"));
    PageEntity page = PageEntity::fromJson(data);
    QList<Record> items;
    for (const auto &item : page.list) {
        if (!item.is_object()) throw PageEntityTypeError(QStringLiteral("page item is not an object"));
        items.append(Record::fromJson(item));
    }
    return {std::move(page), std::move(items)};
}

const QString kMalformedReply = QStringLiteral("服务器响应格式异常");

} // namespace

const std::optional<PageEntity> &EditorReferenceLogic::favoritePage(const QString &targetType) const
{
    // Every type other than kBook reads the article slot. loadFavorites splits its writes the same
    // way, so the two must change together.
    return targetType == QLatin1String(kBook) ? m_bookFavoritePage : m_articleFavoritePage;
}

const QList<LearningFavoriteEntity> &EditorReferenceLogic::favorites(const QString &targetType) const
{
    return targetType == QLatin1String(kBook) ? m_bookFavorites : m_articleFavorites;
}

QCoro::Task<> EditorReferenceLogic::ensureFavoritesLoaded()
{
    // The local shared pointer keeps the controller alive while the coroutine waits, even if its
    // owner lets go. It needs the controller to be held by a shared_ptr.
    auto self = shared_from_this();
    if (!isLogin()) co_return;
    // A stored page counts as loaded even when its list is empty. A first load that failed stores
    // no page, so the next call tries again.
    if (favoritePage(m_favoriteTargetType) || m_favoriteLoadingTypes.contains(m_favoriteTargetType)) co_return;
    QCoro::Task<> loading = loadFavorites(1, m_favoriteTargetType);
    co_await std::move(loading);
}

QCoro::Task<> EditorReferenceLogic::loadFavorites(int page, QString targetType)
{
    auto self = shared_from_this();
    // Without a login both types are emptied, not just the requested one, and no request goes out.
    if (!isLogin()) {
        m_articleFavoritePage.reset();
        m_bookFavoritePage.reset();
        m_articleFavorites = {};
        m_bookFavorites = {};
        notify();
        co_return;
    }
    const qint64 account = m_paneAccountGeneration;
    // Numbers are kept per type, so loading books does not make a running article load stale. With
    // two article loads numbered 1 and 2, reply 1 finds 2 stored and is dropped, whichever arrives
    // first.
    const qint64 number = m_favoriteGenerations.value(targetType, 0) + 1;
    m_favoriteGenerations.insert(targetType, number);
    m_favoriteLoadingTypes.insert(targetType);
    // Taken before the wait, so that the check afterwards compares against the state in which the
    // request was made.
    const AccountRequestGuard::Check check = m_requests.start();
    notify();
    QCoro::Task<ResponseEntity> sending =
        referenceRequest(API::getLearningFavoriteList(), learning_requests::favoritesBody(targetType, page));
    const ResponseEntity reply = co_await std::move(sending);
    // A stale reply leaves before the loading mark is touched, because the mark may by now belong
    // to a newer load of the same type.
    if (m_closed || !check() || account != m_paneAccountGeneration || m_favoriteGenerations.value(targetType) != number)
        co_return;
    m_favoriteLoadingTypes.remove(targetType);
    if (reply.isSuccess()) {
        try {
            // The whole page is read before either member is assigned, so the envelope and its
            // records change together or not at all.
            auto [envelope, items] = readPage<LearningFavoriteEntity>(reply.data);
            if (targetType == QLatin1String(kBook)) {
                m_bookFavoritePage = std::move(envelope);
                m_bookFavorites = std::move(items);
            } else {
                m_articleFavoritePage = std::move(envelope);
                m_articleFavorites = std::move(items);
            }
        } catch (const std::exception &error) {
            // A reply the pane cannot page on keeps what was shown and says so.
            LogUtil::w(QStringLiteral("参考面板收藏列表格式异常：") + QString::fromUtf8(error.what()));
            toast(kMalformedReply);
        }
    } else {
        toast(reply.message);
    }
    notify();
}

QCoro::Task<> EditorReferenceLogic::switchFavoriteTargetType(QString targetType)
{
    auto self = shared_from_this();
    if (targetType == m_favoriteTargetType) co_return;
    m_favoriteTargetType = targetType;
    // Shows the other type's stored list at once. The call below sends a request only when that
    // type has no page yet and none is on its way.
    notify();
    QCoro::Task<> loading = ensureFavoritesLoaded();
    co_await std::move(loading);
}

void EditorReferenceLogic::pushLearningView(EditorReferenceLearningView view)
{
    // Opening the view that is already shown adds no entry, so going back never lands on the same
    // view twice in a row. From favorites, a book and then an article leave the stack as
    // favorites, bookArticles.
    if (view != m_learningView) m_learningBackStack.append(m_learningView);
    m_learningView = view;
}

QCoro::Task<> EditorReferenceLogic::openFavoriteBook(LearningFavoriteEntity favorite)
{
    auto self = shared_from_this();
    if (!favorite.targetId) {
        toast(QStringLiteral("书籍信息异常"));
        co_return;
    }
    pushLearningView(EditorReferenceLearningView::bookArticles);
    // The previous book's summary and articles are cleared together with the change of id, before
    // the notification, so the new view cannot show them under the new book.
    m_learningBookId = favorite.targetId;
    m_learningBook.reset();
    m_learningBookArticles = {};
    m_learningBookArticlePage.reset();
    notify();
    // QCoro tasks start running when they are created, so both requests are under way before the
    // first await. The awaits just wait for the two to finish.
    QCoro::Task<> book = loadBook();
    QCoro::Task<> articles = loadBookArticles(1);
    co_await std::move(book);
    co_await std::move(articles);
}

QCoro::Task<> EditorReferenceLogic::loadBook()
{
    auto self = shared_from_this();
    if (!m_learningBookId) co_return;
    const qint64 account = m_paneAccountGeneration;
    // Copied because the member may be reset or point to another book by the time the reply
    // arrives.
    const qint64 bookId = *m_learningBookId;
    const qint64 generation = ++m_learningBookGeneration;
    const AccountRequestGuard::Check check = m_requests.start();
    m_loadingLearningBook = true;
    notify();
    QCoro::Task<ResponseEntity> sending = referenceRequest(API::getLearningBook(bookId), nullptr);
    const ResponseEntity reply = co_await std::move(sending);
    // The generation catches a newer load of the book. The id comparison catches a return to the
    // favourites, which resets the id without raising the generation.
    if (m_closed || !check() || account != m_paneAccountGeneration || generation != m_learningBookGeneration ||
        m_learningBookId != bookId)
        co_return;
    m_loadingLearningBook = false;
    // Either failure keeps the summary already held, so a failed reload does not blank a book that
    // is on screen.
    if (!reply.isSuccess()) toast(reply.message);
    else if (!reply.data.is_object()) toast(kMalformedReply);
    else m_learningBook = LearningBookSummaryEntity::fromJson(reply.data);
    notify();
}

QCoro::Task<> EditorReferenceLogic::loadBookArticles(int page)
{
    auto self = shared_from_this();
    if (!m_learningBookId) co_return;
    const qint64 account = m_paneAccountGeneration;
    const qint64 bookId = *m_learningBookId;
    // Counted apart from the book summary's generation, so turning a page does not drop a summary
    // that is still loading.
    const qint64 generation = ++m_bookArticlesGeneration;
    const AccountRequestGuard::Check check = m_requests.start();
    m_loadingBookArticles = true;
    notify();
    QCoro::Task<ResponseEntity> sending = referenceRequest(
        API::getLearningBookArticles(bookId), learning_requests::bookArticlesBody(page));
    const ResponseEntity reply = co_await std::move(sending);
    if (m_closed || !check() || account != m_paneAccountGeneration || generation != m_bookArticlesGeneration ||
        m_learningBookId != bookId)
        co_return;
    m_loadingBookArticles = false;
    if (reply.isSuccess()) {
        try {
            auto [envelope, items] = readPage<LearningArticleSummaryEntity>(reply.data);
            m_learningBookArticlePage = std::move(envelope);
            // The new page replaces the list instead of extending it: after page 2 arrives, the
            // items of page 1 are gone.
            m_learningBookArticles = std::move(items);
        } catch (const std::exception &error) {
            LogUtil::w(QStringLiteral("参考面板书籍文章格式异常：") + QString::fromUtf8(error.what()));
            toast(kMalformedReply);
        }
    } else {
        toast(reply.message);
    }
    notify();
}

QCoro::Task<> EditorReferenceLogic::openFavoriteArticle(LearningFavoriteEntity favorite)
{
    auto self = shared_from_this();
    // The id is optional in the record, and the request cannot be built without it, so such a
    // favourite ends in a message and the view stays.
    if (!favorite.targetId) {
        toast(QStringLiteral("文章信息异常"));
        co_return;
    }
    LearningArticleSummaryEntity article;
    article.id = favorite.targetId;
    article.title = favorite.title;
    article.summary = favorite.summary;
    article.sectionId = favorite.sectionId;
    article.sectionName = favorite.sectionName;
    article.channelId = favorite.channelId;
    article.channelName = favorite.channelName;
    article.favorited = true;
    article.publishedAt = favorite.createdAt;
    QCoro::Task<> opening = openArticleInPane(std::move(article));
    co_await std::move(opening);
}

QCoro::Task<> EditorReferenceLogic::openBookArticle(LearningArticleSummaryEntity article)
{
    auto self = shared_from_this();
    if (!article.id) {
        toast(QStringLiteral("文章信息异常"));
        co_return;
    }
    QCoro::Task<> opening = openArticleInPane(std::move(article));
    co_await std::move(opening);
}

QCoro::Task<> EditorReferenceLogic::openArticleInPane(LearningArticleSummaryEntity article)
{
    auto self = shared_from_this();
    if (!article.id) co_return;
    const qint64 account = m_paneAccountGeneration;
    const AccountRequestGuard::Check check = m_requests.start();
    QCoro::Task<ResponseEntity> sending = referenceRequest(API::getLearningArticle(*article.id), nullptr);
    const ResponseEntity reply = co_await std::move(sending);
    if (m_closed || !check() || account != m_paneAccountGeneration) co_return;
    if (!reply.isSuccess()) {
        toast(reply.message);
        co_return;
    }
    if (!reply.data.is_object()) {
        toast(kMalformedReply);
        co_return;
    }
    // The view changes after a good reply, unlike openFavoriteBook, which switches first. A failed
    // request therefore leaves the reader where they were, and the back entry is the view shown
    // when the reply arrives.
    pushLearningView(EditorReferenceLearningView::articleDetail);
    m_currentArticle = LearningArticleDetailEntity::fromJson(reply.data);
    notify();
}

QCoro::Task<> EditorReferenceLogic::refreshArticle()
{
    auto self = shared_from_this();
    if (!m_currentArticle || !m_currentArticle->id) co_return;
    const qint64 articleId = *m_currentArticle->id;
    const qint64 account = m_paneAccountGeneration;
    const AccountRequestGuard::Check check = m_requests.start();
    QCoro::Task<ResponseEntity> sending = referenceRequest(API::getLearningArticle(articleId), nullptr);
    const ResponseEntity reply = co_await std::move(sending);
    // The article may have been closed or replaced by another during the wait. Comparing ids keeps
    // the old article's reply from overwriting the new one.
    if (m_closed || !check() || account != m_paneAccountGeneration || !m_currentArticle ||
        m_currentArticle->id != articleId)
        co_return;
    if (reply.isSuccess() && reply.data.is_object()) m_currentArticle = LearningArticleDetailEntity::fromJson(reply.data);
    else if (!reply.isSuccess()) toast(reply.message);
    notify();
}

void EditorReferenceLogic::backLearningView()
{
    if (m_learningBackStack.isEmpty()) return;
    // Remembered before the stack is popped, since the clean-up below depends on the view being
    // left as well as the one being entered.
    const EditorReferenceLearningView left = m_learningView;
    m_learningView = m_learningBackStack.takeLast();
    if (left == EditorReferenceLearningView::articleDetail) m_currentArticle.reset();
    // Going back from an article to its book keeps the book and its list, so nothing is reloaded.
    // Reaching the favourites drops them. The loading flags are cleared by hand because replies
    // still on their way fail the id check and return before clearing them.
    if (m_learningView == EditorReferenceLearningView::favorites) {
        m_loadingLearningBook = false;
        m_loadingBookArticles = false;
        m_learningBookId.reset();
        m_learningBook.reset();
        m_learningBookArticles = {};
        m_learningBookArticlePage.reset();
    }
    notify();
}

QCoro::Task<> EditorReferenceLogic::toggleCurrentBookFavorite()
{
    auto self = shared_from_this();
    if (!m_learningBookId) co_return;
    if (!isLogin()) {
        // The attempt ends with the dialog: the toggle is not repeated after a login.
        if (m_services.openLogin) m_services.openLogin();
        else SyncFeedbackActions::openLoginDialog();
        co_return;
    }
    const qint64 account = m_paneAccountGeneration;
    const qint64 bookId = *m_learningBookId;
    const AccountRequestGuard::Check check = m_requests.start();
    QCoro::Task<ResponseEntity> sending =
        referenceRequest(API::toggleLearningFavorite(),
                         learning_requests::toggleFavoriteBody(QString::fromLatin1(kBook), bookId));
    const ResponseEntity reply = co_await std::move(sending);
    if (m_closed || !check() || account != m_paneAccountGeneration || m_learningBookId != bookId) co_return;
    if (reply.isSuccess()) {
        // The reply's data is the new state as a JSON boolean. The type is tested first because
        // get<bool>() throws on other types; those count as not favourited.
        const bool favorited = reply.data.is_boolean() && reply.data.get<bool>();
        // The summary may not have arrived yet: the flag waits for it, the list still reloads.
        if (m_learningBook) m_learningBook->favorited = favorited;
        toast(favorited ? QStringLiteral("已收藏") : QStringLiteral("已取消收藏"));
        notify();
        // Reloads the page the reader was on, so someone on page 3 of the books stays there. Page
        // 1 is used when no book page has been loaded.
        const int page = m_bookFavoritePage ? m_bookFavoritePage->currentPage : 1;
        QCoro::Task<> reloading = loadFavorites(page, QString::fromLatin1(kBook));
        co_await std::move(reloading);
        co_return;
    }
    toast(reply.message);
    notify();
}

void EditorReferenceLogic::resetLearningToFavorites()
{
    m_learningBackStack.clear();
    // The favourites already loaded and their pages are kept; what goes is the navigation, the
    // open book and article, and the loading marks. A favourites reply that still arrives can be
    // applied, as removing an absent mark does nothing.
    m_favoriteLoadingTypes.clear();
    m_loadingLearningBook = false;
    m_loadingBookArticles = false;
    m_learningView = EditorReferenceLearningView::favorites;
    m_currentArticle.reset();
    m_learningBookId.reset();
    m_learningBook.reset();
    m_learningBookArticlePage.reset();
    m_learningBookArticles = {};
    notify();
}
