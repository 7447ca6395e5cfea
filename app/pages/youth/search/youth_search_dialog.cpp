/*
 * Runs a paged keyword search and shows one of three bodies under a search bar: a status message,
 * the recent keywords or the grouped result cards. User actions and events change the state of
 * YouthSearchContent, call rebuild() to redraw from it, and start a coroutine in YouthSearchRuns,
 * which writes its outcome back and calls rebuild() again. A shared generation counter ties each
 * search, page load or refresh to the state it was started for, so a late reply is dropped. Two
 * stale flags tell rebuild() whether the result list or the recent list must be built anew, so
 * code that changes that data sets the flag before rebuilding.
 */
#include "pages/youth/search/youth_search_dialog.h"

#include "core/async.h"
#include "event/app_events.h"
#include "pages/learning/learning_style.h"
#include "pages/youth/data/youth_home_repository.h"
#include "pages/youth/kit/youth_cards.h"
#include "pages/youth/kit/youth_controls.h"
#include "pages/youth/kit/youth_dialog_frame.h"
#include "pages/youth/kit/youth_layout.h"
#include "pages/youth/kit/youth_tags.h"
#include "pages/youth/region/youth_home_session.h"
#include "pages/youth/search/youth_search_merge.h"
#include "utils/log_util.h"
#include "utils/theme_util.h"
#include "widget/centered_single_line_text_field.h"
#include "widget/hud_util.h"
#include "widget/plain_text_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

// The recent keywords in rows that wrap, 8 apart both ways.
class YouthSearchWrap : public QWidget {
public:
    using QWidget::QWidget;
    // The explicit show() is needed because Qt does not show a child that is added to an already
    // visible parent. updateGeometry() then makes the parent layout ask for the height again.
    void add(QWidget *child)
    {
        child->setParent(this);
        m_children.append(child);
        child->show();
        updateGeometry();
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return place(width, false); }
    // Measures for at least 200 pixels, so a widget that has no real width yet does not report the
    // height of a very narrow column. At width 0 the rows are computed for 200, at width 500 for
    // 500.
    QSize sizeHint() const override { return {width(), place(std::max(width(), 200), false)}; }

protected:
    // Height queries pass false for `apply`; this is the one call that passes true.
    void resizeEvent(QResizeEvent *) override { place(width(), true); }

private:
    // Measuring and placing share this one call, so the height reported to the layout and the rows
    // laid out follow the same spacing and size hints.
    int place(int width, bool apply) const
    {
        return youthPlaceInRows(m_children, width, 8, 8, [](const QWidget *child) { return child->sizeHint(); }, apply);
    }

    QList<QWidget *> m_children;
};

} // namespace

// ---- Requests -------------------------------------------------------------------------------

struct YouthSearchRuns {
    // To be asked after every co_await, before `self` is touched. The null test comes first
    // because the other two read through the pointer. Example: search A starts as generation 1,
    // search B raises the counter to 2, and A's reply, still carrying 1, is discarded.
    static bool stale(const QPointer<YouthSearchContent> &self, int generation)
    {
        return !self || self->m_closing || self->m_generation != generation;
    }

    // The arguments are taken by value because the coroutine outlives the call that started it.
    // The generation is the one search() has just raised, and startOver() has already emptied the
    // old result.
    static QCoro::Task<> search(QPointer<YouthSearchContent> self, int generation, QString keyword)
    {
        std::optional<YouthSearchResultEntity> reply;
        std::exception_ptr failure;
        try {
            QCoro::Task<YouthSearchResultEntity> fetching =
                YouthHomeRepository::instance().search(keyword, 1, YouthHomeSession::instance().regionCode());
            reply = co_await std::move(fetching);
        } catch (...) {
            // The failure is only stored here, so the one stale check below covers success and
            // failure alike and an outdated error is never shown.
            failure = std::current_exception();
        }
        if (stale(self, generation)) co_return;
        if (reply) {
            // A settings store that cannot be written must not hide a good result: the
            // result shows, the recent list stays as it was.
            const QStringList recent = youth_recent_searches::withKeyword(self->m_recent, keyword);
            // m_recent changes only once the write has succeeded, which keeps the list in memory
            // equal to the stored one.
            bool written = false;
            try {
                QCoro::Task<> writing = youth_recent_searches::write(recent);
                co_await std::move(writing);
                written = true;
            } catch (const std::exception &e) {
                LogUtil::w(QStringLiteral("YouthSearch: the recent searches were not saved: ") + QString::fromUtf8(e.what()));
            } catch (...) {
                LogUtil::w(QStringLiteral("YouthSearch: the recent searches were not saved"));
            }
            // Saving the keyword suspended a second time, so the widget may have gone or a newer
            // search may have begun since the first check.
            if (stale(self, generation)) co_return;
            if (written) {
                self->m_recent = recent;
                self->m_recentStale = true;
            }
            self->m_result = std::move(reply);
            // Without this flag rebuildResult() would keep the cards it built last.
            self->m_resultStale = true;
        } else {
            // startOver() has dropped the previous result, so rebuild() shows this message with
            // its retry action.
            self->m_error = YouthApiException::describe(failure);
        }
        // Reached only by a run that is still current. An outdated one leaves the flag alone,
        // since it now belongs to the newer run.
        self->m_searching = false;
        self->rebuild();
        // rebuildResult() keeps the scroll position, so a new search has to go back to the top
        // itself.
        if (self->m_scroll) self->m_scroll->verticalScrollBar()->setValue(0);
    }

    // Runs under the generation current when it started, without raising it: a later search,
    // refresh or clear makes it outdated. On failure the result and its page number stay as they
    // are, so the next attempt asks for the same page.
    static QCoro::Task<> loadMore(QPointer<YouthSearchContent> self, int generation, QString keyword, int page,
                                  int pageSize)
    {
        std::optional<YouthSearchResultEntity> reply;
        std::exception_ptr failure;
        try {
            QCoro::Task<YouthSearchResultEntity> fetching =
                YouthHomeRepository::instance().search(keyword, page, YouthHomeSession::instance().regionCode(), pageSize);
            reply = co_await std::move(fetching);
        } catch (...) {
            failure = std::current_exception();
        }
        if (stale(self, generation)) co_return;
        if (reply && self->m_result) {
            self->m_result = mergeYouthSearchResults(*self->m_result, *reply);
            self->m_resultStale = true;
        } else if (!reply) {
            youthToast(YouthApiException::describe(failure));
        }
        self->m_loadingMore = false;
        self->rebuild();
    }

    // Fetches page 1 up to the last loaded page again and swaps the whole list in at the end. With
    // three pages loaded it sends up to three requests, but only one if the first reply says there
    // is no more.
    static QCoro::Task<> refresh(QPointer<YouthSearchContent> self, int generation, QString keyword, int loadedPages,
                                 int pageSize)
    {
        std::optional<YouthSearchResultEntity> accumulated;
        std::exception_ptr failure;
        try {
            // Read once, so all pages of one refresh are asked for the same region even if the
            // session's region changes between requests.
            const QString region = YouthHomeSession::instance().regionCode();
            QCoro::Task<YouthSearchResultEntity> first =
                YouthHomeRepository::instance().search(keyword, 1, region, pageSize);
            accumulated = co_await std::move(first);
            for (int page = 2; page <= std::max(1, loadedPages) && accumulated->hasMore; ++page) {
                // Stops an outdated refresh before it spends another request.
                if (stale(self, generation)) co_return;
                QCoro::Task<YouthSearchResultEntity> next =
                    YouthHomeRepository::instance().search(keyword, page, region, pageSize);
                const YouthSearchResultEntity more = co_await std::move(next);
                accumulated = mergeYouthSearchResults(std::move(*accumulated), more);
            }
        } catch (...) {
            // A failure on a later page also discards the pages already collected. The old list
            // then stays on screen in full instead of being replaced by a shorter one.
            accumulated.reset();
            failure = std::current_exception();
        }
        if (stale(self, generation)) co_return;
        if (accumulated) {
            self->m_result = std::move(accumulated);
            self->m_resultStale = true;
        } else {
            youthToast(YouthApiException::describe(failure));
        }
        self->m_searching = false;
        self->rebuild();
    }

    // Takes no generation, because the history does not depend on which search is current; only
    // the widget's end matters. The list in memory is emptied after the store was cleared, so a
    // failure leaves the keywords on screen.
    static QCoro::Task<> clearHistory(QPointer<YouthSearchContent> self)
    {
        try {
            QCoro::Task<> removing = youth_recent_searches::clear();
            co_await std::move(removing);
        } catch (const std::exception &e) {
            LogUtil::w(QStringLiteral("YouthSearch: the recent searches were not removed: ") + QString::fromUtf8(e.what()));
            youthToast(QStringLiteral("清空失败，请稍后重试"));
            co_return;
        }
        if (!self || self->m_closing) co_return;
        self->m_recent.clear();
        self->m_recentStale = true;
        self->rebuild();
    }
};

// ---- Dialog ----------------------------------------------------------------------------------

DialogHandle YouthSearchDialog::show() const
{
    // The factory holds its own copies of the callbacks, so it does not depend on this struct
    // staying alive.
    return showYouthBodyDialog<YouthSearchContent>(
        youthDialogOptions(QString::fromLatin1(kTag), true), QStringLiteral("搜索青年之家"), kWidth, {520, 720, 96},
        [onOpenVenue = onOpenVenue, onOpenContent = onOpenContent] {
            return new YouthSearchContent(onOpenVenue, onOpenContent);
        });
}

// ---- Content ---------------------------------------------------------------------------------

YouthSearchContent::YouthSearchContent(std::function<void(qint64)> onOpenVenue,
                                       std::function<void(qint64, bool)> onOpenContent, QWidget *parent)
    : QWidget(parent), m_onOpenVenue(std::move(onOpenVenue)), m_onOpenContent(std::move(onOpenContent))
{
    // Must be read before the rebuild() at the end, which chooses between the prompt and the
    // recent keywords by whether this list is empty.
    m_recent = youth_recent_searches::read();
    auto *column = youthColumn(this);

    auto *bar = new YouthBand(this);
    bar->setFixedHeight(62);
    auto *row = youthRow(bar, {20, 0, 20, 1}, 10);
    QColor focused = ThemeUtil::titleColor();
    focused.setAlphaF(0.55);
    QPointer<YouthSearchContent> self(this);
    m_field = new CenteredSingleLineTextField({.hintText = QStringLiteral("搜索场所、运营单位、地址、服务、兑换券或活动"),
                                               .height = 38,
                                               .fontSize = 13,
                                               .horizontalPadding = 12,
                                               .borderRadius = 7,
                                               .backgroundColor = ThemeUtil::pageBgColor(),
                                               .border = BoxBorder{LearningStyle::borderColor(), 1},
                                               .focusedBorder = BoxBorder{focused, 1},
                                               .autofocus = true,
                                               .onChanged =
                                                   [self](const QString &) {
                                                       // Typing does not search. The rebuild only brings
                                                       // the clear action's visibility in line with the
                                                       // text, and the stale flags keep it cheap on each
                                                       // keystroke.
                                                       if (self) self->rebuild();
                                                   },
                                               .onSubmitted =
                                                   [self](const QString &text) {
                                                       if (self) self->search(text);
                                                   }},
                                              bar);
    row->addWidget(m_field, 1);
    m_searchButton = new YouthPrimaryButton(YouthPrimaryButton::Params{QStringLiteral("搜索")}, bar);
    row->addWidget(m_searchButton);
    m_clear = new YouthTextAction(YouthTextAction::Params{QStringLiteral("清空")}, bar);
    row->addWidget(m_clear);
    column->addWidget(bar);

    // The state view, the recent view and the scroll area take the same space below the bar;
    // rebuild() shows exactly one of them.
    m_state = new YouthStateView(YouthStateView::Params{}, this);
    column->addWidget(m_state, 1);

    m_recentView = new QWidget(this);
    column->addWidget(m_recentView, 1);

    m_scroll = youthScrollArea(this);
    column->addWidget(m_scroll, 1);

    // The handler uses a plain `this`, so the subscription is kept in a member and must not
    // outlive the widget.
    m_subscriptions.push_back(
        eventBus.on<YouthContentChangedEvent>([this](const YouthContentChangedEvent &) { refreshCurrentResult(); }));
    // Labels receive their colours when they are created, so both lists are marked for rebuilding.
    // Only the visible one is rebuilt now; the other keeps its flag until it is shown.
    connect(ThemeUtil::notifier(), &ThemeNotifier::themeChanged, this, [this] {
        m_resultStale = true;
        m_recentStale = true;
        rebuild();
    });
    rebuild();
}

// Makes stale() true for every run still pending, also during the part of destruction in which a
// QPointer may not be cleared yet.
YouthSearchContent::~YouthSearchContent()
{
    m_closing = true;
    ++m_generation;
}

// The checks come before the generation is raised, so a rejected call leaves a running request
// valid. Blank text only brings a toast and keeps the current result. Submitting the same keyword
// again while it is being searched does nothing.
void YouthSearchContent::search(const QString &text)
{
    if (m_closing) return;
    const QString keyword = text.trimmed();
    if (keyword.isEmpty()) {
        youthToast(QStringLiteral("请输入搜索内容"));
        return;
    }
    if (m_searching && keyword == m_keyword) return;
    const int generation = ++m_generation;
    m_field->lineEdit()->clearFocus();
    // Has to come before the coroutine starts: a QCoro task runs at once up to its first
    // suspension, and resetting the state afterwards could wipe what it had set.
    startOver(keyword, true);
    core::spawnDetached(YouthSearchRuns::search(this, generation, keyword), QStringLiteral("YouthSearch.search"));
}

// The caller raises the generation first, otherwise a pending run could still write into the state
// reset here.
void YouthSearchContent::startOver(const QString &keyword, bool searching)
{
    m_result.reset();
    m_resultStale = true;
    m_keyword = keyword;
    m_searching = searching;
    // A page load that has become outdated returns without clearing this flag, so it is cleared
    // here; left set, it would block loadMore() for the next result.
    m_loadingMore = false;
    m_error.reset();
    rebuild();
}

// Does nothing without a result, on the last page or while a page is already loading. After page 2
// it asks for page 3, with the page size of the shown result so that the pages line up.
void YouthSearchContent::loadMore()
{
    if (m_closing || !m_result || !m_result->hasMore || m_loadingMore) return;
    m_loadingMore = true;
    rebuild();
    core::spawnDetached(YouthSearchRuns::loadMore(this, m_generation, m_keyword, int(m_result->page) + 1,
                                                  int(m_result->pageSize)),
                        QStringLiteral("YouthSearch.loadMore"));
}

// Keeps the old result while fetching, so the list stays visible and only the search button shows
// the activity. It repeats m_keyword, not the field's text, which may have been edited since the
// search.
void YouthSearchContent::refreshCurrentResult()
{
    if (m_closing || !m_result || m_keyword.isEmpty()) return;
    const int generation = ++m_generation;
    const int loadedPages = int(m_result->page);
    m_searching = true;
    m_loadingMore = false;
    m_error.reset();
    rebuild();
    core::spawnDetached(YouthSearchRuns::refresh(this, generation, m_keyword, loadedPages, int(m_result->pageSize)),
                        QStringLiteral("YouthSearch.refresh"));
}

// Raising the generation first drops the reply of any running request. The recent keywords are
// untouched, so they appear again if there are some.
void YouthSearchContent::clear()
{
    if (m_closing) return;
    ++m_generation;
    m_field->lineEdit()->clear();
    startOver(QString(), false);
    m_field->lineEdit()->setFocus();
}

void YouthSearchContent::clearHistory()
{
    if (m_closing) return;
    core::spawnDetached(YouthSearchRuns::clearHistory(this), QStringLiteral("YouthSearch.clearHistory"));
}

QStringList YouthSearchContent::groupHeadings() const
{
    QStringList out;
    for (QLabel *label : m_headings) out.append(label->text());
    return out;
}

// Derives all views from the current state and can be called at any time after construction. A
// result takes precedence over searching and over an error, which is why a refresh does not blank
// the list.
void YouthSearchContent::rebuild()
{
    QPointer<YouthSearchContent> self(this);
    // During a search the button gets an empty handler. Enter in the field still reaches search(),
    // so a different keyword can replace the running one.
    m_searchButton->setParams(YouthPrimaryButton::Params{
        QStringLiteral("搜索"),
        m_searching ? std::function<void()>{} : std::function<void()>([self] {
            if (self) self->search(self->m_field->text());
        }),
        m_searching});
    // Stays available when the text was deleted by hand but a result is still shown.
    m_clear->setVisible(!m_field->text().isEmpty() || m_result.has_value());
    m_clear->setParams(YouthTextAction::Params{QStringLiteral("清空"), [self] {
                                                   if (self) self->clear();
                                               }});

    enum class Body { state, recent, result } body = Body::state;
    YouthStateView::Params state;
    if (m_searching && !m_result) {
        state.loading = true;
        state.message = QStringLiteral("正在搜索");
    } else if (m_error && !m_result) {
        state.message = *m_error;
        state.actionLabel = QStringLiteral("重新搜索");
        // Retries the keyword that failed, whatever the field holds by now.
        state.onAction = [self] {
            if (self) self->search(self->m_keyword);
        };
    } else if (!m_result) {
        body = m_recent.isEmpty() ? Body::state : Body::recent;
        state.message = QStringLiteral("输入关键词，查找场所、服务、兑换券或活动");
    } else if (m_result->isEmpty()) {
        state.message = QStringLiteral("没有找到相关场所或内容\n可以换个关键词试试");
    } else {
        body = Body::result;
    }
    m_state->setVisible(body == Body::state);
    if (body == Body::state) m_state->setParams(std::move(state));
    m_recentView->setVisible(body == Body::recent);
    // Only the visible body is brought up to date; a hidden one keeps its stale flag for later.
    if (body == Body::recent) rebuildRecent();
    m_scroll->setVisible(body == Body::result);
    if (body == Body::result) rebuildResult();
}

void YouthSearchContent::rebuildRecent()
{
    if (!m_recentStale) return;
    m_recentStale = false;
    // A widget accepts a new layout only after the old one is gone. Deleting a layout does not
    // delete the widgets in it, so they are removed separately. deleteLater() keeps them alive
    // until control is back in the event loop, in case one of their own handlers led here.
    delete m_recentView->layout();
    for (QWidget *child : m_recentView->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) child->deleteLater();
    m_recentKeywords.clear();
    QPointer<YouthSearchContent> self(this);
    auto *column = youthColumn(m_recentView, {20, 18, 20, 18}, 12);
    auto *head = new QHBoxLayout;
    head->addWidget(PlainTextLabel::create(QStringLiteral("最近搜索"), youth_paint::font(15, QFont::DemiBold),
                                           ThemeUtil::titleColor(), m_recentView));
    head->addStretch(1);
    m_clearHistory = new YouthTextAction(YouthTextAction::Params{QStringLiteral("清空记录"), [self] {
                                                                     if (self) self->clearHistory();
                                                                 }},
                                         m_recentView);
    head->addWidget(m_clearHistory);
    column->addLayout(head);
    auto *wrap = new YouthSearchWrap(m_recentView);
    for (const QString &keyword : m_recent) {
        // The keyword is captured by value, since m_recent may be replaced while this action still
        // exists.
        auto *action = new YouthTextAction(YouthTextAction::Params{keyword, [self, keyword] {
                                                                       if (!self) return;
                                                                       // Fills the field first so that it matches the
                                                                       // search; setting the text does not submit it, hence
                                                                       // the explicit call.
                                                                       self->m_field->lineEdit()->setText(keyword);
                                                                       self->search(keyword);
                                                                   }},
                                           wrap);
        wrap->add(action);
        m_recentKeywords.append(action);
    }
    column->addWidget(wrap);
    column->addStretch(1);
}

// The cards are rebuilt only when the result or theme changed, while the load-more action is
// updated on each call because its busy state changes without a new result.
void YouthSearchContent::rebuildResult()
{
    QPointer<YouthSearchContent> self(this);
    if (m_resultStale) {
        m_resultStale = false;
        // These point into the old list, which is deleted below. m_more in particular must become
        // null, as it is created again only if there are further pages.
        m_headings.clear();
        m_cards.clear();
        m_more = nullptr;
        auto *list = new QWidget;
        list->setAutoFillBackground(false);
        auto *column = youthColumn(list, {20, 18, 20, 22}, 8);
        // A reply without its totals (or with a total below what it lists) counts what is listed.
        const auto heading = [&](const QString &name, qint64 total, qsizetype listed) {
            if (!m_headings.isEmpty()) column->addSpacing(10);
            // A total of 12 with 10 listed shows 12; a total of 0 with 3 listed shows 3.
            const qint64 shown = std::max<qint64>(total, listed);
            QLabel *label = PlainTextLabel::create(name + QStringLiteral(" · ") + QString::number(shown),
                                                   youth_paint::font(14, QFont::DemiBold), ThemeUtil::titleColor(), list);
            column->addWidget(label);
            m_headings.append(label);
        };
        const YouthSearchResultEntity &result = *m_result;
        if (!result.venues.isEmpty()) {
            heading(QStringLiteral("场所"), result.venueTotal, result.venues.size());
            for (const YouthVenueSummaryEntity &venue : result.venues) {
                // Copied, so the handler does not refer to a result that may be replaced before
                // the card is.
                const qint64 id = venue.id;
                auto *card = new YouthVenueCard(YouthVenueCard::Params{venue, [self, id] {
                                                                           if (self && self->m_onOpenVenue)
                                                                               self->m_onOpenVenue(id);
                                                                       }},
                                                list);
                column->addWidget(card);
                m_cards.append(card);
            }
        }
        const auto group = [&](const QString &name, const QList<YouthContentSummaryEntity> &items, qint64 total) {
            if (items.isEmpty()) return;
            heading(name, total, items.size());
            for (const YouthContentSummaryEntity &content : items) {
                const qint64 id = content.id;
                auto *card = new YouthContentCard(YouthContentCard::Params{content,
                                                                           [self, id] {
                                                                               // The false is the callback's `fromVenue`: the
                                                                               // content was opened from the search itself.
                                                                               if (self && self->m_onOpenContent)
                                                                                   self->m_onOpenContent(id, false);
                                                                           },
                                                                           true},
                                                  list);
                column->addWidget(card);
                m_cards.append(card);
            }
        };
        group(QStringLiteral("服务项目"), result.services, result.serviceTotal);
        group(QStringLiteral("兑换券"), result.vouchers, result.voucherTotal);
        group(QStringLiteral("精彩活动"), result.activities, result.activityTotal);
        if (result.hasMore) {
            column->addSpacing(6);
            m_more = new YouthTextAction(YouthTextAction::Params{QStringLiteral("继续加载")}, list);
            column->addWidget(m_more, 0, Qt::AlignHCenter);
        }
        column->addStretch(1);
        // Replacing the widget loses the position, so it is saved and set again. The scroll bar
        // limits it to the new range: 1200 in a list that now ends at 800 becomes 800.
        const int scroll = m_scroll->verticalScrollBar()->value();
        // takeWidget() hands ownership back, so the old list must be deleted here; on the first
        // build it returns null, which delete accepts. setWidget() then takes ownership of the new
        // list.
        delete m_scroll->takeWidget();
        m_scroll->setWidget(list);
        m_scroll->verticalScrollBar()->setValue(scroll);
    }
    if (m_more) {
        // While a page is loading the action has no handler, and loadMore() refuses a second call
        // as well.
        m_more->setParams(YouthTextAction::Params{
            m_loadingMore ? QStringLiteral("正在加载") : QStringLiteral("继续加载"),
            m_loadingMore ? std::function<void()>{} : std::function<void()>([self] {
                if (self) self->loadMore();
            }),
            false, m_loadingMore});
    }
}
