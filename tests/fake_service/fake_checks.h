#pragma once

// The service's own checks of a request, written apart from the application's code.

#include "fake_service/fake_request.h"

#include <QString>
#include <QStringList>

namespace fake {

// The X-SIGNATURE the service expects for `request`: MD5 hex of MD5 hex of the app
// version, device id, device name (as sent, percent-encoded) and device version
// headers, then the values of the JSON body's top-level keys sorted by UTF-16 code
// units (texts as they are, other values as compact JSON), then the secret.
QString expectedSignature(const Request &request, const QString &secret);

// Whether the request carries an X-SIGNATURE and it matches.
bool signatureMatches(const Request &request, const QString &secret);

// What is wrong with the standard headers of a request; empty when nothing is.
// Checks presence, the fixed order, number and hash formats, the known words of the
// device-id source and quality, and that the encoded headers are valid
// URI-component encodings of UTF-8 text.
QStringList standardHeaderProblems(const Request &request);

// The percent-decoded text of a header value; nothing when it is not a valid
// URI-component encoding (a character outside the unreserved set, a bad escape, or
// bytes that are not UTF-8).
std::optional<QString> decodeComponent(const QByteArray &value);

} // namespace fake
