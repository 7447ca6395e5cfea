// What the text measurer learns of a font on one thread serves every other: a map laid out
// on a worker first (as the editor does while it opens one) leaves this thread's layout of
// it nothing to shape, and gives exactly the layout this thread would have made itself.

#include "mind_map_engine/layout/layout_engine.h"
#include "mind_map_engine/layout/text_measurer.h"

#include <gtest/gtest.h>

#include <QtConcurrent/QtConcurrentRun>

using namespace mind_map;

namespace {

// Short Chinese topics with numbers and full-width punctuation (summed from learnt
// characters and pairs), a few Latin ones (laid out whole), in two sizes.
NodePtr sharingTree()
{
    const QString han = QStringLiteral("夜色城南灯火他握紧手中那封没有署名的信李四推开客栈木门只见柜台后坐着一个瘦削老人");
    std::vector<NodePtr> mains;
    for (int m = 0; m < 8; ++m) {
        std::vector<NodePtr> subs;
        for (int s = 0; s < 6; ++s) {
            QString topic = QStringLiteral("第%1节：").arg(m * 6 + s);
            for (int k = 0; k < 6; ++k) topic += han[(m * 7 + s * 5 + k * 3) % han.size()];
            NodeFields fields;
            if (s == 2) fields.style = NodeStyle{.fontSize = 18, .fontWeight = 700};
            subs.push_back(NodeData::create(s == 4 ? QStringLiteral("Chapter %1, draft").arg(s) : topic,
                                            std::move(fields)));
        }
        NodeFields fields;
        fields.children = std::move(subs);
        mains.push_back(NodeData::create(QStringLiteral("“卷%1”（上）").arg(m), std::move(fields)));
    }
    NodeFields fields;
    fields.children = std::move(mains);
    return NodeData::create(QStringLiteral("中心主题"), std::move(fields));
}

std::vector<std::pair<QString, NodeLayout>> sharingLayoutOf(const NodePtr &root)
{
    const LayoutResult result = LayoutEngine().calculateLayout(root, MindMapTheme::light(), LayoutDirection::side);
    return {result.entries().begin(), result.entries().end()};
}

} // namespace

TEST(MeasurerSharing, ALayoutOnAWorkerLeavesThisThreadNothingToShape)
{
    const NodePtr root = sharingTree();
    // What this thread makes of the tree on its own, from nothing learnt.
    QtTextMeasurer::forgetFonts();
    const auto own = sharingLayoutOf(root);

    QtTextMeasurer::forgetFonts();
    std::vector<std::pair<QString, NodeLayout>> onWorker;
    int shapedOnWorker = 0;
    QtConcurrent::run([&] {
        const int before = QtTextMeasurer::textLayoutsOnThisThread();
        onWorker = sharingLayoutOf(root);
        shapedOnWorker = QtTextMeasurer::textLayoutsOnThisThread() - before;
    }).waitForFinished();
    EXPECT_GT(shapedOnWorker, 50) << "the worker learnt the characters and pairs";

    const int before = QtTextMeasurer::textLayoutsOnThisThread();
    const auto here = sharingLayoutOf(root);
    const int shapedHere = QtTextMeasurer::textLayoutsOnThisThread() - before;
    // Only texts laid out whole (the Latin topics, never summed) are shaped again.
    EXPECT_LE(shapedHere, 16) << "of " << shapedOnWorker << " on the worker";
    EXPECT_EQ(onWorker, own);
    EXPECT_EQ(here, own);
}
