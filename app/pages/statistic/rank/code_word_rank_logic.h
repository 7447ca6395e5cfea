#pragma once

// The state of the writing rank dialog: the period tab, the province filter, the last
// ranking received and my place in it. Every request runs under the keyed account check
// "rank": only the newest request's answer is applied, and none after the dialog closed
// or the account changed.

#include "data/account/account_request_guard.h"
#include "entity/http/response_entity.h"
#include "entity/rank/code_word_rank_entity.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QStringList>

#include <functional>
#include <memory>

class CodeWordRankLogic : public std::enable_shared_from_this<CodeWordRankLogic> {
public:
    using Sender = std::function<QCoro::Task<ResponseEntity>(qint64 type, QString province, QString city)>;
    static constexpr const char *kAllCountry = "全国";
    static constexpr const char *kMyProvincePrefix = "我所在省份-";

    // Unset sender: GET /app/user/rank through the HTTP client.
    explicit CodeWordRankLogic(Sender sender = {}, std::unique_ptr<AccountRequestGuard> guard = {});
    ~CodeWordRankLogic();
    void close();
    bool isClosed() const { return m_closed; }

    std::function<void()> onChanged;
    // Shows a failure (a toast unless replaced).
    std::function<void(const QString &)> onFailure;

    int tab() const { return m_tab; }
    qint64 type() const { return m_type; }
    QString province() const { return m_province; }
    QString city() const { return m_city; }
    const QList<CodeWordRankEntity> &entries() const { return m_entries; }
    int myIndex() const { return m_myIndex; }
    QString provinceLabel() const;
    // "-" when I am not in the list.
    QString myRankText() const;
    qint64 myWordCount() const;

    static qint64 typeForTab(int tab);
    // "全国", "我所在省份-<province>" when provinceCity is one province and one city
    // joined by "-", then every province.
    static QStringList provinceOptions(const std::optional<QString> &provinceCity, const QStringList &provinces);
    // What a picked option filters by ("" for the whole country).
    static QString provinceForOption(const QString &option);

    QCoro::Task<> request();
    void setTab(int tab);
    void pickProvince(const QString &option);

private:
    void changed();
    void apply(const QList<CodeWordRankEntity> &entries);

    Sender m_sender;
    std::unique_ptr<AccountRequestGuard> m_guard;
    bool m_closed = false;
    int m_tab = 0;
    qint64 m_type = 3;
    QString m_province;
    QString m_city;
    QList<CodeWordRankEntity> m_entries;
    int m_myIndex = -1;
};
