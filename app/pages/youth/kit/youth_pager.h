#pragma once

// The bar under a paged youth list: "共 n 条", the previous and next actions, a page
// field with the page count and "跳转". It never changes pages by itself: it asks
// through onPageChanged and the owner hands in the new page. With no items it shows
// nothing and takes no room. Enter in the field jumps even while a page loads.

#include "event/event_bus.h"
#include "pages/youth/data/youth_page.h"
#include "pages/youth/kit/youth_tags.h"

#include <QList>
#include <QMargins>
#include <QVBoxLayout>
#include <QWidget>

#include <functional>
#include <vector>

class CenteredSingleLineTextField;
class QLabel;
class QScrollArea;
class YouthTextAction;

class YouthPager : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 50;
    static constexpr int kFieldWidth = 52;

    struct Params {
        int page = 1;
        int totalPages = 1;
        int total = 0;
        bool loading = false;
        std::function<void(int page)> onPageChanged{};
    };

    explicit YouthPager(Params params, QWidget *parent = nullptr);

    // Replaces the inputs; a different page puts that page in the field.
    void setParams(Params params);
    const Params &params() const { return m_params; }

    // Reads the field: a page from 1 to the count other than the current one is asked
    // for; the current page does nothing; anything else is told in a toast and the
    // field shows the current page again.
    void jump();

    QLabel *totalLabel() const { return m_total; }
    QLabel *pageCountLabel() const { return m_pageCount; }
    YouthTextAction *previousAction() const { return m_previous; }
    YouthTextAction *nextAction() const { return m_next; }
    YouthTextAction *jumpAction() const { return m_jump; }
    CenteredSingleLineTextField *field() const { return m_field; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    void apply();
    void sync();
    void ask(int page);

    Params m_params;
    QLabel *m_total = nullptr;
    QLabel *m_of = nullptr;
    QLabel *m_pageCount = nullptr;
    YouthTextAction *m_previous = nullptr;
    YouthTextAction *m_next = nullptr;
    YouthTextAction *m_jump = nullptr;
    CenteredSingleLineTextField *m_field = nullptr;
};

// The body of a paged youth list, made in its owner's column: the state view (loading,
// a login, a failure, nothing to show) and the rows in a scroll area take the room in
// turn; the pager sits under both.
struct YouthPagedList {
    YouthStateView *state = nullptr;
    QScrollArea *scroll = nullptr;
    // The rows' column, 10 apart, a stretch last.
    QVBoxLayout *rows = nullptr;
    YouthPager *pager = nullptr;

    static YouthPagedList addTo(QVBoxLayout *column, QWidget *owner, QMargins margins = {20, 18, 20, 22});

    // Starts a paged list dialog's body in `owner`: a logout (held in `subscriptions`)
    // calls `onLogout`, a theme change marks the rows stale and calls `rebuild`; then
    // `rebuild` draws it and `loadFirst` runs once the dialog is on the layer.
    static void begin(QWidget *owner, std::vector<EventSubscription> &subscriptions, bool &rowsStale,
                      std::function<void()> onLogout, std::function<void()> rebuild, std::function<void()> loadFirst);

    // Shows the rows, or else the state view with `state`.
    void show(bool rowsShown, YouthStateView::Params state) const;

    // The rows when `gate` lets the content show, else the state view it asks for.
    void showGated(const YouthGate &gate) const;
    // The same for where `list` stands; `gate` gives the texts and actions.
    template<typename T>
    void showGated(const YouthListState<T> &list, YouthGate gate) const
    {
        gate.hasContent = !list.items.isEmpty();
        gate.loading = list.loading;
        gate.loginRequired = list.loginRequired;
        gate.error = list.error;
        showGated(gate);
    }

    void scrollToTop() const;

    // Drops the rows in `shown` and puts one made by `make(item, list)` for each of
    // `items` in their place, above the stretch.
    template<typename Row, typename Item, typename Make>
    void replaceRows(QList<Row *> &shown, const QList<Item> &items, Make make) const
    {
        for (Row *row : shown) {
            row->hide();
            rows->removeWidget(row);
            row->deleteLater();
        }
        shown.clear();
        QWidget *list = rows->parentWidget();
        for (const Item &item : items) {
            Row *row = make(item, list);
            rows->insertWidget(rows->count() - 1, row);
            shown.append(row);
        }
    }
};
