// The mind map editor's toolbar names the open map as typed: a map titled
// "<b>粗</b><img src=…>" is never read as markup.

#include "plain_text_probe.h"

#include "../mind_map_editor/mind_map_editor_fixture.h"

namespace mmtest {
namespace {

class PlainTextMindMapToolbar : public EditorFixture {};

TEST_F(PlainTextMindMapToolbar, TheMapsTitleShowsAsTyped)
{
    storeMap(QStringLiteral("m1"), document(node(QStringLiteral("root"), QStringLiteral("主线"))), plaintext::bait());
    BookMindMapEditorWidget *shown = open(QStringLiteral("m1"));
    ASSERT_NE(shown, nullptr);
    const plaintext::LabelScan scan = plaintext::scanLabels(shown->toolbar());
    EXPECT_EQ(scan.showingBait, 1);
    EXPECT_TRUE(scan.readAsMarkup.isEmpty()) << scan.readAsMarkup.join(QLatin1Char('\n')).toStdString();
}

} // namespace
} // namespace mmtest
