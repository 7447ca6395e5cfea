#pragma once

// One Chinese system voice as the host reports it, with its id, display name, language
// label and rank. Voice choices are stored as "system:" + id.

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QVariant>

class SystemSpeechVoice {
public:
    SystemSpeechVoice() = default;
    explicit SystemSpeechVoice(QMap<QString, QString> fields, QSet<QString> aliases = {});

    // The host's entry (identifier, name, locale, quality and whatever else it sent).
    const QMap<QString, QString> &fields() const { return m_fields; }
    // Voice ids merged into this voice.
    const QSet<QString> &aliases() const { return m_aliases; }

    QString nativeName() const;
    QString locale() const;
    // The identifier, or locale + "|" + native name without one.
    QString id() const;
    // "zh", "cmn", "yue", …
    QString language() const;
    // "中文", "中文 · 繁体" or "中文 · 香港".
    QString languageLabel() const;
    // The display name.
    QString name() const;
    QString canonicalId() const;
    bool matchesId(const QString &other) const;

    // ".super-compact." read as ".compact.".
    static QString canonicalIdentifier(const QString &id);
    // The usable voices of a "getAvailableVoices" reply: Chinese voices with a name, not
    // rejected, one per canonical id, best ranked first.
    static QList<SystemSpeechVoice> available(const QVariant &reply, const QSet<QString> &rejected);
    // 0 for mainland Chinese, 1 for plain "zh"/"cmn", 2 otherwise.
    static int rank(const SystemSpeechVoice &voice);

    bool operator==(const SystemSpeechVoice &) const = default;

private:
    QString normalisedLocale() const;
    QMap<QString, QString> m_fields;
    QSet<QString> m_aliases;
};
