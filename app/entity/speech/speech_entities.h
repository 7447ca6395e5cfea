#pragma once

// The voice package records exchanged with the speech service: a voice inside a package,
// a package of the catalogue (also the installed.json of an installed package), a
// download order and the catalogue of one user. A missing or mistyped key leaves the
// field's default; the two lists are strict (not a list, or an element that does not
// convert, fails the whole conversion with core::JsonListError).

#include "core/json/json_fields.h"

#include <QList>
#include <QString>

struct SpeechVoiceEntity {
    static constexpr const char *jsonTypeName = "SpeechVoiceEntity";

    qint64 id = 0;
    qint64 packageId = 0;
    QString code;
    qint64 speakerId = 0;
    QString name;
    QString description;
    QString previewUrl;
    bool enabled = true;
    qint64 sort = 0;

    static const core::JsonFields<SpeechVoiceEntity> &jsonFields();
    static SpeechVoiceEntity fromJson(const core::Json &map);
    core::Json toJson() const;
    bool operator==(const SpeechVoiceEntity &) const = default;
};

struct SpeechPackageEntity {
    static constexpr const char *jsonTypeName = "SpeechPackageEntity";

    qint64 id = 0;
    QString code;
    QString name;
    QString version;
    QString engine;
    QString minimumVersion;
    QString platforms;
    QString sha256;
    QString description;
    qint64 formatVersion = 0;
    qint64 sampleRate = 0;
    qint64 sizeBytes = 0;
    qint64 unpackedBytes = 0;
    bool compatible = false;
    QList<SpeechVoiceEntity> voices;

    static const core::JsonFields<SpeechPackageEntity> &jsonFields();
    static SpeechPackageEntity fromJson(const core::Json &map);
    core::Json toJson() const;
    bool operator==(const SpeechPackageEntity &) const = default;
};

struct SpeechDownloadEntity {
    static constexpr const char *jsonTypeName = "SpeechDownloadEntity";

    QString orderNo;
    QString status;
    QString sha256;
    QString downloadUrl;
    qint64 packageId = 0;
    qint64 expiresAt = 0;
    qint64 sizeBytes = 0;
    qint64 urlExpiresAt = 0;

    static const core::JsonFields<SpeechDownloadEntity> &jsonFields();
    static SpeechDownloadEntity fromJson(const core::Json &map);
    core::Json toJson() const;
    bool operator==(const SpeechDownloadEntity &) const = default;
};

struct SpeechCatalogEntity {
    static constexpr const char *jsonTypeName = "SpeechCatalogEntity";

    qint64 userId = 0;
    qint64 serverTime = 0;
    QList<SpeechPackageEntity> packages;

    static const core::JsonFields<SpeechCatalogEntity> &jsonFields();
    static SpeechCatalogEntity fromJson(const core::Json &map);
    core::Json toJson() const;
    bool operator==(const SpeechCatalogEntity &) const = default;
};
