#pragma once

// One page of a youth list reply, and what a request for a record came to. A page never
// fails on its own keys: a list that is not a list is empty, a count that is not a number
// takes its default, and an element that is not an object becomes an item with all
// defaults in its place.

#include "core/json/json.h"
#include "pages/youth/data/youth_values.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <exception>
#include <optional>

template<typename T>
struct YouthPage {
    QList<T> list;
    int currentPage = 1;
    int totalPage = 1;
    int pageSize = 0;
    int totalCount = 0;
    // Only the notification list carries it: absent when the reply has no such key.
    std::optional<int> unreadCount;

    template<typename ItemFromJson>
    static YouthPage fromJson(const core::Json &json, ItemFromJson itemFromJson)
    {
        YouthPage page;
        const core::Json map = youth_values::mapValue(json);
        const auto field = [&map](const char *key) -> core::Json {
            const auto it = map.find(key);
            return it == map.end() ? core::Json() : *it;
        };
        const core::Json items = field("list");
        if (items.is_array()) {
            for (const core::Json &item : items) page.list.append(itemFromJson(youth_values::mapValue(item)));
        }
        page.currentPage = int(youth_values::intValue(field("currentPage"), 1));
        page.totalPage = int(youth_values::intValue(field("totalPage"), 1));
        page.pageSize = int(youth_values::intValue(field("pageSize"), 0));
        page.totalCount = int(youth_values::intValue(field("totalCount"), 0));
        if (map.contains("unreadCount")) page.unreadCount = int(youth_values::intValue(field("unreadCount"), 0));
        return page;
    }
};

// Where a paged list behind a login stands: the page it shows and how that went.
template<typename T>
struct YouthListState {
    QList<T> items;
    int page = 1;
    int totalPages = 1;
    int total = 0;
    bool loading = true;
    bool loginRequired = false;
    std::optional<QString> error;
    // The rows on screen no longer match `items`.
    bool rowsStale = true;

    // A request starts (the login holds).
    void start()
    {
        loading = true;
        loginRequired = false;
        error.reset();
    }
    // The login was declined: nothing held, the login asked for.
    void loginDeclined()
    {
        loading = false;
        loginRequired = true;
        error.reset();
        items.clear();
        rowsStale = true;
    }
    // Signed out: as a declined login, back on the first of one page.
    void signOut()
    {
        loginDeclined();
        page = 1;
        totalPages = 1;
        total = 0;
    }
    // A page arrived (a page count of none counts as one).
    void take(const YouthPage<T> &reply)
    {
        items = reply.list;
        page = reply.currentPage;
        totalPages = reply.totalPage > 0 ? reply.totalPage : 1;
        total = reply.totalCount;
        rowsStale = true;
    }
    // A request failed with `message`: kept as the failure when nothing is shown; true
    // when rows are shown, which the failure is then told over in a toast.
    bool failOverRows(const QString &message)
    {
        if (!items.isEmpty()) return true;
        error = message;
        return false;
    }
};

// What one request for a record came to: the record, or why there is none.
template<typename T>
struct YouthFetched {
    std::optional<T> value;
    std::exception_ptr failure;
};

// Awaits `request`, keeping its failure instead of throwing it.
template<typename T>
QCoro::Task<YouthFetched<T>> youthFetch(QCoro::Task<T> request)
{
    YouthFetched<T> fetched;
    try {
        fetched.value = co_await std::move(request);
    } catch (...) {
        fetched.failure = std::current_exception();
    }
    co_return fetched;
}
