/*
 * Opens the mind map dialogs one after another, first in light and then in dark mode, and saves a
 * picture of each state. A step shows a dialog, lets it fade in, takes the shot and closes the
 * whole layer, so the next step starts with nothing on top. Where a state needs input, the test
 * fetches the dialog's content by tag and drives it directly. Window, theme and dialog layer are
 * shared by the steps, so a step that changes the window size must put it back.
 */
#include "mind_map_dialogs_fixture.h"
#include "mind_map_dialogs_books.h"

#include "pages/book/mind_maps/dialogs/book_mind_map_binding_dialog.h"
#include "pages/book/mind_maps/dialogs/book_mind_map_binding_target_list.h"
#include "pages/book/mind_maps/dialogs/book_mind_map_marker_dialog.h"
#include "pages/book/mind_maps/dialogs/book_mind_map_marker_filter_dialog.h"
#include "pages/book/mind_maps/dialogs/book_mind_map_shortcut_dialog.h"
#include "widget/centered_single_line_text_field.h"

#include <QLineEdit>

using mmdialogs::MindMapDialogsTest;

namespace {

class MindMapDialogScreens : public MindMapDialogsTest {
protected:
    // Dismisses stacked dialogs too, such as the create card above the marker dialog, and waits
    // until that has finished.
    void closeAll() { settle(DialogLayer::dismissAll(false)); }
};

} // namespace

TEST_F(MindMapDialogScreens, EveryDialogInBothAppearances)
{
    // Six volumes of eight chapters, so the target v5c7 used below exists, while the outline id
    // "gone" matches nothing.
    const BookEntity book = mmdialogs::fixtureBook();
    const MindMapNodeMarkerConfig config = mmdialogs::fixtureMarkers(3);
    // A fatal assertion leaves the test in the middle of a pass; the base TearDown then switches
    // dark mode off again.
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        useDarkMode(dark);

        BookMindMapShortcutDialog{}.show();
        fade();
        shoot(QStringLiteral("shortcut"));
        closeAll();

        resizeWindow({380, 640});
        BookMindMapShortcutDialog{}.show();
        fade();
        shoot(QStringLiteral("shortcut_narrow"));
        closeAll();
        // The remaining shots of this pass, and the whole dark pass, are taken in this same
        // window.
        resizeWindow({1150, 800});

        // A valid binding preselected in the fifth volume.
        BookMindMapBindingDialog{.tag = QStringLiteral("mind-map-binding-n1"),
                                 .book = book,
                                 .nodeTopic = QStringLiteral("  主角初入江湖  "),
                                 .currentBinding = mind_map::NodeBindingData{.type = "chapter",
                                                                             .targetId = mmdialogs::chapterId(5, 7),
                                                                             .label = "章节 · 第五卷第7章"},
                                 .onConfirm = {}}
            .show();
        fade();
        shoot(QStringLiteral("binding"));
        closeAll();

        // A stale outline binding, unbinding chosen.
        BookMindMapBindingDialog{.tag = QStringLiteral("mind-map-binding-n2"),
                                 .book = book,
                                 .nodeTopic = QString(),
                                 .currentBinding = mind_map::NodeBindingData{.type = "outline",
                                                                             .targetId = "gone",
                                                                             .label = "大纲 · 已删除的设定",
                                                                             .isStale = true},
                                 .onConfirm = {}}
            .show();
        fade();
        auto *binding = dialog<BookMindMapBindingDialogContent>("mind-map-binding-n2");
        ASSERT_NE(binding, nullptr);
        // The content is driven by a direct call, so the shot does not depend on where the control
        // lies.
        binding->chooseUnbind();
        advance(0);
        shoot(QStringLiteral("binding_stale"));
        // Searching.
        type(binding->searchField()->lineEdit(), QStringLiteral("设定"));
        // Two outline titles of the fixture contain 设定: 主角设定 and 反派设定.
        advance(0);
        shoot(QStringLiteral("binding_search"));
        // Typing adds to the text already there. The field now holds 设定没有这个, which occurs in no
        // fixture title.
        type(binding->searchField()->lineEdit(), QStringLiteral("没有这个"));
        advance(0);
        shoot(QStringLiteral("binding_search_empty"));
        closeAll();

        BookMindMapMarkerDialog{.config = config,
                                .currentMarkerId = QStringLiteral("builtin:subplot"),
                                .onApply = {},
                                .onCreate = {},
                                .onDelete = {}}
            .show();
        fade();
        shoot(QStringLiteral("marker"));
        auto *markers = dialog<BookMindMapMarkerDialogContent>(BookMindMapMarkerDialog::kTag);
        ASSERT_NE(markers, nullptr);
        // The create card is a second dialog with its own tag, so it is looked up separately from
        // the marker dialog below it.
        markers->showCreateDialog();
        fade();
        auto *create = dialog<BookMindMapCreateMarkerCard>(BookMindMapMarkerDialog::kCreateTag);
        ASSERT_NE(create, nullptr);
        // The built-in mainline marker already has this name.
        type(create->nameField()->lineEdit(), QStringLiteral("主线"));
        create->submit();
        advance(0);
        shoot(QStringLiteral("marker_create_error"));
        closeAll();

        // Ten is the length of customMarkerNames(); fixtureMarkers() indexes that list, so a
        // larger count would run past its end.
        BookMindMapMarkerDialog{.config = mmdialogs::fixtureMarkers(10),
                                .currentMarkerId = std::nullopt,
                                .onApply = {},
                                .onCreate = {},
                                .onDelete = {}}
            .show();
        fade();
        shoot(QStringLiteral("marker_full"));
        closeAll();

        // With three custom markers the tree holds a node for each of these: mainline, foreshadow,
        // the first custom marker, a deleted custom id and no marker. The selection covers
        // mainline and unmarked.
        BookMindMapMarkerFilterDialog{.config = config,
                                      .root = mmdialogs::fixtureTree(config),
                                      .selection = {QStringLiteral("builtin:mainline"), QStringLiteral("filter:unmarked")},
                                      .onChanged = {}}
            .show();
        fade();
        shoot(QStringLiteral("filter"));
        closeAll();
    }
}
