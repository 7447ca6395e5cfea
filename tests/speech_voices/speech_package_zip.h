#pragma once

// Voice package archives written by the tests with QuaZip: the eight files of a good
// package (the voice table as zeros of the right length) or one changed to show a fault.

#include "data/speech/speech_archive.h"

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

#include <QCryptographicHash>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace speechvoices {

struct Entry {
    QString name;
    QByteArray data;
    qint64 size = -1;   // when set, the file is `size` zero bytes (the voice table)
    quint32 mode = 0;   // Unix mode in the external attributes (0: a plain file)
    qint64 length() const { return size >= 0 ? size : data.size(); }
};

inline QByteArray sha(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

inline void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

inline QByteArray zeros(qint64 n)
{
    return QByteArray(qsizetype(n), '\0');
}

// The eight files of a good package; `manifest` may change the manifest first.
inline std::vector<Entry> goodEntries(const std::function<void(QJsonObject &)> &manifest = {})
{
    std::vector<Entry> out = {
        {"model.int8.onnx", QByteArray("tiny model bytes")},
        {"voices.bin", {}, SpeechArchive::kVoicesBytes},
        {"tokens.txt", QByteArray(". 1\n")},
        {"lexicon-zh.txt", QByteArray("你 p1\n")},
        {"lexicon-us-en.txt", QByteArray("a p1\n")},
    };
    QJsonObject files;
    for (const Entry &e : out)
        files.insert(e.name, QString::fromLatin1(sha(e.size >= 0 ? zeros(e.size) : e.data)));
    QJsonObject m{{"engine", "kokoro-v1"}, {"formatVersion", 1}, {"sampleRate", 24000}, {"speakerCount", 103},
                  {"files", files}};
    if (manifest) manifest(m);
    out.push_back({"manifest.json", QJsonDocument(m).toJson()});
    out.push_back({"LICENSE", QByteArray("licence text")});
    out.push_back({"NOTICE.txt", QByteArray("notice text")});
    return out;
}

inline qint64 unpacked(const std::vector<Entry> &entries)
{
    qint64 total = 0;
    for (const Entry &e : entries) total += e.length();
    return total;
}

inline void writeZip(const QString &path, const std::vector<Entry> &entries)
{
    QFile::remove(path);
    QuaZip zip(path);
    ASSERT_TRUE(zip.open(QuaZip::mdCreate));
    for (const Entry &e : entries) {
        QuaZipNewInfo info(e.name);
        if (e.mode) info.externalAttr = e.mode << 16;
        QuaZipFile file(&zip);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly, info, nullptr, 0, Z_DEFLATED, 1));
        if (e.size >= 0) {
            const QByteArray block(1 << 20, '\0');
            for (qint64 left = e.size; left > 0; left -= block.size())
                file.write(block.constData(), std::min<qint64>(left, block.size()));
        } else {
            file.write(e.data);
        }
        file.close();
    }
    zip.close();
}


// The archive's bytes.
inline QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace speechvoices
