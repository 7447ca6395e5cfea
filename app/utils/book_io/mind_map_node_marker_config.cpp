#include "utils/book_io/mind_map_node_marker_config.h"

#include "core/json/json.h"
#include "utils/book_io/book_archive_codec.h"

MindMapNodeMarkerConfig MindMapNodeMarkerConfig::decode(const QString &text)
{
    MindMapNodeMarkerConfig config;
    const QByteArray utf8 = text.toUtf8();
    // Reading and writing JSON values recurse once per level: no configuration nests
    // this deep, and a text that does is not one.
    if (BookArchiveCodec::_firstTooDeepJson(utf8, BookArchiveCodec::kMaxJsonNesting) >= 0) return config;
    const core::Json json = core::Json::parse(utf8.constData(), utf8.constData() + utf8.size(), nullptr, false);
    if (json.is_discarded() || !json.is_object()) return config;
    const auto version = json.find("version");
    if (version == json.end() || !version->is_number() || *version != 1) return config;
    config.m_json = text;
    return config;
}

QString MindMapNodeMarkerConfig::encode(const MindMapNodeMarkerConfig &config)
{
    return config.isDefault() ? QString::fromLatin1(kDefaultJson) : config.m_json;
}
