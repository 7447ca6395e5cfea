/*
 * Answers the speech routes from public members, read anew at each request, so a test can change
 * the catalogue, the order or a fault between two calls. The handlers also write back what they
 * saw: unsigned creates, outcome reports and Range headers. They hold a pointer to this object, so
 * it must stay alive and in place while the service can still receive requests.
 */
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
        // A missing slash gives -1 and an empty order number gives 0, so both end here;
        // "A1/complete" gives slash 2 and passes.
        if (slash <= 0 || (action != QStringLiteral("complete") && action != QStringLiteral("failure")))
            return Reply::envelope(404, QStringLiteral("not found"));
        nlohmann::ordered_json report{{"orderNo", orderNo.toStdString()}, {"action", action.toStdString()}, {"body", r.json()}};
        // Logged before the failWith check, so a report that is answered with a failure still
        // shows up in `reports`.
        reports.append(report);
        if (failWith) return Reply::envelope(failWith->first, failWith->second);
        return Reply::envelope(200, QStringLiteral("ok"), order);
    });
}

void SpeechService::serveFile(const QString &path, const QByteArray &bytes)
{
    m_service.route("GET", path, [this, bytes](const Request &r) {
        const QByteArray range = r.header("Range").value_or(QByteArray());
        ranges.append(range);
        qsizetype start = 0;
        // "bytes=500-" has 10 characters, so mid(6, 3) yields 500. Text that is not a number
        // yields 0, which leads to the whole file.
        if (range.startsWith("bytes=") && range.endsWith("-")) start = range.mid(6, range.size() - 7).toLongLong();
        Reply reply;
        if (start <= 0 || rangeAnswer == RangeAnswer::whole || start >= bytes.size()) {
            reply = Reply::bytes(200, bytes, "application/zip");
        } else {
            const qsizetype total = bytes.size();
            qsizetype first = start;
            qsizetype last = total - 1;
            qsizetype announcedTotal = total;
            if (rangeAnswer == RangeAnswer::startElsewhere) first = start - 1;
            if (rangeAnswer == RangeAnswer::otherTotal) announcedTotal = total + 1;
            // With 10 bytes and start 4, this sends bytes 4 to 8 and announces "bytes 4-8/10".
            if (rangeAnswer == RangeAnswer::endsEarly) last = total - 2;
            reply = Reply::bytes(206, bytes.mid(first, last - first + 1), "application/zip");
            reply.withHeader("Content-Range",
                             "bytes " + QByteArray::number(first) + "-" + QByteArray::number(last) + "/" +
                                 QByteArray::number(announcedTotal));
        }
        // When both are set, the cut wins and the stall is ignored.
        if (cutAfter) reply.cutAfter(*cutAfter);
        else if (stallAfter) reply.stallAfter(*stallAfter);
        return reply;
    });
}

} // namespace fake
