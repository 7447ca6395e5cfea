// What assistive technology is told about the learning centre's painted controls: each
// is a button with its label, and says whether it is the chosen one, whether it is on and
// whether it can be used now.

#include "learning_fixture.h"

#include "pages/learning/books/learning_book_views.h"
#include "pages/learning/favourites/learning_favorite_dialog.h"
#include "pages/learning/home/learning_page_parts.h"
#include "pages/learning/kit/learning_channel_filter.h"
#include "pages/learning/video/learning_article_video_view.h"

#include <QAccessible>

namespace learningtest {
namespace {

class LearningAccessibilityTest : public LearningFixture {};

// What is announced: role, label and the states that apply (unset: not announced).
struct Announced {
    // The order of these four fields matters, because the table below fills them by position:
    // {label, {}, {}, false} leaves both optionals unset and ends with enabled = false, while
    // {label, {}, false} sets checked.
    QString label;
    std::optional<bool> selected;
    std::optional<bool> checked;
    // Rows that say nothing about it expect a usable control.
    bool enabled = true;
};

// Compares what Qt's accessibility layer reports for one widget with the expected values. It
// returns void because the ASSERT macros leave by a plain return, and they leave this helper, not
// the test that called it.
void expectAnnounced(QWidget *w, const Announced &expected)
{
    ASSERT_NE(w, nullptr);
    QAccessibleInterface *a = QAccessible::queryAccessibleInterface(w);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->role(), QAccessible::Button);
    EXPECT_EQ(a->text(QAccessible::Name), expected.label);
    const QAccessible::State state = a->state();
    // State keeps its flags as one-bit integers, so each is turned into a bool before the
    // comparison. An unset optional demands that the widget does not claim the ability at all; the
    // flag itself is compared when a value is given.
    EXPECT_EQ(bool(state.selectable), expected.selected.has_value());
    if (expected.selected) EXPECT_EQ(bool(state.selected), *expected.selected);
    EXPECT_EQ(bool(state.checkable), expected.checked.has_value());
    if (expected.checked) EXPECT_EQ(bool(state.checked), *expected.checked);
    EXPECT_EQ(bool(state.disabled), !expected.enabled);
}

// Builds one of each control under a shared parent, checks the whole table, then changes some of
// them and checks again through the same widgets.
TEST_F(LearningAccessibilityTest, TheCentresControlsAnnounceTheirRoleAndState)
{
    auto *content = new QWidget;
    content->resize(window->size());
    showPage(content);
    LearningSectionEntity section;
    section.sectionCode = QStringLiteral("writing");
    section.sectionName = QStringLiteral("写作技巧");
    LearningBookSummaryEntity book;
    book.id = 5;
    book.title = QStringLiteral("人物塑造十讲");
    // The first view's callback holds this by reference, so it is declared before the view and
    // read after the press at the end.
    bool toggled = false;
    auto *video = new LearningVideoView(
        nullptr, buildLearningArticleVideoControlsTheme({}, false, false, [&toggled] { toggled = true; }, {}), Qt::black,
        content);
    video->resize(480, 270);
    // Differs from the first view in the third theme argument, which turns the toggle's expected
    // label and checked state around.
    auto *fullVideo = new LearningVideoView(
        nullptr, buildLearningArticleVideoControlsTheme({}, false, true, [] {}, {}), Qt::black, content);
    auto *chosenChip = new LearningChannelChip(QStringLiteral("人物"), true, {}, content);
    auto *otherChip = new LearningChannelChip(QStringLiteral("情节"), false, {}, content);
    auto *chosenPill = new LearningPillTab(QStringLiteral("文章"), {}, content);
    // The constructor call carries no selection, unlike the chips', so it is set here.
    chosenPill->setSelected(true);
    auto *otherPill = new LearningPillTab(QStringLiteral("书籍"), {}, content);
    auto *arrow = new LearningChannelArrow(true, {}, content);

    struct Case {
        const char *name;
        QWidget *widget;
        Announced announced;
    };
    // Widgets created inside the rows have content as parent, which owns them.
    const QList<Case> cases = {
        {"the chosen rail item", new LearningRailItem({}, QStringLiteral("全部内容"), Qt::red, true, {}, content),
         {QStringLiteral("全部内容"), true}},
        {"another rail item", new LearningRailItem({}, QStringLiteral("写作技巧"), Qt::red, false, {}, content),
         {QStringLiteral("写作技巧"), false}},
        {"the search box", new LearningSearchBox({}, content), {QStringLiteral("搜索文章、书籍")}},
        {"a tool button", new LearningToolbarButton({}, QStringLiteral("我的收藏"), {}, content), {QStringLiteral("我的收藏")}},
        {"a section card", new LearningSectionCard(section, Qt::red, {}, content), {QStringLiteral("写作技巧")}},
        {"a book card", new LearningBookCard(book, {}, content), {QStringLiteral("人物塑造十讲")}},
        {"the chosen channel chip", chosenChip, {QStringLiteral("人物"), true}},
        {"another channel chip", otherChip, {QStringLiteral("情节"), false}},
        {"an arrow with nowhere to scroll", arrow, {QStringLiteral("向左滚动栏目"), {}, {}, false}},
        {"the chosen favourite pill", chosenPill, {QStringLiteral("文章"), true}},
        {"another favourite pill", otherPill, {QStringLiteral("书籍"), false}},
        {"the full-screen toggle", video->fullscreenToggle(), {QStringLiteral("全屏播放"), {}, false}},
        {"the toggle while full screen", fullVideo->fullscreenToggle(), {QStringLiteral("退出全屏"), {}, true}},
    };
    // Children added to a parent that is already shown stay hidden until shown themselves. Direct
    // children suffice, so parts inside a control keep the visibility their owner gave them.
    for (QWidget *w : content->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) w->show();
    advance(0);
    for (const Case &c : cases) {
        // Each row fails at the same lines of the helper, so the trace names the row.
        SCOPED_TRACE(c.name);
        expectAnnounced(c.widget, c.announced);
    }

    // States follow the controls: a chip, a pill and an arrow change, and the toggle lies
    // over the painted icon and presses it.
    otherChip->setSelected(true);
    chosenPill->setSelected(false);
    arrow->setActive(true);
    expectAnnounced(otherChip, {QStringLiteral("情节"), true});
    expectAnnounced(chosenPill, {QStringLiteral("文章"), false});
    // With no optional set and enabled at its default, this row now expects a plain usable button.
    expectAnnounced(arrow, {QStringLiteral("向左滚动栏目")});
    // toAlignedRect grows a fractional rectangle to whole pixels: x 10.4 with width 20 covers 10
    // to 31, so width 21.
    EXPECT_EQ(video->fullscreenToggle()->geometry(), video->fullscreenButtonRect().toAlignedRect());
    QAccessibleInterface *toggle = QAccessible::queryAccessibleInterface(video->fullscreenToggle());
    ASSERT_NE(toggle, nullptr);
    ASSERT_NE(toggle->actionInterface(), nullptr);
    // Presses through the accessibility action, with no mouse event involved, and the theme's
    // callback records it.
    toggle->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(toggled);
}

} // namespace
} // namespace learningtest
