#include "utils/text_file_util.h"

#include <QFile>
#include <QStringDecoder>

#include <algorithm>

namespace TextFileUtil {

namespace {

// The index of the dot that starts the extension in `name`, or -1.
qsizetype extensionDot(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? dot : -1;
}

// Strict decoding stops at the first error instead of turning the rest of a 20 MiB
// file into replacement characters first.
constexpr qsizetype kDecoderChunkBytes = qsizetype(1) << 16;

} // namespace

QString extensionOf(const QString &path)
{
    const QString name = path.section(QLatin1Char('/'), -1);
    const qsizetype dot = extensionDot(name);
    return dot >= 0 ? name.mid(dot).toLower() : QString();
}

QString baseNameOf(const QString &path)
{
    const QString name = path.section(QLatin1Char('/'), -1);
    const qsizetype dot = extensionDot(name);
    return dot >= 0 ? name.left(dot) : name;
}

QString normalizeLineEnds(QString text)
{
    if (!text.contains(u'\r')) return text;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    return text;
}

std::optional<QString> decodeUtf8Strictly(QByteArrayView bytes)
{
    QStringDecoder decoder(QStringConverter::Utf8,
                           QStringConverter::Flag::ConvertInitialBom | QStringConverter::Flag::Stateless);
    QString text(decoder.requiredSpace(bytes.size()), Qt::Uninitialized);
    QChar *out = text.data();
    for (qsizetype at = 0; at < bytes.size();) {
        // Chunks end between sequences (a continuation byte cannot start one), so each
        // decodes on its own and a sequence cut off by the end of the input is an error.
        qsizetype end = std::min(at + kDecoderChunkBytes, bytes.size());
        for (int back = 0; back < 3 && end < bytes.size() && (uchar(bytes.at(end)) & 0xC0) == 0x80; ++back) --end;
        out = decoder.appendToBuffer(out, bytes.sliced(at, end - at));
        if (decoder.hasError()) return std::nullopt;
        at = end;
    }
    text.truncate(out - text.constData());
    if (text.capacity() > text.size() + text.size() / 4) text.squeeze();
    return text;
}

WholeFile readWholeFile(const QString &path, qint64 maxBytes)
{
    WholeFile result;
    if (path.isEmpty()) {
        result.error = QStringLiteral("No file name specified");
        return result;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.error = file.errorString();
        return result;
    }
    const auto failed = [&result, &file] {
        result.bytes = QByteArray();
        result.status = WholeFileStatus::unreadable;
        result.error = file.errorString();
        return result;
    };
    const auto tooLarge = [&result] {
        result.bytes = QByteArray();
        result.status = WholeFileStatus::tooLarge;
        return result;
    };
    if (file.size() > maxBytes) return tooLarge();
    // The size the file has now sizes the one allocation a file that does not change
    // needs; whatever comes past it arrives in small pieces and is counted against the cap.
    const qint64 hinted = std::max<qint64>(file.size(), 0);
    result.bytes.resize(qsizetype(hinted));
    qint64 filled = 0;
    while (filled < hinted) {
        const qint64 got = file.read(result.bytes.data() + filled, hinted - filled);
        if (got < 0) return failed();
        if (got == 0) break; // shorter than it was
        filled += got;
    }
    result.bytes.resize(qsizetype(filled));
    char piece[kWholeFileChunkBytes];
    while (true) {
        const qint64 got = file.read(piece, qint64(sizeof piece));
        if (got < 0) return failed();
        if (got == 0) break;
        if (result.bytes.size() + got > maxBytes) return tooLarge();
        result.bytes.append(piece, qsizetype(got));
    }
    if (file.error() != QFileDevice::NoError) return failed();
    result.status = WholeFileStatus::read;
    return result;
}

} // namespace TextFileUtil
