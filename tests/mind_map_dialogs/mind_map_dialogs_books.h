#pragma once

// Fixture books, marker configurations and node trees for the mind map dialogs.

#include "entity/book/book_entity.h"
#include "mind_map_engine/models/mind_map_data.h"
#include "mind_map_engine/models/mind_map_theme.h"
#include "utils/mind_map/mind_map_node_marker.h"

#include <QStringList>

#include <memory>

namespace mmdialogs {

inline QString chapterId(int volume, int n)
{
    return QStringLiteral("v%1c%2").arg(volume).arg(n);
}

inline ChapterEntityPtr makeChapter(const QString &id, const QString &title, qint64 type = 0,
                                    const QString &volumeId = {})
{
    auto chapter = std::make_shared<ChapterEntity>();
    chapter->id = id;
    chapter->bookId = QStringLiteral("book-1");
    chapter->volumeId = volumeId;
    chapter->title = title;
    chapter->type = type;
    return chapter;
}

// Six volumes ("第一卷" … "第六卷") of `perVolume` chapters each ("v<k>c<n>", titled
// "<volume>第<n>章 …"), two chapters outside volumes, and outlines of kinds 1, 3, 5 and 9.
inline BookEntity fixtureBook(int perVolume = 8)
{
    static const QStringList volumeTitles = {"第一卷", "第二卷", "第三卷", "第四卷", "第五卷", "第六卷"};
    BookEntity book;
    book.id = QStringLiteral("book-1");
    book.name = QStringLiteral("长夜行");
    for (int v = 1; v <= volumeTitles.size(); ++v) {
        auto volume = std::make_shared<VolumeEntity>();
        volume->id = QStringLiteral("v%1").arg(v);
        volume->bookId = book.id;
        volume->title = volumeTitles[v - 1];
        for (int n = 1; n <= perVolume; ++n)
            volume->chapterList << makeChapter(chapterId(v, n),
                                               QStringLiteral("%1第%2章 夜雨").arg(volumeTitles[v - 1]).arg(n), 0,
                                               volume->id);
        book.volumeList << volume;
    }
    book.chapterList << makeChapter(QStringLiteral("loose1"), QStringLiteral("番外 春日")) //
                     << makeChapter(QStringLiteral("loose2"), QStringLiteral("番外 秋夜"));
    book.outlineList << makeChapter(QStringLiteral("o1"), QStringLiteral("全书总纲"), 1)
                     << makeChapter(QStringLiteral("o2"), QStringLiteral("第一卷细纲"), 3)
                     << makeChapter(QStringLiteral("o3"), QStringLiteral("主角设定"), 5)
                     << makeChapter(QStringLiteral("o4"), QStringLiteral("反派设定"), 5)
                     << makeChapter(QStringLiteral("o5"), QStringLiteral("杂记"), 9);
    return book;
}

inline const QStringList &customMarkerNames()
{
    static const QStringList names = {"高潮", "反转", "感情线", "悬念", "世界观", "人物弧", "节奏", "回收", "细节", "转折"};
    return names;
}

// A configuration with the first `count` custom markers of customMarkerNames().
inline MindMapNodeMarkerConfig fixtureMarkers(int count)
{
    MindMapNodeMarkerConfig config;
    for (int i = 0; i < count; ++i)
        config = config.addCustom(customMarkerNames()[i], MindMapNodeMarker::nextCustomColor(config));
    return config;
}

inline mind_map::NodePtr marked(const QString &topic, const std::optional<QString> &markerId,
                                const MindMapNodeMarkerConfig &config, std::vector<mind_map::NodePtr> children = {})
{
    auto node = mind_map::NodeData::create(topic, {.children = std::move(children)});
    if (!markerId) return node;
    if (auto definition = MindMapNodeMarker::definition(*markerId, config))
        return MindMapNodeMarker::apply(node, definition, mind_map::MindMapTheme::light());
    // A marker the configuration does not know: its tag alone.
    mind_map::NodeChanges changes;
    changes.tags = std::vector<mind_map::TagData>{
        {.text = QStringLiteral("旧标记"), .className = QStringLiteral("vrek-node-marker:") + *markerId}};
    return node->copyWith(changes);
}

// 故事 (unmarked) → 主线 A (mainline, with 伏笔 A1 under it), B and C (unmarked), a node
// with the first custom marker (when there is one) and one with a deleted custom id.
inline mind_map::NodePtr fixtureTree(const MindMapNodeMarkerConfig &config)
{
    std::vector<mind_map::NodePtr> children;
    children.push_back(marked(QStringLiteral("主线 A"), QStringLiteral("builtin:mainline"), config,
                              {marked(QStringLiteral("伏笔 A1"), QStringLiteral("builtin:foreshadow"), config)}));
    children.push_back(marked(QStringLiteral("B"), std::nullopt, config));
    children.push_back(marked(QStringLiteral("C"), std::nullopt, config));
    if (!config.items.isEmpty()) children.push_back(marked(QStringLiteral("自定义"), config.items[0].id, config));
    children.push_back(marked(QStringLiteral("过时"), QStringLiteral("custom:00000000-0000-4000-8000-000000000000"), config));
    return marked(QStringLiteral("故事"), std::nullopt, config, std::move(children));
}

} // namespace mmdialogs
