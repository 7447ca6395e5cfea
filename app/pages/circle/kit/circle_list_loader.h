#pragma once

// The pager of every community list: one loader per list on screen, for that list's
// whole life. It asks for one page at a time, ties the pages of a list to a server-side
// list session (header X-Circle-List-Session) so the order stays stable between pages,
// drops replies that come back after the list was started anew, the account changed or
// the loader was disposed, recovers once from an expired session (HTTP 410) and can
// reload every page loaded so far in one call. It holds no items: callers read the page
// envelope (circlePageFromJson) and merge with mergeCircleItems.
//
// A list is named by its fingerprint: the compact JSON of [url, method, account key,
// body without "page" with sorted keys (or null), query likewise]. The page number
// never enters it; any filter, the endpoint or the account does.
//
// Replies that are stale give nothing (std::nullopt): callers then change nothing and
// show nothing. The state lives in a shared object each running request holds, so the
// loader may be destroyed while a request is in flight.

#include "data/http/api.h"
#include "entity/http/response_entity.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QString>

#include "core/json/json.h"

#include <functional>
#include <memory>
#include <optional>

class CircleListLoader {
public:
    static constexpr const char *kSessionHeader = "X-Circle-List-Session";
    static constexpr const char *kInvalidPageMessage = "列表更新失败，请重试";
    // How far reloadLoaded goes past the pages it set out to reload: a service that
    // keeps answering a larger page total, or a check that is never satisfied, must not
    // keep it sending.
    static constexpr int kReloadExtraPages = 10;

    using AccountKeyFn = std::function<QString()>;
    using ReadyFn = std::function<bool()>;
    // Whether the raw items gathered so far are enough.
    using SatisfiedFn = std::function<bool(const core::Json &items)>;

    // Unset functions read the account: "<session generation>:<token>" and the
    // session-ready flag.
    explicit CircleListLoader(AccountKeyFn accountKey = {}, ReadyFn isReady = {});
    ~CircleListLoader();
    CircleListLoader(const CircleListLoader &) = delete;
    CircleListLoader &operator=(const CircleListLoader &) = delete;

    // The first page (reset, or a list other than the loaded one) or the next page.
    // `data` is the body of a body-carrying endpoint (null: none), `queryParameters` the
    // query of the others; the loader adds "page" to the one it sends. Gives the reply
    // of the last request sent, whatever its status (but a success that carries no
    // page with a list gives _invalidPageResponse()), or nothing when nothing was sent
    // or the reply is stale. Throws what the request throws, except the session-changed
    // error, which counts as stale.
    QCoro::Task<std::optional<ResponseEntity>> load(API api, bool reset, core::Json data = nullptr,
                                                    core::Json queryParameters = nullptr);
    // Reloads, in a new list session, the pages of a query list loaded so far (page 1
    // only for another list) and more while `isSatisfied` says no, answering one page
    // envelope with all their items; a broken page gives _invalidPageResponse().
    QCoro::Task<std::optional<ResponseEntity>> reloadLoaded(API api, SatisfiedFn isSatisfied,
                                                            core::Json queryParameters);

    // Every running request turns stale; the loader is empty again.
    void invalidate();
    // invalidate(), and nothing is sent any more.
    void dispose();

    int currentPage() const;
    int totalPages() const;
    bool loading() const;
    qint64 generation() const;
    bool isDisposed() const;
    QString sessionId() const;
    std::optional<QString> fingerprint() const;

    // The fingerprint of a request.
    static QString fingerprintOf(const API &api, const QString &accountKey, const core::Json &data,
                                 const core::Json &queryParameters);
    // None (null) for none; else the same entries without "page", keys in ascending
    // code-unit order.
    static core::Json _filters(const core::Json &map);
    // Status -1, "列表更新失败，请重试", no data, failure kind invalidResponse.
    static ResponseEntity _invalidPageResponse();
    // The account key of the running account: "<generation>:<token>".
    static QString defaultAccountKey();

    struct State;

private:
    std::shared_ptr<State> m_state;
};

// Merges freshly parsed items into the list on screen by key, in one pass: an item
// already there keeps its place and takes the fresher copy; new items follow in the
// server's order; an item twice among the new ones ends up once, at its first place,
// in its last version; items without a key are dropped (from both). With `reset` the
// list starts empty.
template<typename T, typename KeyOf>
void mergeCircleItems(QList<T> &target, const QList<T> &incoming, KeyOf keyOf, bool reset)
{
    using Key = typename std::invoke_result_t<KeyOf, const T &>::value_type;
    QList<T> merged;
    merged.reserve((reset ? 0 : target.size()) + incoming.size());
    QHash<Key, qsizetype> index;
    index.reserve((reset ? 0 : target.size()) + incoming.size());
    const auto take = [&](const T &item) {
        const auto key = keyOf(item);
        if (!key) return;
        const auto it = index.constFind(*key);
        if (it == index.constEnd()) {
            index.insert(*key, merged.size());
            merged.append(item);
        } else {
            merged[*it] = item;
        }
    };
    if (!reset)
        for (const T &item : std::as_const(target)) take(item);
    for (const T &item : incoming) take(item);
    target = std::move(merged);
}
