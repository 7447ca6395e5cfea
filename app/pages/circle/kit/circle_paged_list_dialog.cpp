/*
 * Builds the frame, the body and the paging of dialogs that show a list page by page. loadPage
 * marks the paging state, redraws and starts a detached coroutine, which hands the reply to
 * takePage if the dialog still lives; finishPage clears the marks and redraws. rebuildBody turns
 * that state into a loading view, an empty note, or rows with a footer, held either in a retained
 * list or in a scroll area made anew each time. Scrolling near the end and the footer's button
 * both ask for the next page. The free functions and small structs carry the parts that do not
 * need the dialog itself.
 */
#include "pages/circle/kit/circle_dialog_kit.h"
#include "pages/circle/kit/circle_layout.h"
#include "pages/circle/kit/circle_paged_list_dialog.h"

#include "core/async.h"
#include "pages/circle/kit/circle_labels.h"
#include "pages/circle/kit/circle_load_more_button.h"
#include "pages/circle/kit/circle_panel_card.h"
#include "pages/circle/kit/circle_retained_sliver_list.h"
#include "pages/circle/kit/circle_style.h"
#include "pages/circle/kit/circle_svg_icon.h"
#include "utils/log_util.h"
#include "utils/theme_util.h"
#include "widget/dialog_layer/dialog_layer.h"
#include "widget/empty_data_placeholder.h"
#include "widget/hud_util.h"
#include "widget/separator_line.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <utility>

// ---- frame -------------------------------------------------------------------------------

DialogHandle circleShowCentred(const QString &tag, std::function<QWidget *(const DialogHandle &)> builder, QColor mask,
                               std::function<void()> onDismiss)
{
    return DialogLayer::show({
        .builder = std::move(builder),
        .alignment = Qt::AlignCenter,
        .maskColor = mask,
        .tag = tag,
        .clickMaskDismiss = true,
        .onDismiss = std::move(onDismiss),
    });
}

CircleDialogFrame CircleDialogFrame::build(QWidget *host, const CircleDialogFrameParams &params)
{
    CircleDialogFrame frame;
    frame.column = circlePanelColumn(host, params.radius, QMargins(), 0);

    auto *topBar = new QWidget;
    topBar->setFixedHeight(params.barHeight);
    QHBoxLayout *bar = circleRow(topBar, params.barMargins, 8);
    auto *icon = CircleSvgIcon::squared(params.icon, 20, CircleDialogKit::accentBlue());
    bar->addWidget(icon);
    // A label handed in by the caller is used as it is, and `title` and `titleSize` then have no
    // effect.
    QLabel *title = params.titleLabel
                        ? params.titleLabel
                        : CircleLabels::text(params.title, params.titleSize, ThemeUtil::titleColor(), QFont::DemiBold);
    // The title takes the free width, which pushes the buttons to the right end of the bar.
    bar->addWidget(title, 1);
    frame.buttons = new QHBoxLayout;
    frame.buttons->setSpacing(params.buttonSpacing);
    if (params.onRefresh) {
        auto *refresh = new CircleDialogIconButton(QStringLiteral("assets/svgs/reference_refresh.svg"), QStringLiteral("刷新"));
        refresh->setObjectName(QStringLiteral("refresh"));
        QObject::connect(refresh, &QAbstractButton::clicked, refresh, params.onRefresh);
        frame.buttons->addWidget(refresh);
        frame.refresh = refresh;
    }
    auto *close = new CircleDialogIconButton(QStringLiteral("assets/svgs/close.svg"), QStringLiteral("关闭"));
    const QString tag = params.closeTag;
    const QString name = params.name + QStringLiteral(".close");
    // The tag and the name are copied into the closure, because `params` is a reference that need
    // not live until the click.
    QObject::connect(close, &QAbstractButton::clicked, close,
                     [tag, name] { core::spawnDetached(DialogLayer::dismiss(tag), name); });
    frame.buttons->addWidget(close);
    frame.close = close;
    bar->addLayout(frame.buttons);
    frame.column->addWidget(topBar);
    frame.column->addWidget(separatorLine(nullptr));
    return frame;
}

// ---- paging ------------------------------------------------------------------------------

bool CirclePagedListState::mayLoad(bool reset, const CircleListLoader &loader)
{
    // A reset goes ahead even while a load is running; a next page needs an idle loader and a page
    // left. On page 3 of 3 the test 3 < 3 fails and nothing is loaded.
    return reset || (!loader.loading() && loader.currentPage() < loader.totalPages());
}

void CirclePagedListState::begin(bool reset)
{
    // A reset can overtake a next-page load, so that load's mark is dropped here; otherwise the
    // footer would go on showing its spinner.
    if (reset) {
        loading = true;
        loadingMore = false;
    } else {
        loadingMore = true;
    }
}

void CirclePagedListState::finish()
{
    loading = false;
    loadingMore = false;
}

void CirclePagedListState::clear()
{
    // Only this state goes back to the start: the loader keeps its own page numbers, and those are
    // what mayLoad reads.
    page = 1;
    totalPages = 1;
    finish();
}

bool CirclePagedListState::wantsMore(int value, int maximum, int distance, bool inclusive) const
{
    // Scroll events come in bursts; the two marks keep the later ones from asking again while a
    // page is on its way.
    if (loading || loadingMore || !hasMore()) return false;
    // With a maximum of 1000 and a distance of 200, the inclusive form asks from 800 on and the
    // other from 801. A list too short to scroll has value and maximum 0, which passes too when
    // the distance is above zero.
    return inclusive ? value >= maximum - distance : value > maximum - distance;
}

void circleLogUnreadablePage(const QString &what, const std::exception &error)
{
    LogUtil::w(QStringLiteral("%1无法读取 error=%2").arg(what, QString::fromUtf8(error.what())));
}

void circleLogSkippedItems(const QString &what, int skipped)
{
    LogUtil::w(QStringLiteral("%1有 %2 项无法读取，已跳过").arg(what).arg(skipped));
}

// A failure with text in its message shows that text; a blank message, or a status of 200, shows
// the invalid-page text instead.
void circleToastPageFailure(const ResponseEntity &reply)
{
    const QString invalid = QString::fromUtf8(CircleListLoader::kInvalidPageMessage);
    // A success whose page could not be read carries the service's success text, which
    // is not what the user should read.
    const QString message = reply.status == 200 || reply.message.trimmed().isEmpty() ? invalid : reply.message;
    core::spawnDetached(HUDUtil::showToast(message), QStringLiteral("CirclePagedList.toast"));
}

// ---- body parts --------------------------------------------------------------------------

QWidget *circleListFooter(const CircleListFooterParams &params)
{
    // Null when there is nothing to show, so callers must test the result. Otherwise the first
    // case that holds wins: the spinner of a running load, then the button, then the end note.
    if (!params.loadingMore && !params.hasMore && params.endHeight <= 0) return nullptr;
    auto *footer = new QWidget;
    auto *centre = new QHBoxLayout(footer);
    centre->setContentsMargins(0, 0, 0, 0);
    if (params.loadingMore) {
        footer->setFixedHeight(params.loadingHeight);
        centre->addWidget(new CircleSpinner(18, CircleDialogKit::accentBlue()), 0, Qt::AlignCenter);
    } else if (params.hasMore) {
        footer->setFixedHeight(params.moreHeight);
        centre->addWidget(new CircleLoadMoreButton(QStringLiteral("加载更多"), params.onLoadMore), 0, Qt::AlignCenter);
    } else {
        footer->setFixedHeight(params.endHeight);
        const QString text = QStringLiteral("没有更多了");
        QLabel *end = params.styledEndNote ? CircleLabels::styledText(text, 12, CircleStyle::mutedTextColor())
                                           : CircleLabels::text(text, 12, CircleStyle::mutedTextColor());
        // circleEndNote finds the label by this name, so the two must change together.
        end->setObjectName(QStringLiteral("footer"));
        centre->addWidget(end, 0, Qt::AlignCenter);
    }
    return footer;
}

void circleClearLayout(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // Hidden at once and deleted later: the widget leaves the screen now, yet a signal it
            // is still sending can finish first.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
}

CircleRetainedSliverList *circleDialogList(CircleRetainedRows *rows, QMargins footerInsets)
{
    auto *list = new CircleRetainedSliverList;
    list->setRetention(false);
    list->setFrameShape(QFrame::NoFrame);
    list->viewport()->setAutoFillBackground(false);
    list->setInsets(QMargins(), QMargins(0, 0, 6, 0), footerInsets);
    // Null is allowed: the dialog's constructor makes its list without rows, and attachRows
    // supplies them afterwards.
    if (rows) list->setRows(rows);
    return list;
}

CircleSplitPanes CircleSplitPanes::build(QVBoxLayout *column, int sideWidth, QMargins mainMargins, int mainSpacing)
{
    CircleSplitPanes panes;
    // The row starts without a widget of its own. Adding it to `column` at the end is what gives
    // its boxes their parent.
    QHBoxLayout *body = circleRow(nullptr, QMargins(0, 0, 0, 0), 0);
    auto *sideBox = new QWidget;
    sideBox->setFixedWidth(sideWidth);
    panes.side = new QVBoxLayout(sideBox);
    panes.side->setContentsMargins(0, 0, 0, 0);
    body->addWidget(sideBox);
    // The header's rule, standing upright.
    QWidget *divider = separatorLine(nullptr);
    // Both height limits are opened so that the rule can stretch over the full height of the
    // panes; only its width is fixed.
    divider->setMinimumHeight(0);
    divider->setMaximumHeight(QWIDGETSIZE_MAX);
    divider->setFixedWidth(1);
    body->addWidget(divider);

    auto *mainBox = new QWidget;
    QVBoxLayout *main = circleColumn(mainBox, mainMargins, mainSpacing);
    panes.tabs = new QHBoxLayout;
    panes.tabs->setSpacing(8);
    main->addLayout(panes.tabs);
    panes.content = new QVBoxLayout;
    panes.content->setContentsMargins(0, 0, 0, 0);
    main->addLayout(panes.content, 1);
    body->addWidget(mainBox, 1);
    column->addLayout(body, 1);
    return panes;
}

void CircleListStateSlot::show(const QString &state, QBoxLayout *host, const std::function<void(QVBoxLayout *)> &fill,
                               QMargins margins, int index)
{
    // A view whose state is unchanged is kept, so repeated redraws do not restart a spinner.
    // `fill` does not run again in that case, and content that must change needs a different state
    // name.
    if (m_view && m_view->property("circleState").toString() != state) {
        m_view->hide();
        m_view->deleteLater();
        m_view = nullptr;
    }
    // An empty state means no view: one shown before has just been removed above, because its name
    // differs from the empty one.
    if (state.isEmpty() || m_view) return;
    m_view = new QWidget;
    // The name is stored on the view itself, so it disappears with the view and state() needs no
    // second record to keep in step.
    m_view->setProperty("circleState", state);
    auto *column = new QVBoxLayout(m_view);
    column->setContentsMargins(margins);
    fill(column);
    host->insertWidget(index, m_view, 1);
}

void CircleListStateSlot::showLoadingOrEmpty(const QString &state, QBoxLayout *host, bool loading,
                                             const QString &emptyText, int spinnerSize, QMargins margins, int index)
{
    // The closure may capture by reference because show runs it, if at all, before returning.
    show(
        state, host, [&](QVBoxLayout *column) { fillLoadingOrEmpty(column, loading, emptyText, spinnerSize); }, margins,
        index);
}

void CircleListStateSlot::fillLoadingOrEmpty(QVBoxLayout *column, bool loading, const QString &emptyText, int spinnerSize)
{
    if (loading) {
        // The stretches above and below centre the spinner vertically; the placeholder in the
        // other branch gets the whole height instead.
        column->addStretch(1);
        column->addWidget(new CircleSpinner(spinnerSize, CircleDialogKit::accentBlue()), 0, Qt::AlignHCenter);
        column->addStretch(1);
    } else {
        column->addWidget(new EmptyDataPlaceholder(emptyText), 1);
    }
}

QString CircleListStateSlot::state() const
{
    return m_view ? m_view->property("circleState").toString() : QString();
}

QString CircleListStateSlot::emptyText() const
{
    if (!m_view) return {};
    // The placeholder carries no meta-object of its own, so it is told apart by type.
    for (QWidget *w : m_view->findChildren<QWidget *>())
        if (auto *empty = dynamic_cast<EmptyDataPlaceholder *>(w)) return empty->text();
    return {};
}

bool CircleListStateSlot::spinnerShown() const
{
    return circleHasSpinner(m_view);
}

bool circleHasSpinner(const QWidget *root)
{
    // Null counts as no spinner, so a missing footer can be passed straight in. Only the
    // descendants are searched, not `root` itself.
    if (!root) return false;
    for (QWidget *w : root->findChildren<QWidget *>())
        if (dynamic_cast<CircleSpinner *>(w)) return true;
    return false;
}

bool circleHasLoadMore(const QWidget *root)
{
    if (!root) return false;
    for (QWidget *w : root->findChildren<QWidget *>())
        if (dynamic_cast<CircleLoadMoreButton *>(w)) return true;
    return false;
}

QString circleEndNote(const QWidget *root)
{
    const auto *label = root ? root->findChild<QLabel *>(QStringLiteral("footer")) : nullptr;
    return label ? label->text() : QString();
}

// ---- the dialog --------------------------------------------------------------------------

struct CirclePagedListRun {
    // A static coroutine with a QPointer rather than a member: a member's frame would hold a raw
    // `this`, while here a dialog deleted during the wait is seen as null afterwards.
    static QCoro::Task<> take(QPointer<CirclePagedListDialog> dialog, QCoro::Task<std::optional<ResponseEntity>> loading)
    {
        const std::optional<ResponseEntity> reply = co_await std::move(loading);
        // Closed, declined or overtaken: nothing changes.
        if (!dialog || !reply) co_return;
        dialog->takePage(*reply);
    }
};

CirclePagedListDialog::Params CirclePagedListDialog::Params::titled(QSize size, const QString &icon, const QString &title,
                                                                  QMargins bodyMargins, const QString &emptyText,
                                                                  const QString &closeTag, const QString &name)
{
    Params params;
    params.size = size;
    params.bodyMargins = bodyMargins;
    params.emptyText = emptyText;
    params.frame.icon = icon;
    params.frame.title = title;
    // Must be the tag the dialog is shown under, since the close button dismisses by tag and not
    // through a handle.
    params.frame.closeTag = closeTag;
    params.frame.name = name;
    return params;
}

CirclePagedListDialog::CirclePagedListDialog(Params params, QWidget *parent) : QWidget(parent), m_params(std::move(params))
{
    setFixedSize(m_params.size);
    // The refresh handler is set on a copy, so m_params keeps the frame settings as they were
    // passed in.
    CircleDialogFrameParams frame = m_params.frame;
    frame.onRefresh = [this] { refreshList(); };
    m_frame = CircleDialogFrame::build(this, frame);
    auto *body = new QWidget;
    m_bodyLayout = new QVBoxLayout(body);
    m_bodyLayout->setContentsMargins(m_params.bodyMargins);
    m_frame.column->addWidget(body, 1);
    // Only this mode creates m_list. The other methods test that pointer, not the mode, to tell
    // the two kinds of body apart.
    if (m_params.body == Body::retained) {
        m_list = circleDialogList(nullptr);
        m_list->onScrolled = [this](int value, int maximum) { handleScroll(value, maximum); };
        m_bodyLayout->addWidget(m_list, 1);
    }
}

CirclePagedListDialog::~CirclePagedListDialog()
{
    m_loader.dispose();
    // The list is a child widget and is destroyed only later, by QWidget's destructor, so it lets
    // go of the rows here first.
    if (m_list) m_list->setRows(nullptr);
}

void CirclePagedListDialog::attachRows(CircleRetainedRows *rows)
{
    // Without a retained list this does nothing; the rows then come from addRows on each redraw.
    if (m_list) m_list->setRows(rows);
}

void CirclePagedListDialog::loadPage(bool reset, const API &api, const core::Json &query)
{
    // Tested before the marks are set: a refused call starts no load, so no reply would come to
    // clear them.
    if (!CirclePagedListState::mayLoad(reset, m_loader)) return;
    m_paging.begin(reset);
    // Redrawn after the marks are set, so the wait is visible: a reset sets `loading`, a next page
    // sets `loadingMore`.
    rebuild();
    QCoro::Task<std::optional<ResponseEntity>> loading = m_loader.load(api, reset, nullptr, query);
    core::spawnDetached(CirclePagedListRun::take(QPointer(this), std::move(loading)), m_params.frame.name + QStringLiteral(".load"));
}

void CirclePagedListDialog::finishPage()
{
    // The marks go first, because a redraw made before that would draw the spinner again.
    m_paging.finish();
    rebuild();
}

void CirclePagedListDialog::handleScroll(int value, int maximum)
{
    if (m_paging.wantsMore(value, maximum, m_params.loadMoreDistance, m_params.inclusiveDistance)) requestPage(false);
}

QWidget *CirclePagedListDialog::makeFooter()
{
    // The copy brings the dialog's fixed heights and note style; the live state and the callback
    // are filled in on top.
    CircleListFooterParams footer = m_params.footer;
    footer.loadingMore = m_paging.loadingMore;
    footer.hasMore = m_paging.hasMore();
    // The callback holds a guarded pointer, so a click handled after the dialog is gone does
    // nothing.
    const QPointer<CirclePagedListDialog> self(this);
    footer.onLoadMore = [self] {
        if (self) self->requestPage(false);
    };
    return circleListFooter(footer);
}

void CirclePagedListDialog::rebuildBody()
{
    // With 20 items and a reset running, the rows give way to the spinner unless
    // rowsStayWhileLoading is set. A next-page load sets `loadingMore` and not `loading`, so the
    // rows stay and only the footer changes.
    const bool rows = itemCount() > 0 && (!m_paging.loading || m_params.rowsStayWhileLoading);
    const QString state = rows ? QString() : (m_paging.loading ? QStringLiteral("loading") : QStringLiteral("empty"));
    m_state.showLoadingOrEmpty(state, m_bodyLayout, m_paging.loading, m_params.emptyText, m_params.spinnerSize,
                               m_params.stateMargins);
    if (m_list) {
        m_list->setVisible(rows);
        // The footer is remade only when this text changes, so an ordinary redraw leaves its
        // button or spinner alone. Dark mode is part of it because the footer takes its colours
        // when it is made.
        const QString footer = QStringLiteral("%1|%2|%3")
                                   .arg(m_paging.loadingMore)
                                   .arg(m_paging.hasMore())
                                   .arg(ThemeUtil::isDarkMode());
        if (footer != m_footerSignature) {
            m_footerSignature = footer;
            m_list->setFooter(makeFooter());
        }
        // Needed even with the same footer, since the rows themselves may have changed.
        m_list->relayout();
        return;
    }
    // The rows are made anew; the reader's place is kept.
    QScrollArea *shown = std::exchange(m_scroll, nullptr);
    // Both pointers are cleared before the old area is dropped, so a scroll signal it still sends
    // is ignored and footerWidget does not return a footer about to be deleted.
    m_footer = nullptr;
    const int keptScroll = shown ? shown->verticalScrollBar()->value() : 0;
    if (shown) {
        shown->hide();
        shown->deleteLater();
    }
    // The kept place is a local value, so it is lost here: rows that come back after a loading or
    // empty view start at the top.
    if (!rows) return;
    const CircleClearScrollList clear = circleClearScrollList(QMargins(0, 0, 6, 0), 8);
    QScrollArea *scroll = clear.scroll;
    QWidget *list = clear.list;
    QVBoxLayout *column = clear.rows;
    addRows(column);
    m_footer = makeFooter();
    // makeFooter gives null when no page is left and the end note has no height.
    if (m_footer) column->addWidget(m_footer);
    // The stretch keeps a few short rows at the top instead of spreading them over the height.
    column->addStretch(1);
    scroll->setWidget(list);
    m_scroll = scroll;
    m_bodyLayout->addWidget(scroll);
    // The list is sized before the old place is set, because a scroll bar limits a value to its
    // present range.
    list->adjustSize();
    scroll->verticalScrollBar()->setValue(keptScroll);
    // Connected after the place is restored, so that restoring it does not itself ask for another
    // page.
    connect(scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (!m_scroll) return;
        const QScrollBar *bar = m_scroll->verticalScrollBar();
        handleScroll(bar->value(), bar->maximum());
    });
}

QWidget *CirclePagedListDialog::footerWidget() const
{
    // isVisibleTo asks whether the list is shown within the dialog, even while the dialog is
    // hidden. A list that has given way to the loading or empty view reports no footer.
    if (m_list) return m_list->isVisibleTo(this) ? m_list->footer() : nullptr;
    return m_scroll ? m_footer : nullptr;
}

QString CirclePagedListDialog::messageText() const
{
    // A state view stands in place of the rows, so its text comes first; while loading it holds no
    // placeholder and the result is empty.
    if (m_state.widget()) return m_state.emptyText();
    return circleEndNote(footerWidget());
}

bool CirclePagedListDialog::loadMoreShown() const
{
    return circleHasLoadMore(footerWidget());
}

bool CirclePagedListDialog::spinnerShown() const
{
    // The first part covers a full load, the second a next page, whose spinner is in the footer.
    return m_state.spinnerShown() || circleHasSpinner(footerWidget());
}
