/*
 * Relays what reaches a public port to an inner service on loopback and sends back its answer,
 * with faults put in on the way. A request passes the signature check, then takes at most one
 * fault. Faults that need no inner answer are replied to at once; the rest are held while a copy
 * of the request goes to the inner port. The held reply is released when that copy finishes, after
 * the optional rewrite of its JSON, and the journal line is written just before the answer goes
 * out.
 */
#include "stand_in/stand_in_relay.h"

#include "fake_service/fake_checks.h"

#include <QDateTime>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <cstdio>

namespace standin {

Journal::Journal(const QString &path)
{
    if (path.isEmpty()) {
        if (!m_file.open(stdout, QIODevice::WriteOnly | QIODevice::Unbuffered))
            std::fprintf(stderr, "stand_in_service: cannot write the journal to stdout\n");
    } else {
        // Appending keeps the lines of earlier runs, so a test that reuses a path must skip what
        // is already there.
        m_file.setFileName(path);
        if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
            std::fprintf(stderr, "stand_in_service: cannot open the journal %s\n", qPrintable(path));
    }
}

void Journal::write(const QByteArray &method, const QString &path, const QString &status)
{
    // A journal that failed to open drops its lines silently after the one message on stderr;
    // requests are still answered.
    if (!m_file.isOpen()) return;
    // Unbuffered and one write a line: a test polling the file never reads half a line.
    const QByteArray line = QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss.zzz")).toUtf8() + ' '
                            + method + ' ' + path.toUtf8() + ' ' + status.toUtf8() + '\n';
    m_file.write(line);
}

// "/app/room/list" gives "room", "/app/v2/circle/feed" gives "circle" and "/media/a.png" gives
// "media". A bare "/app/v2" has nothing after the version and gives "v2"; "/" gives an empty
// string.
QString areaOf(const QString &path)
{
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.size() < 2 || parts[0] != QLatin1String("app")) return parts.value(0);
    if (parts[1] == QLatin1String("v2") && parts.size() > 2) return parts[2];
    return parts[1];
}

// Names are matched exactly, case included. "none" is a known name and gives Kind::none, which
// clears a fault, while an unknown name gives no value at all.
std::optional<Fault::Kind> faultKind(const QString &name)
{
    static const QHash<QString, Fault::Kind> kinds = {
        {QStringLiteral("none"), Fault::Kind::none},
        {QStringLiteral("500"), Fault::Kind::status500},
        {QStringLiteral("malformed"), Fault::Kind::malformed},
        {QStringLiteral("emptyData"), Fault::Kind::emptyData},
        {QStringLiteral("delay"), Fault::Kind::delay},
        {QStringLiteral("close"), Fault::Kind::close},
        {QStringLiteral("appliedThenClose"), Fault::Kind::appliedThenClose},
    };
    const auto it = kinds.constFind(name);
    if (it == kinds.constEnd()) return std::nullopt;
    return *it;
}

namespace {

// Areas a person names in more than one way.
QString canonicalArea(const QString &area)
{
    // Faults are looked up by what areaOf cuts from a path, so an alias has to become that
    // segment: a fault stored under "rooms" would never meet a request to "/app/room/...".
    if (area == QLatin1String("rooms") || area == QLatin1String("spelling")) return QStringLiteral("room");
    if (area == QLatin1String("youth")) return QStringLiteral("youth-home");
    if (area == QLatin1String("community")) return QStringLiteral("circle");
    return area;
}

// The reverse of faultKind; the two lists must stay in step so that a listed fault can be set
// again by its name.
const char *kindName(Fault::Kind kind)
{
    switch (kind) {
    case Fault::Kind::none: return "none";
    case Fault::Kind::status500: return "500";
    case Fault::Kind::malformed: return "malformed";
    case Fault::Kind::emptyData: return "emptyData";
    case Fault::Kind::delay: return "delay";
    case Fault::Kind::close: return "close";
    case Fault::Kind::appliedThenClose: return "appliedThenClose";
    }
    return "none";
}

// Headers that belong to one connection or one body length. Each side of the relay sets its own; a
// copied Content-Length would be wrong once a rewrite changes the body's size.
bool hopByHop(const QByteArray &name)
{
    for (const char *skipped : {"Host", "Content-Length", "Connection", "Keep-Alive", "Transfer-Encoding"})
        if (name.compare(skipped, Qt::CaseInsensitive) == 0) return true;
    return false;
}

} // namespace

Relay::Relay(fake::Service &front, quint16 innerPort, Journal &journal, QString secret)
    : m_front(front), m_innerPort(innerPort), m_journal(journal), m_secret(std::move(secret)),
      m_network(new QNetworkAccessManager(this))
{
    // A redirect of the inner service goes back to the client as it is, instead of being followed
    // here.
    m_network->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

void Relay::install()
{
    // Every path of every method that no exact route of the front answers.
    for (const char *method : {"GET", "POST", "PUT", "DELETE", "PATCH", "HEAD"})
        m_front.routePrefix(method, QStringLiteral("/"), [this](const fake::Request &r) { return handle(r); });
}

// Setting an area again replaces its whole entry, the remaining count included.
void Relay::setFault(const QString &area, const Fault &fault)
{
    const QString key = canonicalArea(area);
    if (fault.kind == Fault::Kind::none)
        m_faults.remove(key);
    else
        m_faults.insert(key, fault);
}

nlohmann::ordered_json Relay::faults() const
{
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (auto it = m_faults.constBegin(); it != m_faults.constEnd(); ++it)
        list.push_back({{"area", it.key().toStdString()},
                        {"fault", kindName(it->kind)},
                        {"delayMs", it->delayMs},
                        {"remaining", it->remaining}});
    return list;
}

// The path's own area is tried before "all", and only the entry that matches is counted down. With
// remaining 2, the first request leaves 1 and the second removes the entry; -1 is not above 0, so
// it never runs out.
std::optional<Fault> Relay::takeFault(const QString &path)
{
    for (const QString &key : {areaOf(path), QStringLiteral("all")}) {
        auto it = m_faults.find(key);
        if (it == m_faults.end()) continue;
        // Copied first, because the erase below destroys the entry.
        const Fault fault = *it;
        if (it->remaining > 0 && --it->remaining == 0) m_faults.erase(it);
        return fault;
    }
    return std::nullopt;
}

fake::Reply Relay::handle(const fake::Request &request)
{
    // Checked before takeFault, so a refused request does not use up a counted fault. Requests
    // without the X-SIGNATURE header go on unchecked.
    if (!m_secret.isEmpty() && request.hasHeader("X-SIGNATURE") && !fake::signatureMatches(request, m_secret)) {
        m_journal.write(request.method, request.path, QStringLiteral("403"));
        return fake::Reply::envelope(403, QStringLiteral("签名校验失败"));
    }
    const Fault fault = takeFault(request.path).value_or(Fault{});
    switch (fault.kind) {
    // This fault and the next three answer here without reaching the inner service, so the request
    // changes nothing there.
    case Fault::Kind::status500:
        m_journal.write(request.method, request.path, QStringLiteral("500"));
        return fake::Reply::json(500, {{"status", 500}, {"message", "服务器开小差了，请稍后再试"}, {"data", nullptr}});
    case Fault::Kind::malformed:
        m_journal.write(request.method, request.path, QStringLiteral("200 malformed"));
        // Status 200 with JSON cut off in the middle, so the client fails in its parser and not on
        // the status.
        return fake::Reply::bytes(200, "{\"status\":200,\"message\":\"ok\",\"data\":{\"list\":[{\"id\":");
    case Fault::Kind::emptyData:
        m_journal.write(request.method, request.path, QStringLiteral("200 emptyData"));
        return fake::Reply::envelope(200, QStringLiteral("ok"), nullptr);
    case Fault::Kind::close:
        m_journal.write(request.method, request.path, QStringLiteral("close"));
        return fake::Reply::closeConnection();
    case Fault::Kind::none:
    case Fault::Kind::delay:
    case Fault::Kind::appliedThenClose:
        break;
    }
    // The front appends the held reply right after this handler returns: it is the one
    // at the list's present length.
    const qsizetype index = m_front.heldReplies().size();
    // A zero timer runs once control is back in the event loop, when the held reply is in the
    // list. The bound is checked again in case the list is shorter by then.
    QTimer::singleShot(0, this, [this, index, fault] {
        if (index < m_front.heldReplies().size()) forward(m_front.heldReplies().at(index), fault);
    });
    return fake::Reply::hold();
}

void Relay::forward(const std::shared_ptr<fake::HeldReply> &held, const Fault &fault)
{
    const fake::Request &request = held->request();
    QNetworkRequest outgoing(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_innerPort) + QString::fromUtf8(request.target)));
    outgoing.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    bool acceptsEncoding = false;
    for (const auto &[name, value] : request.headers) {
        if (hopByHop(name)) continue;
        if (name.compare("Accept-Encoding", Qt::CaseInsensitive) == 0) acceptsEncoding = true;
        outgoing.setRawHeader(name, value);
    }
    // Named by hand, so the relay passes compressed bodies on as they came.
    if (!acceptsEncoding) outgoing.setRawHeader("Accept-Encoding", "identity");

    QNetworkReply *reply = m_network->sendCustomRequest(outgoing, request.method, request.rawBody);
    // The lambda keeps its own share of the held reply, so the request it reads outlives the
    // network call.
    connect(reply, &QNetworkReply::finished, this, [this, reply, held, fault] {
        reply->deleteLater();
        const fake::Request &request = held->request();
        const QVariant statusValue = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // No status attribute means no HTTP answer came from the inner service; the client then
        // sees a closed connection too.
        if (!statusValue.isValid()) {
            m_journal.write(request.method, request.path, QStringLiteral("close"));
            held->release(fake::Reply::closeConnection());
            return;
        }
        const int status = statusValue.toInt();
        QByteArray body = reply->readAll();
        if (rewrite && reply->rawHeader("Content-Type").startsWith("application/json") && !reply->hasRawHeader("Content-Encoding")) {
            // Parsed with exceptions off: a body that is not valid JSON is discarded here and
            // passed on byte for byte.
            nlohmann::ordered_json json = nlohmann::ordered_json::parse(body.constData(), body.constData() + body.size(), nullptr, false);
            if (!json.is_discarded()) {
                rewrite(request, json);
                body = QByteArray::fromStdString(json.dump());
            }
        }
        fake::Reply answer = fake::Reply::bytes(status, body, reply->rawHeader("Content-Type"));
        for (const auto &[name, value] : reply->rawHeaderPairs())
            if (!hopByHop(name) && name.compare("Content-Type", Qt::CaseInsensitive) != 0) answer.withHeader(name, value);
        // The inner service has already carried out the request, so its effect stays while the
        // client sees only a lost connection. This is the case for testing retries.
        if (fault.kind == Fault::Kind::appliedThenClose) {
            m_journal.write(request.method, request.path, QStringLiteral("%1 applied, close").arg(status));
            held->release(fake::Reply::closeConnection());
            return;
        }
        // Only the answer waits; the inner service has done its work before the delay starts. The
        // journal line is written at release, so its time is that of the answer.
        if (fault.kind == Fault::Kind::delay) {
            QTimer::singleShot(fault.delayMs, this, [this, held, answer, status] {
                m_journal.write(held->request().method, held->request().path, QStringLiteral("%1 delayed").arg(status));
                held->release(answer);
            });
            return;
        }
        m_journal.write(request.method, request.path, QString::number(status));
        held->release(answer);
    });
}

} // namespace standin
