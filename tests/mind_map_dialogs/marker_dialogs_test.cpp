/*
 * Drives the marker dialog, the create dialog above it and the marker filter dialog by typing and
 * clicking, and checks what they report to the page. Each fixture's open() shows a dialog, lets it
 * fade in and finds its content by tag, while the callbacks record their arguments for the tests
 * to compare. A create stays unfinished until the test completes or fails pending, which makes the
 * saving state observable. Closing takes time as well, so tests let the fade run before they check
 * that a dialog has gone.
 */
#include "mind_map_dialogs_books.h"
#include "mind_map_dialogs_fixture.h"

#include "core/async.h"
#include "pages/book/mind_maps/dialogs/book_mind_map_marker_dialog.h"
#include "pages/book/mind_maps/dialogs/book_mind_map_marker_filter_dialog.h"
#include "pages/book/mind_maps/dialogs/mind_map_dialog_parts.h"
#include "utils/argument_error.h"
#include "widget/accessible_info.h"
#include "widget/centered_single_line_text_field.h"

#include <QLineEdit>

using mmdialogs::MindMapDialogsTest;
using namespace mind_map_dialogs;

namespace {

// Tags by which the dialogs are found in the layer. The marker dialog and the create dialog can be
// open at once, and the tag tells them apart.
const char *kMarker = BookMindMapMarkerDialog::kTag;
const char *kCreate = BookMindMapMarkerDialog::kCreateTag;

class MarkerDialogTest : public MindMapDialogsTest {
protected:
    // The dialog object is a temporary that is gone once show() has returned, so the tests work on
    // the content found by tag, and only while that dialog is open.
    BookMindMapMarkerDialogContent *open(MindMapNodeMarkerConfig config, std::optional<QString> current)
    {
        BookMindMapMarkerDialog{
            .config = std::move(config),
            .currentMarkerId = std::move(current),
            .onApply = [this](std::optional<MindMapNodeMarkerDefinition> d) {
                applied.push_back(d ? d->id : QStringLiteral("none"));
                // Asked while the callback runs, because the order of reporting and closing
                // differs: true for an applied row, false for a deletion.
                openAtCallback.push_back(DialogLayer::isShowing(QString::fromLatin1(kMarker)));
            },
            .onCreate = [this](QString name) -> QCoro::Task<MindMapNodeMarkerConfig> {
                created << name;
                // pending is read at the time of the call, so a test that wants another create
                // puts in a new completer first.
                return pending.future();
            },
            .onDelete = [this](MindMapNodeMarkerDefinition d) {
                deleted << d.id;
                openAtCallback.push_back(DialogLayer::isShowing(QString::fromLatin1(kMarker)));
            }}
            .show();
        fade();
        return dialog<BookMindMapMarkerDialogContent>(kMarker);
    }
    BookMindMapCreateMarkerCard *openCreate(BookMindMapMarkerDialogContent *d)
    {
        click(d->addButton());
        fade();
        return dialog<BookMindMapCreateMarkerCard>(kCreate);
    }
    static QStringList checkedRows(BookMindMapMarkerDialogContent *d)
    {
        QStringList names;
        for (auto *row : d->rows())
            if (row->isSelected()) names << row->property("markerName").toString();
        return names;
    }
    static DialogRow *row(BookMindMapMarkerDialogContent *d, const QString &name)
    {
        for (auto *r : d->rows())
            if (r->property("markerName").toString() == name) return r;
        return nullptr;
    }

    core::Completer<MindMapNodeMarkerConfig> pending;
    QStringList applied;
    QStringList created;
    QStringList deleted;
    std::vector<bool> openAtCallback;
};

} // namespace

TEST_F(MarkerDialogTest, RowsAndTheCheckedOne)
{
    const MindMapNodeMarkerConfig config = mmdialogs::fixtureMarkers(2);
    struct Case {
        const char *name;
        std::optional<QString> current;
        QStringList checked;
    };
    // fixtureMarkers(2) holds 高潮 and 反转, so items[1] is the last row. An id that the config does
    // not know checks no row at all, not even 无标记.
    const Case cases[] = {
        {"unmarked", std::nullopt, {"无标记"}},
        {"built-in", QStringLiteral("builtin:foreshadow"), {"伏笔"}},
        {"custom", config.items[1].id, {"反转"}},
        {"unknown marker", QStringLiteral("custom:00000000-0000-4000-8000-000000000000"), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto *d = open(config, c.current);
        ASSERT_NE(d, nullptr);
        QStringList names;
        for (auto *r : d->rows()) names << r->property("markerName").toString();
        EXPECT_EQ(names, (QStringList{"无标记", "主线", "支线", "伏笔", "待完善", "高潮", "反转"}));
        EXPECT_EQ(checkedRows(d), c.checked);
        EXPECT_EQ(d->customCountText(), QStringLiteral("2/10"));
        EXPECT_EQ(row(d, "高潮")->accessibleLabel(), QStringLiteral("高潮，自定义标记"));
        EXPECT_EQ(row(d, "主线")->accessibleLabel(), QStringLiteral("主线"));
        // Only custom rows can be deleted.
        EXPECT_EQ(all<QWidget>(d, "markerDelete").size(), 2);
        // Each pass opens under the same tag, so the old dialog must be gone before the next
        // lookup by tag.
        settle(DialogLayer::dismiss(QString::fromLatin1(kMarker)));
    }
}

TEST_F(MarkerDialogTest, ARowAppliesThenCloses_DeleteClosesFirst)
{
    auto *d = open(mmdialogs::fixtureMarkers(1), QStringLiteral("builtin:mainline"));
    click(row(d, "无标记"));
    fade();
    EXPECT_EQ(applied, QStringList{QStringLiteral("none")});
    EXPECT_FALSE(isOpen(kMarker));

    // The current marker's row applies again.
    d = open(mmdialogs::fixtureMarkers(1), QStringLiteral("builtin:mainline"));
    click(row(d, "主线"));
    // Clicked while the dialog is already closing: the first row wins and 支线 is not reported.
    click(row(d, "支线"));
    fade();
    EXPECT_EQ(applied, (QStringList{"none", "builtin:mainline"}));

    const MindMapNodeMarkerConfig config = mmdialogs::fixtureMarkers(1);
    d = open(config, std::nullopt);
    // The delete control sits inside the row, so its click could also count as one on the row; the
    // unchanged size of applied below shows that it must not.
    auto *remove = child<QWidget>(row(d, "高潮"), "markerDelete");
    ASSERT_NE(remove, nullptr);
    click(remove);
    EXPECT_TRUE(deleted.isEmpty()) << "not before the dialog has closed";
    fade();
    EXPECT_EQ(deleted, QStringList{config.items[0].id});
    EXPECT_EQ(applied.size(), 2) << "deleting applies nothing";
    EXPECT_EQ(openAtCallback, (std::vector<bool>{true, true, false}));
}

TEST_F(MarkerDialogTest, TheTenthCustomMarkerFillsTheBook)
{
    const MindMapNodeMarkerConfig nine = mmdialogs::fixtureMarkers(9);
    auto *d = open(nine, std::nullopt);
    EXPECT_EQ(d->addButton()->accessibleLabel(), QStringLiteral("新建自定义标记"));
    EXPECT_TRUE(d->addButton()->isEnabled());
    auto *create = openCreate(d);
    ASSERT_NE(create, nullptr);
    EXPECT_EQ(DialogLayer::find(QString::fromLatin1(kCreate)).maskColor(), ThemeUtil::nestedDialogMaskColor());
    EXPECT_EQ(QApplication::focusWidget(), create->nameField()->lineEdit());
    // Its mask does not close it; the marker dialog stays below.
    clickMask();
    fade();
    EXPECT_TRUE(isOpen(kCreate));
    EXPECT_TRUE(isOpen(kMarker));

    QLineEdit *field = create->nameField()->lineEdit();
    type(field, QStringLiteral("  转折 "));
    QTest::keyClick(field, Qt::Key_Return);
    advance(0);
    EXPECT_EQ(created, QStringList{QStringLiteral("  转折 ")}) << "the name as typed";
    EXPECT_TRUE(create->isSaving());
    EXPECT_EQ(create->createButton()->text(), QStringLiteral("保存中"));
    // One create at a time: Enter and the button do nothing while saving.
    QTest::keyClick(field, Qt::Key_Return);
    click(create->createButton());
    // Return, the button and a direct submit() are three ways in, and the saving state has to stop
    // each of them.
    create->submit();
    EXPECT_EQ(created.size(), 1);

    // Plays the page's part: the answer is a new config with the tenth marker, while nine keeps
    // its nine. The blanks around the name are gone by the time the last row shows it as 转折.
    pending.complete(nine.addCustom(QStringLiteral("  转折 "), MindMapNodeMarker::nextCustomColor(nine)));
    fade();
    EXPECT_FALSE(isOpen(kCreate));
    ASSERT_TRUE(isOpen(kMarker));
    // d is the same content as before the create, so the open dialog has to take in the new
    // config.
    EXPECT_EQ(d->customCountText(), QStringLiteral("10/10"));
    EXPECT_EQ(d->rows().last()->property("markerName").toString(), QStringLiteral("转折"));
    EXPECT_TRUE(applied.isEmpty()) << "the new marker is not applied";
    auto *add = d->addButton();
    EXPECT_EQ(add->accessibleLabel(), QStringLiteral("自定义标记已达上限"));
    EXPECT_FALSE(add->isEnabled());
    click(add);
    fade();
    EXPECT_FALSE(isOpen(kCreate));
}

TEST_F(MarkerDialogTest, NamesAreCheckedBeforeTheyReachThePage)
{
    auto *d = open(mmdialogs::fixtureMarkers(1), std::nullopt);
    auto *create = openCreate(d);
    ASSERT_NE(create, nullptr);
    QLineEdit *field = create->nameField()->lineEdit();
    // typed is what goes in and kept is what the field then holds; they differ only where the
    // field's own limit of 20 characters cuts in.
    struct Case {
        QString typed;
        QString kept;
        std::optional<QString> error;
    };
    // Two limits meet here: a name may have 10 characters but the field takes 20, so a name of 11
    // to 20 can be entered and is refused with a message on submit. Duplicates are sought among
    // built-in and custom names, and blanks around a name do not hide one, as the padded 伏笔 shows.
    const Case cases[] = {
        {QString(), QString(), "请输入标记名称"},
        {"   ", "   ", "请输入标记名称"},
        {"一二三四五六七八九十一", "一二三四五六七八九十一", "名称不能超过10个字"},
        {"一二三四五六七八九十一二三四五六七八九十", "一二三四五六七八九十一二三四五六七八九十", "名称不能超过10个字"},
        // A 21st character is refused while typing.
        {"一二三四五六七八九十一二三四五六七八九十廿", "一二三四五六七八九十一二三四五六七八九十", "名称不能超过10个字"},
        {"主线", "主线", "标记名称不能重复"},
        {" 伏笔 ", " 伏笔 ", "标记名称不能重复"},
        {"高潮", "高潮", "标记名称不能重复"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        // Each case starts from an empty field, or the x typed at the end of the last one would
        // become part of the name.
        field->clear();
        advance(0);
        type(field, c.typed);
        EXPECT_EQ(field->text(), c.kept);
        create->submit();
        advance(0);
        EXPECT_EQ(create->error(), c.error);
        EXPECT_FALSE(create->isSaving());
        // Any change clears the error.
        type(field, QStringLiteral("x"));
        EXPECT_EQ(create->error(), std::nullopt);
    }
    EXPECT_TRUE(created.isEmpty());

    // Letter case does not make a name new.
    settle(DialogLayer::dismissAll(false));
    // The colour is worked out from an empty config because Arc is the first marker to go in.
    auto config = MindMapNodeMarkerConfig{}.addCustom(QStringLiteral("Arc"), MindMapNodeMarker::nextCustomColor({}));
    d = open(config, std::nullopt);
    create = openCreate(d);
    type(create->nameField()->lineEdit(), QStringLiteral("ARC"));
    create->submit();
    EXPECT_EQ(create->error(), QStringLiteral("标记名称不能重复"));
}

TEST_F(MarkerDialogTest, AFailingCreateKeepsTheCreateDialogWithItsMessage)
{
    struct Case {
        const char *name;
        std::exception_ptr error;
        QString shown;
    };
    // An ArgumentError carries text meant for the user, which is shown word for word. The text of
    // another exception stays hidden, so "disk full" turns into the general message.
    const Case cases[] = {
        {"argument error", std::make_exception_ptr(ArgumentError("name", "每本书最多创建10个自定义标记", "x")),
         "每本书最多创建10个自定义标记"},
        {"anything else", std::make_exception_ptr(std::runtime_error("disk full")), "创建失败，请重试"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A completer can finish only one create, so each case gets its own.
        pending = {};
        auto *d = open(mmdialogs::fixtureMarkers(3), std::nullopt);
        auto *create = openCreate(d);
        ASSERT_NE(create, nullptr);
        type(create->nameField()->lineEdit(), QStringLiteral("新的"));
        click(create->createButton());
        // The error surfaces where the dialog waits for the create. The dialog must then be
        // editable again: message shown, button back from 保存中 to 创建, count unchanged.
        pending.fail(c.error);
        advance(0);
        ASSERT_TRUE(isOpen(kCreate));
        EXPECT_EQ(create->error(), c.shown);
        EXPECT_FALSE(create->isSaving());
        EXPECT_EQ(create->createButton()->text(), QStringLiteral("创建"));
        EXPECT_EQ(d->customCountText(), QStringLiteral("3/10"));
        settle(DialogLayer::dismissAll(false));
    }

    // "取消" while saving closes the create dialog alone; the create still ends and
    // updates the marker dialog.
    pending = {};
    const MindMapNodeMarkerConfig three = mmdialogs::fixtureMarkers(3);
    auto *d = open(three, std::nullopt);
    auto *create = openCreate(d);
    type(create->nameField()->lineEdit(), QStringLiteral("新的"));
    click(create->createButton());
    // From here on create is not used again, since its dialog goes away while the task it started
    // still waits for pending.
    click(create->cancelButton());
    fade();
    EXPECT_FALSE(isOpen(kCreate));
    EXPECT_TRUE(isOpen(kMarker));
    // The create dialog is gone by now, so the result has to reach the marker dialog without it: 3
    // markers become 4.
    pending.complete(three.addCustom(QStringLiteral("新的"), MindMapNodeMarker::nextCustomColor(three)));
    advance(0);
    EXPECT_EQ(d->customCountText(), QStringLiteral("4/10"));
}

// --- The filter dialog ---------------------------------------------------------------

namespace {

class FilterDialogTest : public MindMapDialogsTest {
protected:
    // config serves twice, for the rows and for the tree whose nodes are counted. onChanged gets
    // the whole selection, not the difference.
    BookMindMapMarkerFilterDialogContent *open(const MindMapNodeMarkerConfig &config, QSet<QString> selection)
    {
        BookMindMapMarkerFilterDialog{.config = config,
                                      .root = mmdialogs::fixtureTree(config),
                                      .selection = std::move(selection),
                                      .onChanged = [this](QSet<QString> s) { reported.push_back(s); }}
            .show();
        fade();
        return dialog<BookMindMapMarkerFilterDialogContent>(BookMindMapMarkerFilterDialog::kTag);
    }
    static DialogRow *row(BookMindMapMarkerFilterDialogContent *d, const QString &filterId)
    {
        for (auto *r : d->rows())
            if (r->property("filterId").toString() == filterId) return r;
        return nullptr;
    }
    // The row for 全选 has an empty filterId and is listed as "all", so with everything selected
    // there is one more entry than there are filter ids.
    static QStringList ticked(BookMindMapMarkerFilterDialogContent *d)
    {
        QStringList ids;
        for (auto *r : d->rows())
            if (AccessibleInfo::isChecked(r)) ids << (r->property("filterId").toString().isEmpty() ? QStringLiteral("all") : r->property("filterId").toString());
        return ids;
    }
    std::vector<QSet<QString>> reported;
};

} // namespace

TEST_F(FilterDialogTest, EverythingTickedAtFirstAndSelectAllToggles)
{
    const MindMapNodeMarkerConfig config = mmdialogs::fixtureMarkers(2);
    const QStringList ids = MindMapNodeMarker::allFilterIds(config);
    auto *d = open(config, QSet<QString>(ids.begin(), ids.end()));
    ASSERT_NE(d, nullptr);
    // 全选, 4 built-in markers, 2 custom ones and 未标记: 8 rows for 7 filter ids.
    ASSERT_EQ(d->rows().size(), 1 + 4 + 2 + 1);
    EXPECT_EQ(ticked(d).size(), 8);
    // Labels with counts: 7 nodes in all, 3 unmarked, one under a marker the book lost.
    EXPECT_EQ(d->rows()[0]->accessibleLabel(), QStringLiteral("全选，7 个节点"));
    EXPECT_EQ(row(d, "builtin:mainline")->accessibleLabel(), QStringLiteral("主线，1 个节点"));
    EXPECT_EQ(row(d, "builtin:subplot")->accessibleLabel(), QStringLiteral("支线，0 个节点"));
    EXPECT_EQ(row(d, config.items[0].id)->accessibleLabel(), QStringLiteral("高潮，1 个节点"));
    EXPECT_EQ(row(d, "filter:unmarked")->accessibleLabel(), QStringLiteral("未标记，3 个节点"));

    // With everything ticked, 全选 clears the lot; from an empty or partial selection it ticks
    // everything. An empty selection is reported like the others.
    click(d->rows()[0]);
    EXPECT_EQ(ticked(d), QStringList{});
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_TRUE(reported[0].isEmpty());
    click(d->rows()[0]);
    EXPECT_EQ(ticked(d).size(), 8);
    EXPECT_EQ(reported.back(), QSet<QString>(ids.begin(), ids.end()));

    // One row off: "全选" is unticked; clicking it ticks everything again.
    click(row(d, "filter:unmarked"));
    EXPECT_FALSE(reported.back().contains(QStringLiteral("filter:unmarked")));
    EXPECT_FALSE(ticked(d).contains(QStringLiteral("all")));
    click(d->rows()[0]);
    EXPECT_EQ(reported.back().size(), ids.size());
    // All off, all on, 未标记 off, all on again: four clicks, four reports.
    EXPECT_EQ(reported.size(), 4u);

    // Closing reports nothing.
    click(child<QWidget>(d, "filterDialogClose"));
    fade();
    EXPECT_FALSE(isOpen(BookMindMapMarkerFilterDialog::kTag));
    EXPECT_EQ(reported.size(), 4u);
}

TEST_F(FilterDialogTest, ADeletedMarkerIdIsDroppedAndCountsStayAsOpened)
{
    const MindMapNodeMarkerConfig config = mmdialogs::fixtureMarkers(1);
    // The second id belongs to no marker in config, so it has to be gone from the selection as
    // soon as the dialog is open.
    const QSet<QString> handed = {QStringLiteral("builtin:mainline"), QStringLiteral("custom:00000000-0000-4000-8000-000000000000")};
    auto *d = open(config, handed);
    EXPECT_EQ(d->selected(), QSet<QString>{QStringLiteral("builtin:mainline")});
    EXPECT_EQ(ticked(d), QStringList{QStringLiteral("builtin:mainline")});
    // "全选" can still be ticked.
    click(d->rows()[0]);
    // Only one of 6 ids was ticked (4 built-in, 1 custom, unmarked), so this click fills up the
    // selection instead of emptying it.
    EXPECT_EQ(reported.back().size(), d->allIds().size());
    EXPECT_FALSE(reported.back().contains(QStringLiteral("custom:00000000-0000-4000-8000-000000000000")));
    // Each report is a copy of its own.
    reported.back().clear();
    EXPECT_EQ(d->selected().size(), d->allIds().size());

    // The counts belong to the tree, not to the selection. Everything is ticked here, so the two
    // clicks take 伏笔 out and put it back, and neither may disturb them.
    const auto before = d->counts().counts;
    click(row(d, "builtin:foreshadow"));
    click(row(d, "builtin:foreshadow"));
    EXPECT_EQ(d->counts().counts, before);
    EXPECT_EQ(d->rows()[0]->accessibleLabel(), QStringLiteral("全选，7 个节点"));
}
