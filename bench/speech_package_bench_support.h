/*
 * Builds a zip voice package whose manifest agrees with its contents, and returns the facts a
 * download needs to check it. The digests of the small files and of the zero-filled voice table
 * are computed first, because the manifest lists them by file name. The entries are then written
 * one after another, and the archive's own digest and size are read from the closed file. The
 * licence and the notice are packed but not listed in the manifest. Failure to create the archive
 * or open an entry throws.
 */
#pragma once

// Voice package archives for the package benchmarks: the eight files of a package whose
// licence is `licenceBytes` of random bytes stored uncompressed, so the archive is about
// that large; the voice table (zeros) is compressed. Written in pieces, never held whole.

#include "data/speech/speech_archive.h"

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

#include <QCryptographicHash>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>

#include <stdexcept>

namespace bench {

struct SpeechBenchPackage {
    QString path;
    QString sha256;
    qint64 sizeBytes = 0;
    // The sum of the entries' lengths before compression, the manifest included.
    qint64 unpackedBytes = 0;
};

inline SpeechBenchPackage writeSpeechBenchPackage(const QString &path, qint64 licenceBytes)
{
    struct Small {
        QString name;
        QByteArray data;
    };
    const QList<Small> small = {{QStringLiteral("model.int8.onnx"), QByteArray("tiny model bytes")},
                                {QStringLiteral("tokens.txt"), QByteArray(". 1\n")},
                                {QStringLiteral("lexicon-zh.txt"), QByteArray("你 p1\n")},
                                {QStringLiteral("lexicon-us-en.txt"), QByteArray("a p1\n")}};
    const QByteArray block(1 << 20, '\0');
    QCryptographicHash voices(QCryptographicHash::Sha256);
    // The full block is subtracted each time and min() trims the last piece: 2.5 blocks are hashed
    // as 1, 1 and 0.5, after which left is negative and the loop ends.
    for (qint64 left = SpeechArchive::kVoicesBytes; left > 0; left -= block.size())
        voices.addData(QByteArrayView(block.constData(), std::min<qint64>(left, block.size())));
    QJsonObject files;
    for (const Small &s : small)
        files.insert(s.name, QString::fromLatin1(QCryptographicHash::hash(s.data, QCryptographicHash::Sha256).toHex()));
    files.insert(QStringLiteral("voices.bin"), QString::fromLatin1(voices.result().toHex()));
    const QJsonObject manifest{{"engine", "kokoro-v1"}, {"formatVersion", 1}, {"sampleRate", 24000},
                               {"speakerCount", 103}, {"files", files}};
    const QByteArray manifestBytes = QJsonDocument(manifest).toJson();

    QFile::remove(path);
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdCreate)) throw std::runtime_error("cannot create the bench archive");
    // A zip takes one open entry at a time, so each is closed before the next begins. Method 0
    // stores the bytes as they are; the others use deflate at level 1, the fastest.
    auto add = [&](const QString &name, int method, const std::function<void(QuaZipFile &)> &write) {
        QuaZipFile file(&zip);
        if (!file.open(QIODevice::WriteOnly, QuaZipNewInfo(name), nullptr, 0, method, method ? 1 : 0))
            throw std::runtime_error("cannot write the bench archive");
        write(file);
        file.close();
    };
    for (const Small &s : small) add(s.name, Z_DEFLATED, [&](QuaZipFile &f) { f.write(s.data); });
    add(QStringLiteral("voices.bin"), Z_DEFLATED, [&](QuaZipFile &f) {
        // Cuts the zeros exactly as the hashing loop does, so the digest in the manifest fits this
        // entry.
        for (qint64 left = SpeechArchive::kVoicesBytes; left > 0; left -= block.size())
            f.write(block.constData(), std::min<qint64>(left, block.size()));
    });
    add(QStringLiteral("manifest.json"), Z_DEFLATED, [&](QuaZipFile &f) { f.write(manifestBytes); });
    add(QStringLiteral("LICENSE"), 0, [&](QuaZipFile &f) {
        // A fixed seed gives the same licence bytes in every run.
        QRandomGenerator random(5);
        QByteArray chunk(1 << 20, Qt::Uninitialized);
        for (qint64 left = licenceBytes; left > 0; left -= chunk.size()) {
            random.fillRange(reinterpret_cast<quint32 *>(chunk.data()), chunk.size() / 4);
            f.write(chunk.constData(), std::min<qint64>(left, chunk.size()));
        }
    });
    add(QStringLiteral("NOTICE.txt"), Z_DEFLATED, [&](QuaZipFile &f) { f.write(QByteArray("notice text")); });
    // Closing writes the zip's central directory, so the digest and size below must be taken after
    // it.
    zip.close();

    // Has to follow the entries written above: a file added there must be added here too.
    qint64 unpacked = SpeechArchive::kVoicesBytes + licenceBytes + manifestBytes.size() + qint64(strlen("notice text"));
    for (const Small &s : small) unpacked += s.data.size();
    SpeechBenchPackage out;
    out.path = path;
    out.sha256 = SpeechArchive::fileSha256(path);
    out.sizeBytes = QFileInfo(path).size();
    out.unpackedBytes = unpacked;
    return out;
}

} // namespace bench
