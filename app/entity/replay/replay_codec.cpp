#include "entity/replay/replay_codec.h"

#include "utils/format_error.h"

#include "core/json/json.h"

#include <zlib.h>

#include <algorithm>

namespace {

using Json = nlohmann::json;

[[noreturn]] void unsupported()
{
    throw FormatError(QStringLiteral("不支持的回放数据版本"));
}

std::string utf8(const QString &s)
{
    return s.toStdString();
}

QString text(const Json &j)
{
    if (!j.is_string()) unsupported();
    return QString::fromStdString(j.get<std::string>());
}

qint64 integer(const Json &j)
{
    if (!j.is_number_integer()) unsupported();
    return j.get<qint64>();
}

QByteArray gzip(const QByteArray &raw)
{
    z_stream zs{};
    if (deflateInit2(&zs, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("gzip 初始化失败");
    QByteArray out;
    out.resize(int(deflateBound(&zs, uLong(raw.size())) + 32));
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(raw.data()));
    zs.avail_in = uInt(raw.size());
    zs.next_out = reinterpret_cast<Bytef *>(out.data());
    zs.avail_out = uInt(out.size());
    const int rc = deflate(&zs, Z_FINISH);
    const auto written = zs.total_out;
    deflateEnd(&zs);
    if (rc != Z_STREAM_END) throw std::runtime_error("gzip 压缩失败");
    out.resize(int(written));
    return out;
}

// A baseline is one chapter's title and text as JSON; nothing an author writes comes
// near this. The bound keeps a damaged or hostile blob from inflating without end.
constexpr qsizetype kMaxFrameBytes = 128 * 1024 * 1024;

QByteArray gunzip(const QByteArray &packed)
{
    z_stream zs{};
    if (inflateInit2(&zs, 15 + 16) != Z_OK) unsupported();
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(packed.data()));
    zs.avail_in = uInt(packed.size());
    // Inflates straight into the result, which doubles as it fills, up to one byte past
    // the bound (a result that reaches it is refused).
    QByteArray out(std::clamp<qsizetype>(packed.size() * 4, 65536, kMaxFrameBytes + 1), Qt::Uninitialized);
    qsizetype produced = 0;
    int rc = Z_OK;
    while (rc == Z_OK) {
        if (produced == out.size()) {
            if (out.size() > kMaxFrameBytes) break;
            out.resize(std::min<qsizetype>(out.size() * 2, kMaxFrameBytes + 1));
        }
        zs.next_out = reinterpret_cast<Bytef *>(out.data() + produced);
        zs.avail_out = uInt(out.size() - produced);
        rc = inflate(&zs, Z_NO_FLUSH);
        produced = out.size() - qsizetype(zs.avail_out);
        if (rc == Z_BUF_ERROR && produced == out.size()) rc = Z_OK; // only the room ran out
    }
    inflateEnd(&zs);
    if (produced > kMaxFrameBytes) throw FormatError(QStringLiteral("回放数据过大，无法读取"));
    if (rc != Z_STREAM_END) unsupported();
    out.truncate(produced);
    return out;
}

} // namespace

QByteArray ReplayCodec::encodeFrame(const ReplayFrame &frame)
{
    const Json array = Json::array({1, utf8(frame.title), utf8(frame.content), frame.caretOffset, frame.wordCount,
                                    frame.time});
    return gzip(QByteArray::fromStdString(array.dump()));
}

ReplayFrame ReplayCodec::decodeFrame(const QByteArray &bytes)
{
    const QByteArray raw = gunzip(bytes);
    const Json array = Json::parse(raw.toStdString(), nullptr, false);
    if (!array.is_array() || array.size() != 6 || array[0] != 1) unsupported();
    ReplayFrame frame;
    frame.title = text(array[1]);
    frame.content = text(array[2]);
    frame.caretOffset = integer(array[3]);
    frame.wordCount = integer(array[4]);
    frame.time = integer(array[5]);
    return frame;
}

QString ReplayCodec::encodeEdit(const ReplayEdit &edit)
{
    auto optional = [](const std::optional<QString> &v) { return v ? Json(utf8(*v)) : Json(nullptr); };
    const Json array = Json::array({1, edit.start, utf8(edit.removed), utf8(edit.inserted),
                                    optional(edit.titleBefore), optional(edit.titleAfter), edit.caretBefore,
                                    edit.caretAfter, edit.wordsBefore, edit.wordsAfter});
    return QString::fromStdString(array.dump());
}

ReplayEdit ReplayCodec::decodeEdit(const QString &payload, qint64 sequence, qint64 time)
{
    const Json array = Json::parse(payload.toStdString(), nullptr, false);
    if (!array.is_array() || array.size() != 10 || array[0] != 1) unsupported();
    auto optional = [](const Json &j) -> std::optional<QString> {
        if (j.is_null()) return std::nullopt;
        return text(j);
    };
    ReplayEdit edit;
    edit.sequence = sequence;
    edit.time = time;
    edit.start = integer(array[1]);
    edit.removed = text(array[2]);
    edit.inserted = text(array[3]);
    edit.titleBefore = optional(array[4]);
    edit.titleAfter = optional(array[5]);
    edit.caretBefore = integer(array[6]);
    edit.caretAfter = integer(array[7]);
    edit.wordsBefore = integer(array[8]);
    edit.wordsAfter = integer(array[9]);
    return edit;
}
