#pragma once

// The speech side of the fake service (/app/speech/…): the user's catalogue, download
// orders (the create request must carry a signature: verifySignaturesWith on the service
// checks its value) and their outcome reports.
//
//   fake::SpeechService speech(service);
//   speech.catalog = {{"userId", 7}, {"serverTime", 1}, {"packages", nlohmann::ordered_json::array()}};
//   speech.order = {{"orderNo", "A1"}, {"sha256", "…"}, {"downloadUrl", "…"}, {"sizeBytes", 10}};

#include "fake_service/fake_service.h"

#include <QList>

#include <nlohmann/json.hpp>

#include <optional>
#include <utility>

namespace fake {

class SpeechService {
public:
    explicit SpeechService(Service &service);

    // The data of GET /app/speech/catalog.
    nlohmann::ordered_json catalog = nlohmann::ordered_json::object();
    // The data of POST /app/speech/downloads (the order).
    nlohmann::ordered_json order = nlohmann::ordered_json::object();
    // Outcome reports seen: {"orderNo", "action", "body"}.
    QList<nlohmann::ordered_json> reports;
    // Answers every route with this envelope instead, when set (status, message).
    std::optional<std::pair<int, QString>> failWith;
    // Create requests that came without an X-SIGNATURE header (refused with 403).
    int unsignedCreates = 0;

    // A voice package archive at `path` (GET). A "Range: bytes=N-" is answered as
    // `rangeAnswer` says; `cutAfter` sends only that many bytes of the reply's body.
    enum class RangeAnswer { honour, whole, startElsewhere, otherTotal, endsEarly };
    void serveFile(const QString &path, const QByteArray &bytes);
    RangeAnswer rangeAnswer = RangeAnswer::honour;
    std::optional<qsizetype> cutAfter;
    // Sends only that many bytes of the body, then keeps the connection open and silent.
    std::optional<qsizetype> stallAfter;
    // The Range header of each file request ("" without one).
    QList<QByteArray> ranges;

private:
    Service &m_service;
};

} // namespace fake
