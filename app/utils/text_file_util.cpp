#include "utils/text_file_util.h"

#include <QFile>
#include <QStringDecoder>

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
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) return result;
    if (file.size() > maxBytes) {
        result.status = WholeFileStatus::tooLarge;
        return result;
    }
    QByteArray bytes = file.read(maxBytes + 1);
    if (file.error() != QFileDevice::NoError) return result;
    if (bytes.size() > maxBytes) {
        result.status = WholeFileStatus::tooLarge;
        return result;
    }
    result.status = WholeFileStatus::read;
    result.bytes = std::move(bytes);
    return result;
}

} // namespace TextFileUtil
