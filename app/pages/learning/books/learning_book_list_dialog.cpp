/*
 * Lists a section's books page by page and lets a channel strip narrow them. Each request goes
 * through load(), its reply lands in finishLoad(), and apply() redraws filter, rows and pager from
 * m_books and m_channelId, so state is changed first and apply() called after it. A tapped row
 * opens the detail dialog, whose change callback comes back through handleBookChanged() to reload
 * the page and notify the opener. Callbacks that can outlive the panel hold it through a QPointer
 * and check it before use.
 */
#include "pages/learning/books/learning_book_list_dialog.h"

#include "core/async.h"
#include "pages/learning/books/learning_book_detail_dialog.h"
#include "pages/learning/kit/learning_request_util.h"
#include "pages/learning/kit/learning_requests.h"
#include "pages/learning/books/learning_book_views.h"
#include "pages/learning/kit/learning_channel_filter.h"
#include "pages/learning/kit/learning_dialog_top_bar.h"
#include "pages/learning/kit/learning_pager.h"
#include "widget/account/account_refresh_binding.h"

#include <QPointer>
#include <QVBoxLayout>

DialogHandle LearningBookListDialog::show() const
{
    // The fields are copied out so that the builder does not depend on this struct still existing
    // when it runs.
    const LearningSectionEntity shown = section;
    const std::optional<qint64> channel = channelId;
    const std::function<void()> changed = onChanged;
    return showLearningDialog(QString::fromLatin1(kTag), [shown, channel, changed]() -> QWidget * {
        return new LearningBookListDialogContent(shown, channel, changed);
    });
}

LearningBookListDialogContent::LearningBookListDialogContent(LearningSectionEntity section,
                                                             std::optional<qint64> channelId,
                                                             std::function<void()> onChanged, QWidget *parent)
    : LearningListDialogPanel(860, 0.86, 0.84, parent), m_section(std::move(section)), m_channelId(channelId),
      m_onChanged(std::move(onChanged))
{
    QPointer<LearningBookListDialogContent> self(this);
    m_topBar = addTopBar(m_section.sectionName.value_or(QString()) + QStringLiteral(" · 书籍"),
                         LearningBookListDialog::kTag, QStringLiteral("assets/svgs/learning_book.svg"));
    const QList<LearningChannelEntity> channels = m_section.channels.value_or(QList<LearningChannelEntity>());
    // A section without channels gets no strip at all, and m_filter stays null; apply() has to
    // check for that.
    if (!channels.isEmpty()) {
        auto *strip = new QWidget(this);
        auto *stripLayout = new QVBoxLayout(strip);
        stripLayout->setContentsMargins(18, 12, 18, 4);
        m_filter = new LearningChannelFilter({.channels = channels,
                                              .selectedChannelId = m_channelId,
                                              .onChanged =
                                                  [self](std::optional<qint64> id) {
                                                      if (self) self->changeChannel(id);
                                                  }},
                                             strip);
        stripLayout->addWidget(m_filter);
        column()->addWidget(strip);
    }
    // Comes last because the callbacks handed over here lead to apply(), which reads the m_filter
    // set up above.
    startPagedList([this](int page) { load(page); }, [this] { m_books.forget(); }, [this] { apply(); });
}

void LearningBookListDialogContent::load(int page)
{
    // m_channelId is read when the request is built, so a new channel must be stored before load()
    // is called. A missing section code is sent as an empty string.
    requestPage(QStringLiteral("_load"), m_books.loading, &LearningBookListDialogContent::apply,
                &LearningBookListDialogContent::finishLoad, API::getLearningBookList(),
                learning_requests::bookListBody(m_section.sectionCode.value_or(QString()), page, m_channelId),
                QStringLiteral("LearningBookListDialog.load"));
}

void LearningBookListDialogContent::finishLoad(const ResponseEntity &reply)
{
    m_books.take(reply, QStringLiteral("书籍加载失败"));
    apply();
}

void LearningBookListDialogContent::changeChannel(std::optional<qint64> channelId)
{
    // Picking the selected channel again sends nothing. Two empty optionals compare equal, so this
    // also covers choosing "no channel" twice.
    if (channelId == m_channelId) return;
    m_channelId = channelId;
    // The old channel's rows and page go before the request starts, so they are not shown under
    // the new selection. The revision is raised because showList() is given it along with the
    // rows, and the emptied list is a new content state.
    m_books.items.clear();
    ++m_books.revision;
    m_books.page.reset();
    apply();
    // The old page number belongs to the old channel: page 4 there may not exist in a channel with
    // fewer books, so loading starts again at 1.
    load(1);
}

void LearningBookListDialogContent::handleBookChanged()
{
    load(m_books.currentPage());
    // The learning page refreshes too, without waiting for this list.
    const auto onChanged = m_onChanged;
    // The call goes through a local copy, so the function object stays alive even if the callback
    // destroys this panel and its m_onChanged.
    if (onChanged) onChanged();
}

void LearningBookListDialogContent::apply()
{
    // Hands the filter its current selection while passing its existing callback back in; leaving
    // onChanged out would replace it with an empty function.
    if (m_filter)
        m_filter->setParams({.channels = m_section.channels.value_or(QList<LearningChannelEntity>()),
                             .selectedChannelId = m_channelId,
                             .onChanged = m_filter->params().onChanged});
    QPointer<LearningBookListDialogContent> self(this);
    // This builder borrows the local self by reference, so it must run before apply() returns. The
    // row callbacks inside fire later and therefore copy self, id and opener.
    m_list->showList(m_books.loading, m_books.items.isEmpty(), QStringLiteral("暂无书籍"), m_books.revision, [&] {
        QList<QWidget *> rows;
        for (const LearningBookSummaryEntity &book : m_books.items) {
            const std::optional<qint64> id = book.id;
            const std::function<void()> opener = m_onChanged;
            rows.append(new LearningBookListItem(book, [self, id, opener] {
                if (!self || !id) return;
                // While the list exists, handleBookChanged() notifies the opener itself, so opener
                // is called directly only when the list is gone. That way a change is passed on
                // once in either case.
                LearningBookDetailDialog{.bookId = *id, .onChanged = [self, opener] {
                                             if (self)
                                                 self->handleBookChanged();
                                             else if (opener)
                                                 opener();
                                         }}
                    .show();
            }));
        }
        return rows;
    });
    m_pager->showPage(m_books.page);
}
