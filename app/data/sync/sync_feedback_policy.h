#pragma once

// Turns a failed sync step into the kind of failure and the text the user reads.
//
// The kind decides whether a retry is offered and whether the user must act first;
// the text replaces the raw message of the step (a server message or one of the
// engine's own texts). A raw technical text (a host name, an error type of the
// network layer) never reaches the user: it becomes a fixed sentence instead.
//
// Pure functions; the technical markers read the configured API host when asked.

#include "entity/http/http_failure_kind.h"

#include <QString>
#include <QStringList>

enum class SyncErrorKind;

class SyncFeedbackPolicy {
public:
    // The lower-case type names of this client's failures, as they may appear in an
    // error text: the HTTP client's exception and the network layer's socket error.
    static constexpr const char *kClientErrorTypeName = "httpclientexception";
    static constexpr const char *kSocketErrorTypeName = "qnetworkreply";

    // The first rule that matches wins: the failure kind of the request, then its
    // status (401, 5xx), then words of the message.
    static SyncErrorKind classify(HttpFailureKind failureKind, int status, const QString &message);

    // The text shown for a failure of `kind`. `localDataSaved`: pending editor work
    // was saved in this run, which the text then tells the user.
    static QString userMessage(SyncErrorKind kind, HttpFailureKind failureKind, bool localDataSaved,
                               const QString &message);

    // Any technical marker in the lower-cased message: "failed host lookup", the two
    // type names above, or the configured API host.
    static bool _containsTechnicalDetail(const QString &message);
    // Whether any of `words` is a part of `text`.
    static bool _containsAny(const QString &text, const QStringList &words);
};
