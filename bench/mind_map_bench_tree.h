#pragma once

// The mind map benchmarks' tree and font.

#include "mind_map_engine/models/mind_map_data.h"

#include <QApplication>
#include <QFont>

#include <algorithm>
#include <functional>

namespace {

// A wide tree of `count` nodes: `mainNodes` first-level branches, each a few levels deep,
// every node below them with up to `fanOut` children.
mind_map::NodePtr benchTree(int count, int topicLength, int fanOut = 4, int mainNodes = 10)
{
    int made = 1;
    std::function<mind_map::NodePtr(int, int)> build = [&](int depth, int budget) -> mind_map::NodePtr {
        mind_map::NodeFields fields;
        if (made % 7 == 0) fields.tags = {mind_map::TagData{QStringLiteral("伏笔"), {}, {}, QStringLiteral("vrek-node-marker:m1")}};
        if (made % 11 == 0) fields.icons = {QStringLiteral("⭐")};
        if (made % 13 == 0) fields.style = mind_map::NodeStyle{.fontSize = 16, .color = 0xFF336699, .fontWeight = 700};
        const QString topic = QStringLiteral("第%1节点：").arg(made) + QString(topicLength, QChar(u'林'));
        const int children = depth == 0 ? mainNodes : fanOut;
        int left = budget - 1;
        for (int i = 0; i < children && left > 0 && made < count; ++i) {
            const int share = std::max(1, left / (children - i));
            ++made;
            fields.children.push_back(build(depth + 1, share));
            left -= share;
        }
        return mind_map::NodeData::create(topic, std::move(fields));
    };
    return build(0, count);
}

// Nodes without a font family of their own are measured in the application font, which
// the application sets to its interface font.
inline void useInterfaceFont()
{
    QApplication::setFont(QFont(QStringLiteral("Noto Sans CJK SC")));
}

} // namespace
