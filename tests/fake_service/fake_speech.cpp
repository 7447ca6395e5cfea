#include "fake_service/fake_speech.h"

namespace fake {

SpeechService::SpeechService(Service &service) : m_service(service)
{
    m_service.route("GET", QStringLiteral("/app/speech/catalog"), [this](const Request &) {
        if (failWith) return Reply::envelope(failWith->first, failWith->second);
        return Reply::envelope(200, QStringLiteral("ok"), catalog);
    });
    m_service.route("POST", QStringLiteral("/app/speech/downloads"), [this](const Request &r) {
        if (!r.hasHeader("X-SIGNATURE")) {
            ++unsignedCreates;
            return Reply::envelope(403, QStringLiteral("签名校验失败"));
        }
        if (failWith) return Reply::envelope(failWith->first, failWith->second);
        return Reply::envelope(200, QStringLiteral("ok"), order);
    });
    m_service.routePrefix("POST", QStringLiteral("/app/speech/downloads/"), [this](const Request &r) {
        const QString rest = r.path.mid(QStringLiteral("/app/speech/downloads/").size());
        const qsizetype slash = rest.lastIndexOf(u'/');
        const QString orderNo = rest.left(slash);
        const QString action = rest.mid(slash + 1);
        if (slash <= 0 || (action != QStringLiteral("complete") && action != QStringLiteral("failure")))
            return Reply::envelope(404, QStringLiteral("not found"));
        nlohmann::ordered_json report{{"orderNo", orderNo.toStdString()}, {"action", action.toStdString()}, {"body", r.json()}};
        reports.append(report);
        if (failWith) return Reply::envelope(failWith->first, failWith->second);
        return Reply::envelope(200, QStringLiteral("ok"), order);
    });
}

} // namespace fake
