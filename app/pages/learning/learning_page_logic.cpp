/*
 * Holds the state of the learning tab and loads it: the home record, the chosen section with its
 * channel filter, and the section's books and paged articles. Loads are coroutines that store
 * their result in members and emit changed(), on which the page draws itself again. Two guards
 * decide whether a reply may still be stored: an account check taken before the request goes out,
 * and a generation counter that section and article loads share, so a newer one supersedes an
 * older one. Tab switches start the first home load, and account events arrive through a binding
 * made in create(). After dispose() no new load starts.
 */
#include "pages/learning/learning_page_logic.h"

#include "core/async.h"
#include "core/clock.h"
#include "event/event_bus.h"
#include "pages/learning/kit/learning_request_util.h"
#include "pages/learning/kit/learning_requests.h"
#include "widget/app_jump_util.h"
#include "widget/hud_util.h"

#include <QSet>
#include <QWidget>

#include <exception>

namespace {

void learningPageToast(const QString &text)
{
    core::spawnDetached(HUDUtil::showToast(text), QStringLiteral("LearningPage.toast"));
}

// Folds an absent code into an empty one, so requests and comparisons deal with a single "no code"
// value.
QString codeOf(const LearningSectionEntity &section)
{
    return section.sectionCode.value_or(QString());
}

} // namespace

// The loads call shared_from_this(), so the object has to be owned by a shared_ptr. The callbacks
// hold only a weak_ptr: they neither keep the logic alive nor touch it once it is gone.
std::shared_ptr<LearningPageLogic> LearningPageLogic::create(QWidget *host)
{
    std::shared_ptr<LearningPageLogic> logic(new LearningPageLogic);
    logic->m_host = host;
    std::weak_ptr<LearningPageLogic> weak = logic;
    logic->m_binding = new AccountRefreshBinding(host, {.onAccountInvalidated =
                                                            [weak] {
                                                                if (auto self = weak.lock()) self->onAccountInvalidated();
                                                            },
                                                        .onAccountRefresh =
                                                            [weak] {
                                                                if (auto self = weak.lock()) self->startRefresh();
                                                            },
                                                        .onRebuild =
                                                            [weak] {
                                                                if (auto self = weak.lock()) emit self->changed();
                                                            }});
    logic->m_tabSwitch = std::make_unique<EventSubscription>(
        eventBus.on<MainPageTabSwitchEvent>([weak](const MainPageTabSwitchEvent &event) {
            // The event is published for whichever tab is chosen; other tabs must not trigger the
            // load.
            if (event.index != kLearningTabIndex) return;
            if (auto self = weak.lock()) self->ensureHomeLoaded();
        }));
    return logic;
}

LearningPageLogic::~LearningPageLogic() = default;

// May be called repeatedly; only the first call acts. Raising the generation makes section replies
// still under way fail isCurrentSectionRequest().
void LearningPageLogic::dispose()
{
    if (m_disposed) return;
    m_disposed = true;
    ++m_requestGeneration;
    m_tabSwitch.reset();
    if (m_binding) m_binding->guard().invalidate();
}

bool LearningPageLogic::isMounted() const
{
    return !m_disposed && m_host;
}

AccountRequestGuard::Check LearningPageLogic::accountRequest(const QString &key)
{
    // Hands back a check that is false from the start, so callers can call the result without
    // testing it for null, and their coroutine ends before sending anything.
    if (!m_binding || m_disposed) return [] { return false; };
    return m_binding->accountRequest(key);
}

bool LearningPageLogic::accountRefreshPending() const
{
    return m_binding && m_binding->accountRefreshPending();
}

bool LearningPageLogic::sectionHasContent() const
{
    // A loaded page counts even when it lists no articles, which tells "loaded and empty" apart
    // from "not loaded yet".
    return m_articlePage.has_value() || !m_sectionBooks.isEmpty() || !m_sectionArticles.isEmpty();
}

void LearningPageLogic::ensureHomeLoaded()
{
    if (accountRefreshPending() || m_homeRequested || m_homeRequestInFlight) return;
    // Set before the frame is scheduled, so a second tab switch in the same frame queues no second
    // load. It stays set after a failed load; onAccountInvalidated() clears it.
    m_homeRequested = true;
    std::weak_ptr<LearningPageLogic> weak = weak_from_this();
    core::Scheduler::instance().nextFrame([weak] {
        auto self = weak.lock();
        // The state may have changed by the next frame, for example through a refresh that already
        // started the home load, so the conditions are tested again.
        if (!self || !self->isMounted() || self->accountRefreshPending() || self->m_homeRequestInFlight) return;
        core::spawnDetached(self->loadHome(), QStringLiteral("LearningPage.loadHome"));
    });
}

// Loads the home record, one request at a time. The account check is taken before the request and
// asked again after it, so a reply for a former account changes nothing.
QCoro::Task<> LearningPageLogic::loadHome()
{
    // Keeps the object alive while the coroutine is suspended, even if the page lets go of it.
    auto self = shared_from_this();
    if (m_homeRequestInFlight) co_return;
    const AccountRequestGuard::Check check = accountRequest(QStringLiteral("_loadHome"));
    if (!check()) co_return;
    m_homeRequested = true;
    m_homeRequestInFlight = true;
    if (isMounted()) {
        m_homeLoading = true;
        emit changed();
    }
    QCoro::Task<ResponseEntity> sending = sendLearningRequest(API::getLearningHome(), nullptr);
    const ResponseEntity reply = co_await std::move(sending);
    std::exception_ptr unreadable;
    if (isMounted() && check()) {
        // A success must carry the home record: without one (no data, null, not an object,
        // an empty object) it is a malformed reply, not an empty home.
        std::optional<QString> failure;
        if (!reply.isSuccess()) {
            failure = reply.message.trimmed().isEmpty() ? QString::fromUtf8(kHomeLoadFailed) : reply.message;
        } else if (!reply.hasData() || !reply.data.is_object()) {
            failure = QString::fromUtf8(kMalformedReply);
        } else {
            try {
                // fromJson() runs before applyHome() is entered, so a throw leaves m_home
                // untouched.
                applyHome(LearningHomeEntity::fromJson(reply.data));
                m_homeError.reset();
            } catch (...) {
                // The old home stays; the error goes on to the uncaught-error path.
                unreadable = std::current_exception();
                failure = QString::fromUtf8(kMalformedReply);
            }
        }
        // A home on screen stays with the failure as a toast; without one the page says
        // the load failed and offers a reload, never an empty home.
        if (failure && m_home) learningPageToast(*failure);
        else if (failure) m_homeError = failure;
    }
    // When the check fails the flag is left alone: onAccountInvalidated() resets it, and by now it
    // may belong to a newer load.
    if (check()) m_homeRequestInFlight = false;
    if (isMounted() && check()) {
        m_homeLoading = false;
        emit changed();
    }
    // Rethrown last, so that the loading flags are already cleared and the page has been told.
    if (unreadable) std::rethrow_exception(unreadable);
}

// Reloads the home first and then the open section, one after the other. If a home load is already
// under way, loadHome() returns at once and only the section is requested here.
QCoro::Task<> LearningPageLogic::refresh()
{
    auto self = shared_from_this();
    const AccountRequestGuard::Check check = accountRequest(QStringLiteral("refresh"));
    if (!check()) co_return;
    QCoro::Task<> home = loadHome();
    co_await std::move(home);
    // The selection is read after the wait, so a section picked or closed meanwhile is respected.
    if (!isMounted() || !check() || !m_selectedSection) co_return;
    QCoro::Task<> section = loadSection(*m_selectedSection);
    co_await std::move(section);
}

void LearningPageLogic::startRefresh()
{
    core::spawnDetached(refresh(), QStringLiteral("LearningPage.refresh"));
}

void LearningPageLogic::startLoadArticles(int page)
{
    core::spawnDetached(loadArticles(page), QStringLiteral("LearningPage.loadArticles"));
}

// Opens a section, or goes back to no section when given nullopt. Old contents are dropped before
// changed() is emitted, so the new section never appears with the lists of the previous one.
void LearningPageLogic::selectSection(std::optional<LearningSectionEntity> section)
{
    // Outdates replies under way even when no new load follows. With the counter at 4, closing a
    // section makes it 5, and a reply sent under 4 is dropped.
    ++m_requestGeneration;
    m_selectedSection = section;
    m_selectedChannelId.reset();
    m_sectionBooks = {};
    m_sectionArticles = {};
    m_articlePage.reset();
    m_sectionLoading = section.has_value();
    m_loadedSectionCode.reset();
    m_loadedChannelId.reset();
    emit changed();
    if (section) core::spawnDetached(loadSection(*section), QStringLiteral("LearningPage.loadSection"));
}

// Switches the filter but keeps the current lists until the new ones arrive. Passing true to
// loadSection() lets the filter fall back if the load fails.
void LearningPageLogic::changeChannel(std::optional<qint64> channelId)
{
    if (channelId == m_selectedChannelId) return;
    m_selectedChannelId = channelId;
    m_sectionLoading = true;
    emit changed();
    if (m_selectedSection)
        core::spawnDetached(loadSection(*m_selectedSection, true), QStringLiteral("LearningPage.changeChannel"));
}

bool LearningPageLogic::isCurrentSectionRequest(std::optional<qint64> channelId, int generation,
                                                const QString &sectionCode) const
{
    // An absent code counts as the empty code it was sent as.
    return isMounted() && m_requestGeneration == generation && m_selectedSection
           && codeOf(*m_selectedSection) == sectionCode && m_selectedChannelId == channelId;
}

// Loads books and the first article page for the section and the channel selected at the start.
// The section is taken by value because m_selectedSection can change while the coroutine waits.
QCoro::Task<> LearningPageLogic::loadSection(LearningSectionEntity section, bool restoreChannelOnFailure)
{
    auto self = shared_from_this();
    const AccountRequestGuard::Check check = accountRequest(QStringLiteral("_loadSection"));
    if (!check()) co_return;
    const int generation = ++m_requestGeneration;
    const QString code = codeOf(section);
    const std::optional<qint64> channel = m_selectedChannelId;
    if (code.isEmpty()) {
        // A section without a code names nothing to ask for: it shows as empty.
        if (isCurrentSectionRequest(channel, generation, code)) {
            m_sectionLoading = false;
            emit changed();
        }
        co_return;
    }
    if (isMounted()) {
        m_sectionLoading = true;
        emit changed();
    }
    // Both requests go out together and count as one load.
    QCoro::Task<ResponseEntity> booksSending = sendLearningRequest(API::getLearningSectionBookPreview(code), nullptr,
                                                                   learning_requests::bookPreviewQuery(channel));
    QCoro::Task<ResponseEntity> articlesSending =
        sendLearningRequest(API::getLearningArticleList(), learning_requests::articleListBody(code, 1, channel));
    const ResponseEntity bookReply = co_await std::move(booksSending);
    const ResponseEntity articleReply = co_await std::move(articlesSending);
    // An outdated load leaves without touching m_sectionLoading, which now belongs to whatever
    // replaced it.
    if (!check() || !isCurrentSectionRequest(channel, generation, code)) co_return;
    const auto books = parseSectionBooks(bookReply);
    const auto articles = parseSectionArticles(articleReply);
    QStringList failures;
    if (!books) failures << sectionLoadError(bookReply, QStringLiteral("书籍加载失败"));
    if (!articles) failures << sectionLoadError(articleReply, QStringLiteral("文章加载失败"));
    // When both requests fail with the same message, one toast is enough.
    failures.removeDuplicates();
    for (const QString &text : failures) learningPageToast(text);
    // Both lists are replaced together or not at all, so books and articles on screen belong to
    // the same channel.
    if (books && articles) {
        m_sectionBooks = *books;
        m_sectionArticles = articles->first;
        m_articlePage = articles->second;
        m_loadedSectionCode = code;
        m_loadedChannelId = channel;
    } else if (restoreChannelOnFailure && m_loadedSectionCode == code) {
        m_selectedChannelId = m_loadedChannelId;
    }
    m_sectionLoading = false;
    emit changed();
}

// Fetches another article page and leaves the books alone. On failure the previous page and its
// pager data stay, and a toast gives the reason.
QCoro::Task<> LearningPageLogic::loadArticles(int page)
{
    auto self = shared_from_this();
    const AccountRequestGuard::Check check = accountRequest(QStringLiteral("_loadArticles"));
    if (!check() || !m_selectedSection) co_return;
    const int generation = ++m_requestGeneration;
    const QString code = codeOf(*m_selectedSection);
    const std::optional<qint64> channel = m_selectedChannelId;
    if (code.isEmpty()) {
        m_sectionLoading = false;
        emit changed();
        co_return;
    }
    m_sectionLoading = true;
    emit changed();
    QCoro::Task<ResponseEntity> sending =
        sendLearningRequest(API::getLearningArticleList(), learning_requests::articleListBody(code, page, channel));
    const ResponseEntity reply = co_await std::move(sending);
    if (!check() || !isCurrentSectionRequest(channel, generation, code)) co_return;
    const auto articles = parseSectionArticles(reply);
    if (articles) {
        m_sectionArticles = articles->first;
        m_articlePage = articles->second;
    }
    m_sectionLoading = false;
    emit changed();
    if (!articles) learningPageToast(sectionLoadError(reply, QStringLiteral("文章加载失败")));
}

// An empty array gives an empty list, which is a success; nullopt means failure. One element that
// is not an object rejects the whole reply rather than showing a shortened list.
std::optional<QList<LearningBookSummaryEntity>> LearningPageLogic::parseSectionBooks(const ResponseEntity &reply)
{
    if (!reply.isSuccess() || !reply.data.is_array()) return std::nullopt;
    try {
        QList<LearningBookSummaryEntity> books;
        for (const auto &element : reply.data) {
            if (!element.is_object()) return std::nullopt;
            books.append(LearningBookSummaryEntity::fromJson(element));
        }
        return books;
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

// Returns the parsed rows along with the page record they came from, under the same all-or-nothing
// rule as the books.
std::optional<std::pair<QList<LearningArticleSummaryEntity>, PageEntity>>
LearningPageLogic::parseSectionArticles(const ResponseEntity &reply)
{
    if (!reply.isSuccess() || !reply.data.is_object()) return std::nullopt;
    try {
        PageEntity page = PageEntity::fromJson(reply.data);
        QList<LearningArticleSummaryEntity> articles;
        for (const auto &element : page.list) {
            if (!element.is_object()) return std::nullopt;
            articles.append(LearningArticleSummaryEntity::fromJson(element));
        }
        return std::make_pair(articles, page);
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

QString LearningPageLogic::sectionLoadError(const ResponseEntity &reply, const QString &fallback)
{
    // The server's message is used only for a reply that reports failure. A successful reply that
    // could not be parsed gets the fallback, since its message would not describe the problem.
    if (!reply.isSuccess() && !reply.message.trimmed().isEmpty()) return reply.message;
    return fallback;
}

void LearningPageLogic::applyHome(LearningHomeEntity home)
{
    m_home = std::move(home);
    m_homeLoading = false;
    emit changed();
}

void LearningPageLogic::applySectionContent(QList<LearningBookSummaryEntity> books, QList<LearningArticleSummaryEntity> articles,
                                            PageEntity page)
{
    m_sectionBooks = std::move(books);
    m_sectionArticles = std::move(articles);
    m_articlePage = std::move(page);
    m_sectionLoading = false;
    emit changed();
}

// Drops what was loaded for the account but keeps the selected section and channel, so a following
// refresh() can load that section again. Clearing the in-flight flag lets a new home load start
// while the old one is still waiting.
void LearningPageLogic::onAccountInvalidated()
{
    ++m_requestGeneration;
    m_home.reset();
    m_homeError.reset();
    m_sectionBooks.clear();
    m_sectionArticles.clear();
    m_articlePage.reset();
    m_homeRequested = false;
    m_homeRequestInFlight = false;
    m_homeLoading = false;
    m_sectionLoading = false;
}
