#pragma once

// What the learning centre's list dialogs share: the panel (the learning dialog's card,
// sized as a share of the window), the body that shows a spinner, an empty placeholder
// or a scrolling list of rows, a paged reply read without letting a malformed page
// escape, and how a learning dialog is opened (over black at 25 %, a click on the mask
// closes it).

#include "core/async.h"
#include "core/json/json.h"
#include "entity/http/page_entity.h"
#include "entity/http/response_entity.h"
#include "pages/learning/kit/learning_request_util.h"
#include "widget/account/account_refresh_binding.h"
#include "widget/dialog_layer/dialog_layer.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <exception>
#include <functional>
#include <optional>

class EmptyDataPlaceholder;
class LearningDialogTopBar;
class LearningListArea;
class LearningPager;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;

// One page of a list reply with its items read; none when the data is not a whole page
// or an item is not a record (a 200 that is no page is a failure, not a hang).
template<typename T>
struct LearningPageRead {
    PageEntity page;
    QList<T> items;
};

template<typename T>
std::optional<LearningPageRead<T>> readLearningPage(const core::Json &data)
{
    if (!data.is_object()) return std::nullopt;
    try {
        LearningPageRead<T> read{PageEntity::fromJson(data), {}};
        for (const auto &element : read.page.list) {
            if (!element.is_object()) return std::nullopt;
            read.items.append(T::fromJson(element));
        }
        return read;
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

// Shows `text` as a toast without waiting.
void showLearningToast(const QString &text);

// Takes a list reply in: a whole page replaces `page` and `items` and moves `revision` on
// (the list is built again); a malformed page says `malformedText`, a failed reply the
// service's message, and both keep what is shown.
template<typename T>
void takeLearningListReply(const ResponseEntity &reply, const QString &malformedText, std::optional<PageEntity> &page,
                           QList<T> &items, int &revision)
{
    if (!reply.isSuccess()) {
        showLearningToast(reply.message);
        return;
    }
    auto read = readLearningPage<T>(reply.data);
    if (!read) {
        showLearningToast(malformedText);
        return;
    }
    page = read->page;
    items = read->items;
    ++revision;
}

// A list dialog's list: the page on screen, its items, whether a page is being asked for,
// and a revision that moves on whenever the items change (the rows are then built again).
template<typename T>
struct LearningPagedList {
    std::optional<PageEntity> page{};
    QList<T> items{};
    bool loading = false;
    int revision = 0;

    // Nothing of the old account's list stays.
    void forget()
    {
        items.clear();
        ++revision;
        page.reset();
        loading = false;
    }
    // Takes a list reply in (takeLearningListReply) and stops loading.
    void take(const ResponseEntity &reply, const QString &malformedText)
    {
        takeLearningListReply(reply, malformedText, page, items, revision);
        loading = false;
    }
    // The page to ask for again: the one on screen, else the first.
    int currentPage() const { return page ? page->currentPage : 1; }
};

// Opens `build`'s card under `tag`, centred over black at 25 %; a click on the mask closes it.
DialogHandle showLearningDialog(const QString &tag, std::function<QWidget *()> build);

// The account binding of a learning dialog `owner`: a change of account drops what it holds
// for the old one (`forget`), the new session loads it again (`refresh`) and an account event
// applies the dialog again (`rebuild`). Each runs only while `owner` lives.
AccountRefreshBinding *bindLearningAccount(QWidget *owner, std::function<void()> forget, std::function<void()> refresh,
                                           std::function<void()> rebuild);

// The card of a learning dialog: `width` wide but at most `widthShare` of the window,
// `heightShare` of the window high (none: as high as its content).
class LearningDialogPanel : public QWidget {
public:
    LearningDialogPanel(int width, double widthShare, std::optional<double> heightShare, QWidget *parent = nullptr);

    static QSize panelSize(QSize window, int width, double widthShare, std::optional<double> heightShare,
                           int contentHeight);
    QVBoxLayout *column() const { return m_column; }
    // Puts the top bar at the head of the column: the `icon`, the `title`, and "关闭" for the
    // dialog under `tag`.
    LearningDialogTopBar *addTopBar(const QString &title, const char *tag, const QString &icon);

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return false; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    int m_width;
    double m_widthShare;
    std::optional<double> m_heightShare;
    QVBoxLayout *m_column = nullptr;
};

// The card of a learning dialog with a paged list: the list and its pager, and the binding
// that has the dialog follow the account.
class LearningListDialogPanel : public LearningDialogPanel {
public:
    using LearningDialogPanel::LearningDialogPanel;

    LearningListArea *listArea() const { return m_list; }
    LearningPager *pager() const { return m_pager; }
    AccountRefreshBinding *binding() const { return m_binding; }

protected:
    // The list, taking the room left, over the pager, which asks `onPage` for a page while
    // the dialog lives.
    void addListAndPager(std::function<void(int page)> onPage);
    // The list and pager asking `load` for a page, then the account binding: a change of
    // account runs `forget`, the new session loads the first page again and an account event
    // `apply`s; then the dialog is applied and the first page asked for.
    void startPagedList(std::function<void(int page)> load, std::function<void()> forget, std::function<void()> apply);

    // Asks for a page under the account request `key`: nothing when the account changed
    // meanwhile; else `loading` is set, the dialog applied again and `api` sent with `body`,
    // whose reply `take` gets while the dialog lives and the account still holds.
    template<typename Self>
    void requestPage(const QString &key, bool &loading, void (Self::*apply)(),
                     void (Self::*take)(const ResponseEntity &), API api, core::Json body, const QString &taskName)
    {
        const AccountRequestGuard::Check check = m_binding->accountRequest(key);
        if (!check()) return;
        sendPage(check, loading, apply, take, std::move(api), std::move(body), taskName);
    }
    // The same under an account request `check` already taken.
    template<typename Self>
    void sendPage(AccountRequestGuard::Check check, bool &loading, void (Self::*apply)(),
                  void (Self::*take)(const ResponseEntity &), API api, core::Json body, const QString &taskName)
    {
        Self *self = static_cast<Self *>(this);
        loading = true;
        (self->*apply)();
        core::spawnDetached(sendLearningRequestFor<Self>(self, std::move(check), take, std::move(api), std::move(body)),
                            taskName);
    }

    AccountRefreshBinding *m_binding = nullptr;
    LearningListArea *m_list = nullptr;
    LearningPager *m_pager = nullptr;
};

// A bar `height` high under a dialog's title, with a separator along its foot.
class LearningRuledBar : public QWidget {
public:
    LearningRuledBar(int height, QWidget *parent);

protected:
    void paintEvent(QPaintEvent *) override;
};

// A progress ring centred in its space.
class LearningSpinner : public QWidget {
public:
    explicit LearningSpinner(int diameter = 26, QWidget *parent = nullptr);
    QSize sizeHint() const override { return {m_diameter + 8, m_diameter + 8}; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    int m_diameter;
};

// A dialog's list: a spinner, a placeholder with a message, or the rows in a scroll view.
class LearningListArea : public QWidget {
public:
    enum class State { loading, empty, rows };

    explicit LearningListArea(QWidget *parent = nullptr);

    void showLoading();
    void showEmpty(const QString &text);
    // Takes the rows (the old ones go).
    void showRows(const QList<QWidget *> &rows);
    // A list dialog's list: the spinner while `loading` with nothing yet, `emptyText` with
    // nothing, else the rows `buildRows` makes, built again only when `revision` is not the
    // one on screen.
    void showList(bool loading, bool empty, const QString &emptyText, int revision,
                  const std::function<QList<QWidget *>()> &buildRows);

    State state() const { return m_state; }
    QString emptyText() const { return m_emptyText; }
    const QList<QWidget *> &rows() const { return m_rows; }
    QScrollArea *scrollArea() const { return m_scroll; }

private:
    void clearRows();

    State m_state = State::empty;
    QStackedLayout *m_stack = nullptr;
    LearningSpinner *m_spinner = nullptr;
    EmptyDataPlaceholder *m_placeholder = nullptr;
    QString m_emptyText;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_body = nullptr;
    QVBoxLayout *m_bodyLayout = nullptr;
    QList<QWidget *> m_rows;
    int m_shownRevision = -1;
};
