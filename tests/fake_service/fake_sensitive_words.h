#pragma once

// The service's cloud sensitive-word list: each account's words with their ids and its
// limit, the merge import (lines and separators split as the service does, counts of
// the merge), delete by id and clear. Any route can be held or made to fail.
//
//   fake::SensitiveWordService words(service);
//   words.addAccount(token, 7);
//   words.addWord(7, "甲");

#include "fake_service/fake_service.h"

#include <QHash>
#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

namespace fake {

class SensitiveWordService {
public:
    explicit SensitiveWordService(Service &service);

    void addAccount(const QString &token, qint64 userId);
    qint64 addWord(qint64 userId, const QString &word);
    void setLimit(qint64 userId, qint64 limit) { m_limits[userId] = limit; }
    QStringList words(qint64 userId) const;

    std::optional<int> failStatus;
    QString failMessage = QStringLiteral("服务繁忙");
    bool holdList = false;
    bool holdImport = false;
    bool holdDelete = false;
    bool holdClear = false;

    QList<nlohmann::ordered_json> imports;
    QList<nlohmann::ordered_json> deletes;
    int listRequests = 0;
    int clearRequests = 0;

    Reply listReply(const Request &request);
    Reply importReply(const Request &request);
    Reply deleteReply(const Request &request);
    Reply clearReply(const Request &request);

private:
    struct Word {
        qint64 id;
        QString word;
    };
    std::optional<qint64> userOf(const Request &request) const;
    nlohmann::ordered_json items(qint64 userId) const;

    QHash<QString, qint64> m_tokens;
    QHash<qint64, QList<Word>> m_words;
    QHash<qint64, qint64> m_limits;
    qint64 m_nextId = 100;
};

} // namespace fake
