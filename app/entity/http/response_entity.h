#pragma once

// The reply envelope of every server call: the service's own envelope when a usable
// reply came back, or one the HTTP client makes up for a failure. Status 200 is
// success; `failureKind` tells a parsed reply (`none`) from a failure of the road.

#include "entity/http/http_failure_kind.h"

#include <QString>

#include "core/json/json.h"

class ResponseEntity {
public:
    int status = -1;
    QString message;
    // The reply's "data" exactly as decoded; null when absent (always null in an
    // envelope made up by the client).
    nlohmann::ordered_json data;
    HttpFailureKind failureKind = HttpFailureKind::none;

    ResponseEntity() = default;
    ResponseEntity(int status, QString message, nlohmann::ordered_json data = nullptr,
                   HttpFailureKind failureKind = HttpFailureKind::none)
        : status(status), message(std::move(message)), data(std::move(data)), failureKind(failureKind)
    {
    }

    bool isSuccess() const { return status == 200; }

    // Whether the reply carries data: "data" is present and not null, and, when it is a
    // map or a list, not empty. A route that must bring data treats a success without
    // any (`isSuccess() && !hasData()`) as a malformed reply, not as an empty result.
    bool hasData() const { return !data.is_null() && (!data.is_structured() || !data.empty()); }

    // Reads "status", "message" and "data" of a decoded map; never fails. A status that
    // does not convert to an integer, or is missing, stays -1.
    static ResponseEntity fromJson(const nlohmann::ordered_json &json);
    // "status", "message" and "data"; the failure kind is not written.
    nlohmann::ordered_json toJson() const;
    // "ResponseEntity{status: …, message: …, data: …, failureKind: HttpFailureKind.…}"
    QString toString() const;

    bool operator==(const ResponseEntity &other) const = default;
};
