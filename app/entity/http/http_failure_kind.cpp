/*
 * Turns a failure kind into text, either the bare name or the same name behind the enum's prefix.
 */
#include "entity/http/http_failure_kind.h"

QString httpFailureKindName(HttpFailureKind kind)
{
    // Has no default label, so a compiler can warn when a new kind lacks a case.
    switch (kind) {
    case HttpFailureKind::none: return QStringLiteral("none");
    case HttpFailureKind::noNetwork: return QStringLiteral("noNetwork");
    case HttpFailureKind::connection: return QStringLiteral("connection");
    case HttpFailureKind::timeout: return QStringLiteral("timeout");
    case HttpFailureKind::certificate: return QStringLiteral("certificate");
    case HttpFailureKind::serverUnavailable: return QStringLiteral("serverUnavailable");
    case HttpFailureKind::invalidResponse: return QStringLiteral("invalidResponse");
    case HttpFailureKind::canceled: return QStringLiteral("canceled");
    case HttpFailureKind::unknown: return QStringLiteral("unknown");
    case HttpFailureKind::outcomeUnknown: return QStringLiteral("outcomeUnknown");
    }
    // Reached only by a value outside the listed kinds, such as one cast from an integer.
    return QStringLiteral("unknown");
}

QString toString(HttpFailureKind kind)
{
    return QStringLiteral("HttpFailureKind.") + httpFailureKindName(kind);
}
