#pragma once

// The stand-in's public face: a fake::Service that journals every request, checks the
// request signatures, answers the faults switched on for an area, and hands every
// other request to the inner service where the builders' routes live. The relay is
// what lets the stand-in see each reply's status (and swap it for a fault) without
// reaching into the builders.

#include "fake_service/fake_service.h"

#include <QFile>
#include <QHash>
#include <QObject>
#include <QString>

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>

class QNetworkAccessManager;

namespace standin {

// One line per answered request: "<time> <METHOD> <path> <status>", the status being
// the HTTP status, "close" for a connection closed without a reply.
class Journal {
public:
    // An empty path writes to stdout.
    explicit Journal(const QString &path);
    void write(const QByteArray &method, const QString &path, const QString &status);

private:
    QFile m_file;
};

// What an area's routes answer while a fault is switched on.
struct Fault {
    enum class Kind { none, status500, malformed, emptyData, delay, close, appliedThenClose };
    Kind kind = Kind::none;
    int delayMs = 3000;
    int remaining = -1; // requests still to take the fault; -1 for all of them
};

// The area of a path: the segment after "/app/" (after "/app/v2/" for the v2 routes).
QString areaOf(const QString &path);
// The fault named by a control request's text; nothing for an unknown name.
std::optional<Fault::Kind> faultKind(const QString &name);

class Relay : public QObject {
public:
    // Relays `front`'s requests (those no exact route of `front` answers) to
    // `innerPort` on 127.0.0.1. An empty `secret` turns the signature check off.
    Relay(fake::Service &front, quint16 innerPort, Journal &journal, QString secret);

    // Takes every request no exact route of the front answers. Called last: the front's
    // prefix routes answer in the order they were added.
    void install();

    // Changes a JSON reply of the inner service before it leaves (the world fills in
    // what the builders leave generic). Compressed replies pass unchanged.
    std::function<void(const fake::Request &request, nlohmann::ordered_json &body)> rewrite;

    // Switches `area` ("all" for every area) to the fault; Kind::none clears it.
    void setFault(const QString &area, const Fault &fault);
    nlohmann::ordered_json faults() const;

    // Journals a request the front answered itself (control routes, media).
    void journal(const fake::Request &request, int status) { m_journal.write(request.method, request.path, QString::number(status)); }

private:
    fake::Reply handle(const fake::Request &request);
    void forward(const std::shared_ptr<fake::HeldReply> &held, const Fault &fault);
    std::optional<Fault> takeFault(const QString &path);

    fake::Service &m_front;
    quint16 m_innerPort;
    Journal &m_journal;
    QString m_secret;
    QNetworkAccessManager *m_network;
    QHash<QString, Fault> m_faults;
};

} // namespace standin
