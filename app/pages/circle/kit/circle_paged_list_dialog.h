#pragma once

// The community's list dialogs share one shape: a rounded panel with a top bar (icon,
// title, refresh, close) over a body that shows a spinner while the first page is on its
// way, a placeholder when there is nothing, else the rows with a footer: a small spinner
// while the next page loads, "加载更多" while there is more, else "没有更多了". The next
// page also comes when the list is scrolled near its end.
//
// CirclePagedListDialog is that dialog; a list gives it its endpoint, reads each reply
// (circleTakePage) and builds its rows. Its pieces serve dialogs with other bodies too:
// the frame (CircleDialogFrame), the paging state, the state view (CircleListStateSlot),
// the footer, the transparent scroll area and the dialog list.

#include "core/json/json.h"
#include "data/http/api.h"
#include "entity/circle/circle_page.h"
#include "entity/http/response_entity.h"
#include "pages/circle/kit/circle_list_loader.h"

#include <QColor>
#include <QList>
#include <QMargins>
#include <QSize>
#include <QString>
#include <QWidget>

#include <exception>
#include <functional>
#include <utility>

class CircleRetainedRows;
class DialogHandle;
class CircleRetainedSliverList;
class QAbstractButton;
class QBoxLayout;
class QHBoxLayout;
class QLayout;
class QLabel;
class QScrollArea;
class QVBoxLayout;

// ---- frame -------------------------------------------------------------------------------

// Shows what `builder` makes in the middle of the window over a mask of `mask`; a click
// on the mask closes it.
DialogHandle circleShowCentred(const QString &tag, std::function<QWidget *(const DialogHandle &)> builder, QColor mask,
                               std::function<void()> onDismiss = {});

struct CircleDialogFrameParams {
    QString icon;               // the title's glyph, 20 px in the accent blue
    QString title;              // drawn 16.5 px bold in the title colour…
    double titleSize = 16.5;
    QLabel *titleLabel = nullptr; // …unless the dialog brings its own label
    int barHeight = 52;
    QMargins barMargins{16, 0, 10, 0};
    int buttonSpacing = 8;
    double radius = 8;
    std::function<void()> onRefresh; // none: no refresh button
    QString closeTag;               // the dialog the close button dismisses
    QString name;                   // names the close's task in the log

    // The taller bar of the larger dialogs: 54 high, 18 in on the left, 12 on the right.
    void makeTall()
    {
        barHeight = 54;
        barMargins = QMargins(18, 0, 12, 0);
    }
};

// The panel filling a dialog's content widget, with its top bar and the line below it.
struct CircleDialogFrame {
    QVBoxLayout *column = nullptr;  // the panel's column; the body goes below the line
    QHBoxLayout *buttons = nullptr; // the top bar's buttons: refresh (when there is one), close
    QAbstractButton *refresh = nullptr;
    QAbstractButton *close = nullptr;

    static CircleDialogFrame build(QWidget *host, const CircleDialogFrameParams &params);
};

// ---- paging ------------------------------------------------------------------------------

// Where a paged list stands: the page shown, the page total, and whether the first page
// (a reset) or a further page is on its way.
struct CirclePagedListState {
    int page = 1;
    int totalPages = 1;
    bool loading = true;
    bool loadingMore = false;

    bool hasMore() const { return page < totalPages; }
    // A first page may always be asked for; a next one only while the loader is idle
    // and has more.
    static bool mayLoad(bool reset, const CircleListLoader &loader);
    // A reset drops a further page still on its way.
    void begin(bool reset);
    void finish();
    // Page 1 of 1, nothing on its way (the account changed).
    void clear();
    // Whether a scroll to `value` of `maximum` asks for the next page: within `distance`
    // of the end (`inclusive`: at the distance itself too), nothing on its way, more to come.
    bool wantsMore(int value, int maximum, int distance, bool inclusive = true) const;
};

// Logs a page that could not be read and the items of it that were skipped, and tells
// the user a page that did not come: the reply's message for a refused request, else
// "列表更新失败，请重试" (a success that held no readable page says so too).
void circleLogUnreadablePage(const QString &what, const std::exception &error);
void circleLogSkippedItems(const QString &what, int skipped);
void circleToastPageFailure(const ResponseEntity &reply);

// Reads a page reply into `items`, merged by `keyOf` (page 1 starts them anew), and its
// numbers into `page` and `totalPages`; `what` names the list in the log. An unreadable
// item spoils the page, or with `skipUnreadable` is left out. Answers whether the page
// was read; a page that could not be read is logged and changes nothing.
template<typename T, typename KeyOf>
bool circleReadPage(const ResponseEntity &reply, QList<T> &items, KeyOf keyOf, int &page, int &totalPages,
                    const QString &what, bool skipUnreadable = false)
{
    if (reply.status != 200 || !reply.data.is_object()) return false;
    try {
        const PageEntity read = circlePageFromJson(reply.data);
        QList<T> incoming;
        int skipped = 0;
        for (const core::Json &item : read.list) {
            if (!item.is_object()) continue;
            if (!skipUnreadable) {
                incoming.append(T::fromJson(item));
                continue;
            }
            try {
                incoming.append(T::fromJson(item));
            } catch (const std::exception &) {
                ++skipped;
            }
        }
        if (skipped) circleLogSkippedItems(what, skipped);
        mergeCircleItems(items, incoming, keyOf, read.currentPage == 1);
        page = int(read.currentPage);
        totalPages = int(read.totalPage);
        return true;
    } catch (const std::exception &e) {
        circleLogUnreadablePage(what, e);
        return false;
    }
}

// As circleReadPage, with the numbers in `state`; a failure keeps the items and toasts.
template<typename T, typename KeyOf>
bool circleTakePage(const ResponseEntity &reply, QList<T> &items, KeyOf keyOf, CirclePagedListState &state,
                    const QString &what, bool skipUnreadable = false)
{
    if (circleReadPage(reply, items, std::move(keyOf), state.page, state.totalPages, what, skipUnreadable)) return true;
    circleToastPageFailure(reply);
    return false;
}

// ---- body parts --------------------------------------------------------------------------

// The footer under a list's rows.
struct CircleListFooterParams {
    bool loadingMore = false;
    bool hasMore = false;
    std::function<void()> onLoadMore;
    int loadingHeight = 42;
    int moreHeight = 42;
    int endHeight = 38; // 0: no footer at the end
    bool styledEndNote = false; // the note over a list viewport the theme styles
};
QWidget *circleListFooter(const CircleListFooterParams &params);

// Takes every item out of `layout`, its widgets hidden and deleted later.
void circleClearLayout(QLayout *layout);

// The retained list of a dialog body: no frame, no background, no retention; 6 px on
// the right for the scroll bar.
CircleRetainedSliverList *circleDialogList(CircleRetainedRows *rows, QMargins footerInsets = QMargins(0, 0, 6, 12));

// A body of two panes below the frame's line: a side pane `sideWidth` wide, a one-pixel
// rule, and the main pane with a row of tabs over its content.
struct CircleSplitPanes {
    QVBoxLayout *side = nullptr;
    QHBoxLayout *tabs = nullptr;
    QVBoxLayout *content = nullptr;

    static CircleSplitPanes build(QVBoxLayout *column, int sideWidth, QMargins mainMargins, int mainSpacing);
};

// The state view over a list's place: a spinner, a placeholder or what a dialog puts
// there, named by its state; shown again only when the state changes.
class CircleListStateSlot {
public:
    // Shows the view of `state` (none for an empty state) in `host` (at `index`, or
    // last) with `margins`; `fill` fills a new view's column.
    void show(const QString &state, QBoxLayout *host, const std::function<void(QVBoxLayout *)> &fill,
              QMargins margins = QMargins(), int index = -1);
    // The usual views: a centred spinner of `spinnerSize` while loading, else the
    // placeholder with `emptyText`.
    void showLoadingOrEmpty(const QString &state, QBoxLayout *host, bool loading, const QString &emptyText,
                            int spinnerSize = 24, QMargins margins = QMargins(), int index = -1);
    static void fillLoadingOrEmpty(QVBoxLayout *column, bool loading, const QString &emptyText, int spinnerSize);
    QWidget *widget() const { return m_view; }
    QString state() const;
    // The placeholder's text, or empty.
    QString emptyText() const;
    bool spinnerShown() const;

private:
    QWidget *m_view = nullptr;
};

// What a list's parts show (tests): the placeholder's text, whether a spinner or the
// "加载更多" button is among `root`'s children, the end note's text.
bool circleHasSpinner(const QWidget *root);
bool circleHasLoadMore(const QWidget *root);
QString circleEndNote(const QWidget *root);

// ---- the dialog --------------------------------------------------------------------------

class CirclePagedListDialog : public QWidget {
    Q_OBJECT
public:
    enum class Body {
        scroll,   // the rows are built anew in a scroll area on every change
        retained, // a retained list binds the rows in view
    };
    struct Params {
        QSize size;
        CircleDialogFrameParams frame; // its onRefresh: refreshList()
        QMargins bodyMargins;
        Body body = Body::scroll;
        QString emptyText;
        int spinnerSize = 24;
        QMargins stateMargins;
        // The rows stay up while page 1 comes again (else only the spinner shows).
        bool rowsStayWhileLoading = false;
        CircleListFooterParams footer; // its heights and note; the state comes from the list
        int loadMoreDistance = 160;
        bool inclusiveDistance = true;

        // A dialog of `size` titled `title` with `icon`, its body within `bodyMargins`
        // showing `emptyText` without rows, its close dismissing `closeTag`.
        static Params titled(QSize size, const QString &icon, const QString &title, QMargins bodyMargins,
                             const QString &emptyText, const QString &closeTag, const QString &name);
    };

    ~CirclePagedListDialog() override;

    bool loading() const { return m_paging.loading; }
    bool loadingMore() const { return m_paging.loadingMore; }
    int currentPage() const { return m_paging.page; }
    int totalPages() const { return m_paging.totalPages; }
    // The placeholder's text, the end note ("没有更多了"), or empty.
    QString messageText() const;
    bool loadMoreShown() const;
    bool spinnerShown() const;
    // The scroll area of a scroll body while it shows rows.
    QScrollArea *scrollArea() const { return m_scroll; }
    // The retained list of a retained body.
    CircleRetainedSliverList *list() const { return m_list; }

protected:
    CirclePagedListDialog(Params params, QWidget *parent = nullptr);

    // A retained body binds its rows from `rows` (from the list's constructor on).
    void attachRows(CircleRetainedRows *rows);
    // Asks for page 1 (`reset`) or the next page of `api` with `query`; nothing when a
    // next page is not due. The reply goes to takePage().
    void loadPage(bool reset, const API &api, const core::Json &query);
    // Reads a fresh reply; then finishPage().
    virtual void takePage(const ResponseEntity &reply) = 0;
    // Nothing on its way any more; the body shows the outcome.
    void finishPage();
    // Page 1 again (`reset`) or the next page: the list's own load.
    virtual void requestPage(bool reset) = 0;
    // The top bar's refresh.
    virtual void refreshList() { requestPage(true); }
    virtual int itemCount() const = 0;
    // A scroll body's rows, in order.
    virtual void addRows(QVBoxLayout *rows) { Q_UNUSED(rows); }
    // Shows the state; lists that show more override it and call rebuildBody().
    virtual void rebuild() { rebuildBody(); }
    void rebuildBody();

    const CircleDialogFrame &frame() const { return m_frame; }
    CircleListLoader &loader() { return m_loader; }
    CirclePagedListState &paging() { return m_paging; }

private:
    friend struct CirclePagedListRun;
    void handleScroll(int value, int maximum);
    QWidget *makeFooter();
    QWidget *footerWidget() const;

    Params m_params;
    CircleDialogFrame m_frame;
    CircleListLoader m_loader;
    CirclePagedListState m_paging;
    QVBoxLayout *m_bodyLayout = nullptr;
    CircleListStateSlot m_state;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_footer = nullptr; // a scroll body's footer
    CircleRetainedSliverList *m_list = nullptr;
    QString m_footerSignature;
};
