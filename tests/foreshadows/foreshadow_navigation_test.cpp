// The jump to a foreshadow's anchor on a real database with a fake editor: every refusal
// answers false before the editor is asked to select anything, the anchor is found in
// the stored text, and a failing editor is answered false.

#include "foreshadow_fixture.h"

#include "log_capture.h"

using namespace foreshadowtest;

namespace {

class FakeEditor final : public ForeshadowNavigationEditor {
public:
    QCoro::Task<bool> openChapterInActivePane(QString chapterId) override
    {
        calls << QStringLiteral("open:") + chapterId;
        if (throwOnOpen) throw std::runtime_error("编辑器已关闭");
        co_return opens;
    }
    QCoro::Task<bool> selectInActivePane(QString chapterId, int start, int length) override
    {
        calls << QStringLiteral("select:%1:%2+%3").arg(chapterId).arg(start).arg(length);
        co_return selects;
    }
    void updateActiveChapter(const QString &chapterId) override { calls << QStringLiteral("active:") + chapterId; }
    QCoro::Task<> updateBookRecentChapterId(QString chapterId) override
    {
        calls << QStringLiteral("recent:") + chapterId;
        co_return;
    }
    void focusActivePane() override { calls << QStringLiteral("focus"); }

    QStringList calls;
    bool opens = true;
    bool selects = true;
    bool throwOnOpen = false;
};

class ForeshadowNavigation : public ForeshadowFixture {
protected:
    void SetUp() override
    {
        ForeshadowFixture::SetUp();
        editor = std::make_shared<FakeEditor>();
        ForeshadowChapterNavigation::installEditor(editor);
        // 0 他 1 从 2 怀 3 里 4 摸 5 出 6 一 7 块 8 旧 9 怀 10 表 …
        addChapter(QStringLiteral("c1"), QStringLiteral("他从怀里摸出一块旧怀表，表盖上刻着一个字。"));
        addChapter(QStringLiteral("trashed"), QStringLiteral("旧怀表"), 1000);
        addChapter(QStringLiteral("erased"), QStringLiteral("旧怀表"), 0, 1);
        // The same words twice with the same context on both sides.
        addChapter(QStringLiteral("twice"), QStringLiteral("甲旧怀表乙丙甲旧怀表乙"));
    }

    std::shared_ptr<FakeEditor> editor;
};

TEST_F(ForeshadowNavigation, RefusesWhatCannotBeFoundAndSelectsWhatCan)
{
    struct Case {
        const char *name;
        QString chapter;
        QString text;
        QString prefix;
        qint64 hint;
        bool opens, selects;
        bool expected;
        QStringList calls;
    };
    const QStringList success{"open:c1", "select:c1:8+3", "active:c1", "recent:c1", "focus"};
    const QList<Case> cases{
        {"found by its context", "c1", "旧怀表", "摸出一块", 0, true, true, true, success},
        {"found far from a stale hint", "c1", "旧怀表", "一块", 200, true, true, true, success},
        {"no chapter id", "", "旧怀表", "", 0, true, true, false, {}},
        {"missing chapter", "gone", "旧怀表", "", 0, true, true, false, {}},
        {"chapter in the trash", "trashed", "旧怀表", "", 0, true, true, false, {}},
        {"erased chapter", "erased", "旧怀表", "", 0, true, true, false, {}},
        {"text no longer there", "c1", "金怀表", "", 0, true, true, false, {}},
        {"two equal places", "twice", "旧怀表", "甲", 4, true, true, false, {}},
        {"the editor does not show it", "c1", "旧怀表", "摸出一块", 0, false, true, false, {"open:c1"}},
        {"the pane does not select", "c1", "旧怀表", "摸出一块", 0, true, false, false, {"open:c1", "select:c1:8+3"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        editor->calls.clear();
        editor->opens = c.opens;
        editor->selects = c.selects;
        BookForeshadowEntity f = foreshadow(QStringLiteral("f1"), 1, {}, QStringLiteral("怀表"));
        plantAt(f, c.chapter, c.text, c.prefix, {}, c.hint);
        EXPECT_EQ(finish(ForeshadowChapterNavigation::open(f, ForeshadowAnchorType::plant)), c.expected);
        EXPECT_EQ(editor->calls, c.calls);
    }
}

TEST_F(ForeshadowNavigation, PayoffAnchorsAndFailingEditors)
{
    BookForeshadowEntity f = foreshadow(QStringLiteral("f1"), 2, {}, QStringLiteral("怀表"));
    plantAt(f, QStringLiteral("c1"), QStringLiteral("旧怀表"), {}, {}, 8);
    payOffAt(f, QStringLiteral("c1"), QStringLiteral("一个字"), 18);
    EXPECT_TRUE(finish(ForeshadowChapterNavigation::open(f, ForeshadowAnchorType::payoff)));
    EXPECT_EQ(editor->calls.value(1), QStringLiteral("select:c1:17+3"));

    // The stored text counts, whatever a pane holds unsaved: the text typed in front of
    // the anchor since the last save does not move the place.
    dbtest::run(TBBase(dbtest::unscoped())
                    .rawUpdate(QStringLiteral("UPDATE book_chapter SET content=? WHERE id='c1'"),
                               core::sqlArgs(QStringLiteral("新的开头。他从怀里摸出一块旧怀表，表盖上刻着一个字。"))));
    editor->calls.clear();
    EXPECT_TRUE(finish(ForeshadowChapterNavigation::open(f, ForeshadowAnchorType::plant)));
    EXPECT_EQ(editor->calls.value(1), QStringLiteral("select:c1:13+3"));

    testenv::LogCapture log;
    editor->throwOnOpen = true;
    EXPECT_FALSE(finish(ForeshadowChapterNavigation::open(f, ForeshadowAnchorType::plant)));
    EXPECT_TRUE(log.contains(QStringLiteral("跳转伏笔原文失败: foreshadowId=f1")));
}

} // namespace
