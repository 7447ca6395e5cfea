// The widget gallery: every control and dialog of the UI kit on one page and in its
// dialogs, rendered in both appearances into PNG files (SORV_SHOTS_DIR/widgets_*.png)
// for a person to look at.

#include "widgets_fixture.h"

#include "utils/city_util.h"
#include "widget/centered_single_line_text_field.h"
#include "widget/count_badge.h"
#include "widget/custom_popover_menu.h"
#include "widget/custom_switch.h"
#include "widget/custom_underline_tab_indicator.h"
#include "widget/desktop_dialog_action_button.h"
#include "widget/desktop_editable_text_context_menu.h"
#include "widget/dialog/color_picker_dialog.h"
#include "widget/dialog/custom_alert_dialog.h"
#include "widget/dialog/dropdown_field.h"
#include "widget/dialog/select_city_dialog.h"
#include "widget/dialog/select_date_dialog.h"
#include "widget/dialog/single_field_dialog.h"
#include "widget/dialog/single_selection_dialog.h"
#include "widget/empty_data_placeholder.h"
#include "widget/overflow_tooltip_text.h"
#include "widget/red_dot_widget.h"
#include "widget/svg_asset_widget.h"
#include "widget/vertical_text.h"

#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <QVBoxLayout>

using widgettest::WidgetsTest;

namespace {

// Builds a page of sample controls, then drives the popover menu, context menu and dialogs over
// it, saving a window grab of each scene in the light and the dark appearance. buildPage arranges
// Cell cards in a grid, and Cover and Tabs stand in as hosts for painters that are not widgets
// themselves. In the test, scenes are shown, shot with shoot and cleared with closeAll before an
// unrelated scene starts, because they share one window and its dialog layers. The pictures are
// not compared with anything; the assertions cover glyph coverage in the UI font and whether each
// file could be saved.
class GalleryPage final : public QWidget {
protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), ThemeUtil::pageBgColor());
    }
};

// A captioned cell on a container card.
class Cell final : public QWidget {
public:
    // The layout reparents the content, so the cell owns it and deletes it. The cell itself gets
    // its parent when it is added to the grid.
    Cell(const QString &caption, QWidget *content) : m_caption(caption)
    {
        auto *l = new QVBoxLayout(this);
        // The top margin of 36 keeps the content below the caption, which is painted in the band
        // from y 10 to 30. The caption is not a child widget, so the layout knows nothing of it;
        // change this margin together with the caption rectangle.
        l->setContentsMargins(16, 36, 16, 14);
        l->addWidget(content);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        p.fillPath(path, ThemeUtil::containerColor());
        p.setFont(ThemeUtil::uiFont(12, QFont::Medium));
        p.setPen(ThemeUtil::mutedTextColor());
        p.drawText(QRect(16, 10, width() - 32, 20), Qt::AlignLeft | Qt::AlignVCenter, m_caption);
    }

private:
    QString m_caption;
};

// A book cover with the title down the left and the author down the right.
class Cover final : public QWidget {
public:
    // The fixed size is needed because a plain widget without a layout has no size hint, and the
    // row would give it no room.
    Cover() { setFixedSize(90, 120); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 4, 4);
        p.fillPath(path, QColor(0x3B, 0x5B, 0x8C));
        VerticalText(QStringLiteral("长安十二时辰"), 100, {.font = ThemeUtil::uiFont(14, QFont::Medium), .color = Qt::white})
            .paint(p, QPointF(10, 10));
        // The author is anchored from the right edge: with a width of 90 the x is 82. It also
        // passes RightToLeft, where the title above leaves the direction at its default.
        VerticalText(QStringLiteral("佚名 著"), 60, {.font = ThemeUtil::uiFont(10), .color = QColor(255, 255, 255, 200)},
                     Qt::RightToLeft)
            .paint(p, QPointF(width() - 8, 50));
    }
};

// Three tabs with the underline under the current one.
class Tabs final : public QWidget {
public:
    Tabs() { setFixedHeight(40); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const QStringList titles = {QStringLiteral("动态"), QStringLiteral("话题"), QStringLiteral("收藏")};
        CustomUnderlineTabIndicator ind;
        ind.borderSide = {2, QColor::fromRgba(0xFF0099FF)};
        ind.insets = {.bottom = 4};
        for (int i = 0; i < titles.size(); ++i) {
            // Tabs are laid side by side in steps of 70, so the third one runs from x 140 to 210.
            const QRectF tab(i * 70, 0, 70, 40);
            p.setFont(ThemeUtil::uiFont(14, i == 0 ? QFont::Medium : QFont::Normal));
            p.setPen(i == 0 ? ThemeUtil::titleColor() : ThemeUtil::mutedTextColor());
            // Cutting 10 off the bottom centres the title in the upper 30 of the 40 pixels, at y
            // 15 instead of 20, which leaves space for the underline. The indicator gets the uncut
            // tab rectangle.
            p.drawText(tab.adjusted(0, 0, 0, -10), Qt::AlignCenter, titles[i]);
            if (i == 0) ind.createBoxPainter().paint(p, tab, Qt::LeftToRight);
        }
    }
};

// Packs widgets to the left in a new parentless container that takes ownership of them. An empty
// list is allowed and gives a row with only the trailing stretch, which the icon cell fills
// afterwards.
QWidget *row(std::initializer_list<QWidget *> widgets, int spacing = 12)
{
    auto *w = new QWidget;
    auto *l = new QHBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(spacing);
    // With an explicit vertical alignment each widget keeps its own height instead of being
    // stretched to the tallest one in the row.
    for (QWidget *x : widgets) l->addWidget(x, 0, Qt::AlignVCenter);
    l->addStretch();
    return w;
}

// Puts the badge 2 pixels inside the top right corner of the base and hands the base back, so the
// call can sit inside a row list. Both widgets need their final size beforehand, since the
// position is computed once: a badge 6 wide on a base 30 wide lands at x 22.
QWidget *badgeOn(QWidget *base, QWidget *badge)
{
    // Reparenting has to come before the move, because setParent puts the widget back at (0, 0) of
    // its new parent.
    badge->setParent(base);
    badge->move(base->width() - badge->width() - 2, 2);
    return base;
}

// Returns a page without a parent, to be placed and deleted by the caller. fieldOut must not be
// null; it receives the line edit of the filled text field, which belongs to the page and dies
// with it. Theme colours are passed to several controls as values here, so the wanted appearance
// has to be active before the call.
QWidget *buildPage(QLineEdit **fieldOut)
{
    auto *page = new GalleryPage;
    auto *grid = new QGridLayout(page);
    grid->setContentsMargins(30, 30, 30, 30);
    grid->setSpacing(16);

    // The first two switches get a handler that does nothing, and the last two have none: a
    // missing onChanged is what makes the unavailable pair named in the caption.
    auto *switches = row({new CustomSwitch({.value = true, .onChanged = [](bool) {}}),
                          new CustomSwitch({.value = false, .onChanged = [](bool) {}}),
                          new CustomSwitch({.value = true}), new CustomSwitch({.value = false})});
    grid->addWidget(new Cell(QStringLiteral("开关（开 / 关 / 不可用）"), switches), 0, 0);

    auto *field = new CenteredSingleLineTextField({.text = QStringLiteral("夜雨十年灯"),
                                                   .hintText = QStringLiteral("请输入书名"),
                                                   .height = 36,
                                                   .backgroundColor = ThemeUtil::pageBgColor(),
                                                   .border = BoxBorder{ThemeUtil::containerSeparatorColor(), 1},
                                                   .focusedBorder = BoxBorder{QColor::fromRgba(0xFF0099FF), 1}});
    field->setMinimumWidth(220);
    auto *hint = new CenteredSingleLineTextField({.hintText = QStringLiteral("搜索书架"), .height = 36,
                                                  .backgroundColor = ThemeUtil::pageBgColor()});
    hint->setMinimumWidth(160);
    *fieldOut = field->lineEdit();
    grid->addWidget(new Cell(QStringLiteral("居中单行输入框"), row({field, hint})), 0, 1);

    auto *icons = row({});
    // The row already ends in a stretch, so inserting at count() - 1 puts each icon just before
    // it: index 0 for the first, 1 for the second, keeping the order of the list. The cast relies
    // on row() creating a QHBoxLayout.
    for (const char *name : {"close", "arrow_down", "check", "sort", "trash_stroke", "eye_open", "edit"})
        static_cast<QHBoxLayout *>(icons->layout())
            ->insertWidget(icons->layout()->count() - 1,
                           new SvgAssetWidget({.assetPath = QStringLiteral("assets/svgs/%1.svg").arg(QLatin1String(name)),
                                               .width = 20, .color = ThemeUtil::titleColor()}));
    grid->addWidget(new Cell(QStringLiteral("图标"), icons), 0, 2);

    const QFont f14 = ThemeUtil::uiFont(14);
    auto *texts = new QWidget;
    auto *tl = new QVBoxLayout(texts);
    tl->setContentsMargins(0, 0, 0, 0);
    auto *fits = new OverflowTooltipText({.text = QStringLiteral("第一卷 风起长安"), .style = {.font = f14}});
    auto *cut = new OverflowTooltipText(
        {.text = QStringLiteral("第二卷 一个很长很长很长很长很长很长很长很长很长的卷名"), .style = {.font = f14}});
    // The cap of 220 is what forces the long title to be shortened; the short one above has no
    // cap.
    cut->setMaximumWidth(220);
    tl->addWidget(fits);
    tl->addWidget(cut);
    tl->addStretch();
    grid->addWidget(new Cell(QStringLiteral("超长省略文本"), texts), 1, 0);

    auto *b1 = new QWidget;
    b1->setFixedSize(40, 30);
    auto *b2 = new QWidget;
    b2->setFixedSize(40, 30);
    auto *b3 = new QWidget;
    b3->setFixedSize(40, 30);
    auto *bell = new SvgAssetWidget({.assetPath = QStringLiteral("assets/svgs/edit.svg"), .width = 22,
                                     .color = ThemeUtil::titleColor()});
    // badgeOn reads the width of its base, so the icon must be given its size before the badges
    // row is built.
    bell->setFixedSize(30, 30);
    // The counts cover one, two and three digits and zero. The red dots come in two sizes on their
    // own and once attached to an icon.
    auto *badges = row({new CountBadge({.badgeCount = 7}), new CountBadge({.badgeCount = 42}),
                        new CountBadge({.badgeCount = 120}), new CountBadge({.badgeCount = 0}), new RedDotWidget(4),
                        new RedDotWidget(6), badgeOn(bell, new RedDotWidget(6))});
    grid->addWidget(new Cell(QStringLiteral("角标与红点"), badges), 1, 1);

    auto *book = row({new Cover(), new Tabs()}, 24);
    grid->addWidget(new Cell(QStringLiteral("竖排书名与标签指示条"), book), 1, 2);

    // The last button has no onPressed, which gives the unavailable state mentioned in the
    // caption. The other three show one style each.
    auto *buttons = row({new DesktopDialogActionButton({.label = QStringLiteral("暂不加入"), .onPressed = [] {},
                                                        .style = DesktopDialogActionStyle::secondary}),
                         new DesktopDialogActionButton({.label = QStringLiteral("确认加入"), .onPressed = [] {},
                                                        .style = DesktopDialogActionStyle::primary}),
                         new DesktopDialogActionButton({.label = QStringLiteral("确认注销"), .onPressed = [] {},
                                                        .style = DesktopDialogActionStyle::destructive}),
                         new DesktopDialogActionButton({.label = QStringLiteral("替换为云端版本"),
                                                        .style = DesktopDialogActionStyle::primary})},
                        10);
    // The buttons span columns 0 and 1, which leaves column 2 of the same row to the dropdown
    // field.
    grid->addWidget(new Cell(QStringLiteral("对话框按钮（含不可用）"), buttons), 2, 0, 1, 2);

    auto *dropdownRow = row({new DropdownField(QStringLiteral("第一卷 风起长安"), nullptr)});
    dropdownRow->setMinimumWidth(260);
    grid->addWidget(new Cell(QStringLiteral("下拉字段"), dropdownRow), 2, 2);

    auto *empty = new EmptyDataPlaceholder(QStringLiteral("回收站为空"));
    empty->setMinimumHeight(240);
    grid->addWidget(new Cell(QStringLiteral("空数据占位"), empty), 3, 0, 1, 3);
    // Row 3 alone has a stretch factor, so spare window height goes to the placeholder and the
    // control rows above stay compact.
    grid->setRowStretch(3, 1);
    return page;
}

// Looks each character up in the raw font of the UI face, because ordinary text drawing would hide
// a missing glyph by falling back to another font. Spaces are skipped, and so are surrogates,
// since supportsCharacter is asked about one UTF-16 unit at a time. An empty string counts as
// drawable.
bool drawable(const QString &text)
{
    const QRawFont raw = QRawFont::fromFont(ThemeUtil::uiFont(14));
    for (const QChar c : text)
        if (!c.isSpace() && !c.isSurrogate() && !raw.supportsCharacter(c)) return false;
    return true;
}

class WidgetGallery : public WidgetsTest {
protected:
    // Saves the whole window, including whatever layers lie on it, under the scene name and the
    // current appearance: "menus" in dark becomes widgets_menus_dark.png. A failed save is
    // reported with the scene name but does not stop the remaining scenes.
    void shoot(const QString &name)
    {
        // Time is advanced before the grab so that opening animations and lists just clicked open
        // are not caught halfway.
        advance(300);
        // SORV_SHOTS_DIR has to be a string literal macro set at compile time, as QStringLiteral
        // accepts nothing else.
        const QString dir = QStringLiteral(SORV_SHOTS_DIR);
        QDir().mkpath(dir);
        const QString suffix = ThemeUtil::isDarkMode() ? QStringLiteral("dark") : QStringLiteral("light");
        const QImage img = window->grab().toImage();
        EXPECT_TRUE(img.save(dir + QStringLiteral("/widgets_%1_%2.png").arg(name, suffix))) << name.toStdString();
    }
    // Clears the window between scenes. The context menu is looked up and dismissed on its own,
    // and having none open is fine; the dialog layers are then dismissed and waited for, so
    // nothing of this scene shows in the next picture.
    void closeAll()
    {
        if (auto *menu = DesktopTextContextMenu::current(window.get())) menu->dismiss();
        settle(DialogLayer::dismissAll(false));
        advance(16);
    }
};

} // namespace

TEST_F(WidgetGallery, EveryControlAndDialogInBothAppearances)
{
    // The city list is loaded once, ahead of both passes, so it is there when the city dialog
    // opens with an initial city.
    settle(CityUtil::instance().loadProvinceCityList());
    // Every label of the gallery has its glyphs in the UI face.
    EXPECT_TRUE(drawable(QStringLiteral("开关关不可用居中单行输入框请输入书名搜索书架图标超长省略文本第一卷风起长安角标与红点"
                                        "竖排书名与标签指示条动态话题收藏对话框按钮含暂不加入确认注销替换为云端版本下拉字段"
                                        "空数据占位回收站为空删除书籍排序显示隐藏剪切复制粘贴全选新建分卷请输入分卷名称"
                                        "修改性别男女保密修改生日修改城市选择字体颜色自定义颜色正文内容示例确定取消同步失败")));

    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        // switchThemeMode toggles rather than sets, so it may run only when the current mode
        // differs. This also makes the first pass independent of the mode the test starts in.
        if (ThemeUtil::isDarkMode() != dark) settle(ThemeUtil::switchThemeMode());
        ThemeUtil::applyTheme();

        QLineEdit *field = nullptr;
        // A fresh page is built for each appearance, because the colours handed to its controls
        // were fixed when they were created.
        auto *page = buildPage(&field);
        host->setPage(page);
        page->setGeometry(host->rect());
        // Focus goes to the window so that the text field is not drawn with its focused border in
        // the controls picture.
        window->setFocus();
        shoot(QStringLiteral("controls"));

        // The popover menu from a "more" button, and the context menu of a field.
        CustomPopoverMenu{.items = {{.title = QStringLiteral("排序"), .icon = QStringLiteral("assets/svgs/sort.svg")},
                                    {.title = QStringLiteral("显示隐藏"), .icon = QStringLiteral("assets/svgs/eye_open.svg"),
                                     .toggled = true},
                                    {.title = QStringLiteral("删除书籍"), .color = ThemeUtil::errorColor(),
                                     .icon = QStringLiteral("assets/svgs/trash_stroke.svg")}},
                          .anchorContext = field,
                          .autoWidth = true}
            .show();
        field->setFocus();
        // The selection is made before the context menu is built, so the menu opens on a field
        // with its first two characters, 夜雨, selected.
        field->setSelection(0, 2);
        // The menu position is a point of the field converted to window coordinates; mapTo
        // requires the window to be an ancestor of the field, which holds once the page is hosted.
        DesktopEditableTextContextMenu::build(field, field->mapTo(window.get(), QPoint(260, 20)));
        shoot(QStringLiteral("menus"));
        closeAll();

        // An alert over a selection dialog whose list is open.
        SingleSelectionDialog{.tag = QStringLiteral("gender"),
                              .title = QStringLiteral("修改性别"),
                              .items = {QStringLiteral("男"), QStringLiteral("女"), QStringLiteral("保密")},
                              .selectedIndex = 1}
            .show();
        // The dialog gets time to open before its field is looked up and clicked.
        advance(200);
        click(inDialogs<QWidget>(QStringLiteral("selectionField")));
        shoot(QStringLiteral("selection"));
        closeAll();

        CustomAlertDialog{.title = QStringLiteral("删除书籍"),
                          .content = QStringLiteral("删除后，《长安十二时辰》的全部章节将移入回收站，30 天后自动清除。\n\n确定要删除吗？")}
            .show();
        // There is no closeAll after this shot: the next alert has to open over this one to give
        // the nested picture.
        shoot(QStringLiteral("alert"));
        CustomAlertDialog{.title = QStringLiteral("同步失败"),
                          .content = QStringLiteral("网络连接已断开，本地内容已保存。"),
                          .confirmText = QStringLiteral("我知道了"),
                          .hideCancel = true,
                          .tag = QStringLiteral("sync-failed")}
            .show();
        shoot(QStringLiteral("alert_nested"));
        closeAll();

        SingleFieldDialog{.title = QStringLiteral("新建分卷"),
                          .hintText = QStringLiteral("请输入分卷名称"),
                          .maxLength = 40,
                          .storageKey = QStringLiteral("tb_book_volume.title")}
            .show();
        // The first of two shots of this dialog has no text, so the hint shows; the second opens
        // with an initial text.
        shoot(QStringLiteral("single_field_empty"));
        closeAll();
        SingleFieldDialog{.title = QStringLiteral("重命名分卷"),
                          .initialText = QStringLiteral("第一卷 风起长安"),
                          .confirmText = QStringLiteral("保存"),
                          .maxLength = 40,
                          .storageKey = QStringLiteral("tb_book_volume.title")}
            .show();
        shoot(QStringLiteral("single_field"));
        closeAll();

        SelectDateDialog{.title = QStringLiteral("修改生日"), .initialDate = QDateTime(QDate(1996, 8, 17), QTime(0, 0))}
            .show();
        advance(200);
        click(inDialogs<QWidget>(QStringLiteral("yearField")));
        shoot(QStringLiteral("date"));
        closeAll();

        SelectCityDialog{.title = QStringLiteral("修改城市"), .initialCity = QStringLiteral("广东省-深圳市")}.show();
        advance(200);
        click(inDialogs<QWidget>(QStringLiteral("cityField")));
        shoot(QStringLiteral("city"));
        closeAll();

        ColorPickerDialog{.previewBackground = [](QPainter &p, const QRectF &r) { p.fillRect(r, ThemeUtil::pageBgColor()); },
                          .initialColor = QColor::fromRgba(0xFF0099FF),
                          .title = QStringLiteral("选择字体颜色"),
                          .tag = QStringLiteral("editor-font-color-picker")}
            .show();
        shoot(QStringLiteral("color"));
        closeAll();

        // The page is taken out of the host before it is deleted, so the host is not left holding
        // a dead pointer. The line edit behind field goes with it.
        host->setPage(nullptr);
        delete page;
    }
}
