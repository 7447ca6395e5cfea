#pragma once

// Addresses a youth venue opens outside the application: its telephone number and the
// map search page for its address. Both are built from parts with QUrl, never by joining
// the service's texts into an address.

#include <QString>
#include <QUrl>

namespace youth_links {
inline constexpr const char *kMapHostKey = "youthMapHost";

// The map service's host: the setting, else the build's default.
QString mapHost();
QString defaultMapHost();
// "tel:" with the number as its path.
QUrl telephoneUrl(const QString &phone);
// https://<host>/search?keyword=<text>&view=map, form-encoded (a space as "+").
QUrl mapSearchUrl(const QString &keyword);
} // namespace youth_links
