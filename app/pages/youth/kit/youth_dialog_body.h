#pragma once

// The bodies of the youth dialogs. Every body is as high as the dialog holds it, not as
// its content asks (the frame sizes to it); it knows when it is closing (no reply is shown
// then, and closing moves the generation on, so a reply to an older load is dropped too)
// and holds its event subscriptions.
//
// A detail's body shows one view in its column: a state view while it loads, failed or
// waits for a login, else the detail in a scroll area. A paged list's body shows its rows
// or a state view over the pager.

#include "event/event_bus.h"
#include "pages/youth/data/youth_page.h"
#include "pages/youth/kit/youth_layout.h"
#include "pages/youth/kit/youth_pager.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <exception>
#include <functional>
#include <optional>
#include <vector>

class QScrollArea;
class YouthStateView;

// Why a request failed, as the user is told.
QString youthFailureText(const std::exception_ptr &failure);
// Shows `text` as a toast without waiting (`taskName` names the wait in the log).
void youthToastAs(const QString &text, const QString &taskName);

class YouthDialogBody : public QWidget {
public:
    explicit YouthDialogBody(QWidget *parent = nullptr) : QWidget(parent) {}
    ~YouthDialogBody() override
    {
        m_closing = true;
        ++m_generation;
    }

    QSize sizeHint() const override
    {
        const QSize content = QWidget::sizeHint();
        return {content.width(), maximumHeight() < QWIDGETSIZE_MAX ? maximumHeight() : content.height()};
    }

protected:
    // Builds the view for the state the body is in.
    virtual void rebuild() = 0;
    // A logout: nothing of the account stays.
    virtual void handleLogout() = 0;
    // From now on a logout reaches handleLogout and a theme change rebuilds the body.
    void followLogoutAndTheme();
    // Whether a reply to load `generation` comes too late: the body is closing or a newer load began.
    bool stale(int generation) const { return m_closing || m_generation != generation; }
    // Before load `generation` of `body` goes on, a guest is asked to log in (under `loginTag`).
    // True when someone is logged in and the load is still the one wanted; when the login is
    // refused, `refused` runs (the body still open) and the answer is false.
    static QCoro::Task<bool> loginBeforeLoad(QPointer<YouthDialogBody> body, int generation, QString loginTag,
                                             std::function<void()> refused);

    int m_generation = 0;
    bool m_closing = false;
    std::vector<EventSubscription> m_subscriptions;
};

class YouthDetailBody : public YouthDialogBody {
public:
    explicit YouthDetailBody(QWidget *parent = nullptr) : YouthDialogBody(parent), m_column(youthColumn(this)) {}

    bool loading() const { return m_loading; }
    bool loginRequired() const { return m_loginRequired; }
    const std::optional<QString> &error() const { return m_error; }
    // Null while the detail shows.
    YouthStateView *stateView() const { return m_state; }

protected:
    // A load starts: it is the newest, loading with no error shown. Returns its generation.
    int startLoad();
    // A load has ended; when it failed (`failure`), why is the error shown.
    void endLoad(const std::exception_ptr &failure);
    // A load for the user now logged in goes out: loading, with no login asked for and no error.
    void showLoading();
    // No one is logged in: a login is asked for instead of the detail.
    void askForLogin();

    // Takes the view shown out of the column (the state view and scroll area go with it).
    void dropShown();
    // While loading, after a failure or without a detail (`hasDetail`), shows the state view
    // saying so (its retry runs `retry`); true when it did.
    bool showLoadState(const QString &loadingText, bool hasDetail, std::function<void()> retry);
    // The same for a detail that needs a login: the state view while loading, while a login
    // is asked for, after a failure or without a detail; its login and retry run `retry`.
    bool showGate(const QString &loadingText, const QString &loginText, const QString &emptyText, bool hasDetail,
                  const std::function<void()> &retry);
    // The page a detail is built on, in a new scroll area; `showPage` puts it up, the
    // scroll area's fill kept off the page when `seeThrough`.
    QWidget *newPage();
    void showPage(QWidget *page, bool seeThrough = false);
    // Asks a guest to log in (under `loginTag`), then has `reload` read the detail again;
    // true when the body is still open and the reading took in a new detail.
    static QCoro::Task<bool> loginAndReload(QPointer<YouthDetailBody> body, QString loginTag,
                                            std::function<QCoro::Task<>()> reload);

    bool m_loading = true;
    bool m_loginRequired = false;
    std::optional<QString> m_error;
    // Moves on with every detail taken in.
    int m_revision = 0;

    QVBoxLayout *m_column = nullptr;
    QWidget *m_shown = nullptr;
    YouthStateView *m_state = nullptr;
    QScrollArea *m_scroll = nullptr;
};

template<typename T>
class YouthListBody : public YouthDialogBody {
public:
    using YouthDialogBody::YouthDialogBody;

    const QList<T> &items() const { return m_list.items; }
    int page() const { return m_list.page; }
    int totalPages() const { return m_list.totalPages; }
    int total() const { return m_list.total; }
    bool loading() const { return m_list.loading; }
    bool loginRequired() const { return m_list.loginRequired; }
    const std::optional<QString> &error() const { return m_list.error; }
    YouthStateView *stateView() const { return m_body.state; }
    YouthPager *pager() const { return m_body.pager; }

protected:
    // A logout: the old account's list goes and a login is asked for (replies still on
    // their way are dropped).
    void handleLogout() override
    {
        ++m_generation;
        if (m_closing) return;
        m_list.signOut();
        rebuild();
    }
    // A page request goes out, the login holding.
    void startPage()
    {
        m_list.start();
        rebuild();
    }
    // The login was refused: nothing is held and the login is asked for.
    void declineLogin()
    {
        m_list.loginDeclined();
        rebuild();
    }

    // Adds the list's body at the end of `column`; a logout and a theme change then reach
    // the body, which is drawn at once and asks `load` for the first page once the dialog
    // is on the layer.
    void addList(QVBoxLayout *column, std::function<void(int page)> load)
    {
        m_body = YouthPagedList::addTo(column, this);
        YouthPagedList::begin(
            this, m_subscriptions, m_list.rowsStale, [this] { handleLogout(); }, [this] { rebuild(); },
            [this, load = std::move(load)] {
                if (!m_closing) load(1);
            });
    }

    // Takes a page request's outcome in: the page, else its `failure`, said as a toast
    // (`taskName`) over the rows that stay or shown instead of them. True when the page came.
    bool takePage(const std::optional<YouthPage<T>> &page, const std::exception_ptr &failure, const QString &taskName)
    {
        if (page) {
            m_list.take(*page);
            return true;
        }
        const QString message = youthFailureText(failure);
        if (m_list.failOverRows(message)) youthToastAs(message, taskName);
        return false;
    }
    // The page request has ended: the body is drawn again and, after a new page (`answered`),
    // scrolled to its top.
    void endPage(bool answered)
    {
        m_list.loading = false;
        rebuild();
        if (answered) m_body.scrollToTop();
    }

    YouthListState<T> m_list;
    YouthPagedList m_body;
};
