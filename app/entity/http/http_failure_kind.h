#pragma once

// Why a server call did not give a usable reply. Callers tell a network problem from
// a server refusal by it (cloud sync picks its retries and user texts this way).

#include <QString>

enum class HttpFailureKind {
    none,              // a reply was parsed, whatever its business status
    noNetwork,         // the device reports no network connection
    connection,        // no connection to the server, or the socket failed
    timeout,           // connecting or receiving took too long
    certificate,       // the certificate was rejected or the secure handshake failed
    serverUnavailable, // HTTP 502, 503 or 504
    invalidResponse,   // the reply was not the expected JSON envelope
    canceled,          // the caller cancelled the request
    unknown,           // any other failure
    // A request that changes something went out, and its answer never came: the
    // connection dropped after it was sent, the reply was cut short, or no reply came
    // in time. The service may or may not have applied it, so it must not be sent
    // again blindly; the caller reloads to see what happened.
    outcomeUnknown,
};

// The value's name alone ("timeout").
QString httpFailureKindName(HttpFailureKind kind);
// The text form written in logs and envelopes: "HttpFailureKind.timeout".
QString toString(HttpFailureKind kind);
