#include "fake_service/fake_sensitive_words.h"

#include <QRegularExpression>

namespace fake {

SensitiveWordService::SensitiveWordService(Service &service)
{
    service.route("GET", QStringLiteral("/app/editor-sensitive-word/list"), [this](const Request &request) {
        ++listRequests;
        if (holdList) return Reply::hold();
        return listReply(request);
    });
    service.route("POST", QStringLiteral("/app/editor-sensitive-word/import/merge"), [this](const Request &request) {
        imports.append(request.json());
        if (holdImport) return Reply::hold();
        return importReply(request);
    });
    service.route("POST", QStringLiteral("/app/editor-sensitive-word/delete"), [this](const Request &request) {
        deletes.append(request.json());
        if (holdDelete) return Reply::hold();
        return deleteReply(request);
    });
    service.route("POST", QStringLiteral("/app/editor-sensitive-word/clear"), [this](const Request &request) {
        ++clearRequests;
        if (holdClear) return Reply::hold();
        return clearReply(request);
    });
}

void SensitiveWordService::addAccount(const QString &token, qint64 userId)
{
    m_tokens.insert(token, userId);
}

qint64 SensitiveWordService::addWord(qint64 userId, const QString &word)
{
    const qint64 id = m_nextId++;
    m_words[userId].append({id, word});
    return id;
}

QStringList SensitiveWordService::words(qint64 userId) const
{
    QStringList out;
    for (const Word &w : m_words.value(userId)) out.append(w.word);
    return out;
}

std::optional<qint64> SensitiveWordService::userOf(const Request &request) const
{
    const auto header = request.header("Authorization");
    if (!header || !header->startsWith("Bearer ")) return std::nullopt;
    const QString token = QString::fromUtf8(header->mid(7));
    if (!m_tokens.contains(token)) return std::nullopt;
    return m_tokens.value(token);
}

nlohmann::ordered_json SensitiveWordService::items(qint64 userId) const
{
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const Word &w : m_words.value(userId))
        list.push_back({{"id", w.id}, {"word", w.word.toStdString()}, {"updatedAt", "2026-12-01 10:00:00"}});
    return list;
}

Reply SensitiveWordService::listReply(const Request &request)
{
    const auto user = userOf(request);
    if (!user) return Reply::envelope(401, QStringLiteral("请先登录"));
    if (failStatus) return Reply::envelope(*failStatus, failMessage);
    nlohmann::ordered_json data = {{"enabled", true}, {"limit", m_limits.value(*user, 500)}, {"items", items(*user)}};
    return Reply::envelope(200, QStringLiteral("ok"), data);
}

Reply SensitiveWordService::importReply(const Request &request)
{
    const auto user = userOf(request);
    if (!user) return Reply::envelope(401, QStringLiteral("请先登录"));
    if (failStatus) return Reply::envelope(*failStatus, failMessage);
    const nlohmann::ordered_json body = request.json();
    if (!body.is_object() || !body.contains("content") || !body["content"].is_string())
        return Reply::envelope(400, QStringLiteral("参数错误"));
    const QString content = QString::fromStdString(body["content"].get<std::string>());
    const QStringList lines = content.split(QRegularExpression(QStringLiteral("\\r\\n|\\n|\\r")));
    qint64 valid = 0, inserted = 0, duplicates = 0, invalid = 0, overflow = 0;
    const qint64 limit = m_limits.value(*user, 500);
    for (const QString &raw : lines) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')) || line.startsWith(QStringLiteral("//"))) {
            ++invalid;
            continue;
        }
        ++valid;
        for (const QString &entry : line.split(QRegularExpression(QStringLiteral("[,，、;；\\t]+")), Qt::SkipEmptyParts)) {
            const QString word = entry.trimmed();
            if (words(*user).contains(word)) {
                ++duplicates;
            } else if (m_words.value(*user).size() >= limit) {
                ++overflow;
            } else {
                addWord(*user, word);
                ++inserted;
            }
        }
    }
    nlohmann::ordered_json data = {{"totalLines", lines.size()}, {"validLines", valid},       {"insertedCount", inserted},
                                   {"duplicateCount", duplicates}, {"invalidLines", invalid}, {"overflowCount", overflow},
                                   {"limit", limit},               {"items", items(*user)}};
    return Reply::envelope(200, QStringLiteral("ok"), data);
}

Reply SensitiveWordService::deleteReply(const Request &request)
{
    const auto user = userOf(request);
    if (!user) return Reply::envelope(401, QStringLiteral("请先登录"));
    if (failStatus) return Reply::envelope(*failStatus, failMessage);
    const nlohmann::ordered_json body = request.json();
    if (!body.is_object() || !body.contains("id") || !body["id"].is_number_integer())
        return Reply::envelope(400, QStringLiteral("参数错误"));
    const qint64 id = body["id"].get<qint64>();
    QList<Word> &list = m_words[*user];
    list.removeIf([id](const Word &w) { return w.id == id; });
    return Reply::envelope(200);
}

Reply SensitiveWordService::clearReply(const Request &request)
{
    const auto user = userOf(request);
    if (!user) return Reply::envelope(401, QStringLiteral("请先登录"));
    if (failStatus) return Reply::envelope(*failStatus, failMessage);
    m_words[*user].clear();
    return Reply::envelope(200);
}

} // namespace fake
