// The rows of the "移动分组" lists and the hover close icon: the row texts and marks,
// elision that keeps the hidden mark in the row, one check mark that follows a click and
// ignores a click once the list has left the screen; the icon's background under the
// pointer in both appearances, and an icon without an action.

#include "widgets_fixture.h"

#include "widget/account/group_picker_rows.h"
#include "widget/dialog/standard_dialog_frame.h"
#include "widget/picker_list_box.h"

#include <QDir>
#include <QMouseEvent>
#include <QPainter>

using widgettest::WidgetsTest;

namespace {

// Checks the group picker rows and the hover close icon by their texts, geometry, selection and
// pixels, and saves pictures of both for viewing. BookRows feeds a PickerListBox through callbacks
// and keeps the selected row and a paint count that the tests read back. GroupRowsTest adds
// appearance switching and saving of shots, while alone renders a widget without its surroundings
// so that single pixels can be compared.
struct FakeGroup {
    QString name;
    bool hidden = false;
};

// A book-group list as MoveGroupDialog builds it, over plain data.
class BookRows {
public:
    explicit BookRows(QList<FakeGroup> groups) : groups(std::move(groups)) {}
    // The callbacks hold this, so the object must stay alive and in place for as long as the list
    // can call them. The list belongs to the parent.
    PickerListBox *make(QWidget *parent)
    {
        // Row 0 is a fixed entry with no group behind it, hence one row more than there are
        // groups, and row i maps to groups[i - 1]: row 2 is groups[1]. Selection is read from and
        // written to the same field, so two rows can't be marked at once.
        return new PickerListBox(
            {.rowCount = [this] { return int(groups.size()) + 1; },
             .row = [this](int i) { return PickerListBox::Row{BookGroupPickerRow::name(i, i ? groups[i - 1].name : QString())}; },
             .selectedRow = [this] { return selected; },
             .select = [this](int i) { selected = i; },
             .paintRow =
                 [this](QPainter &p, const QRect &rect, int i, bool isSelected) {
                     // Counting painted rows lets a test show that a hidden list draws nothing.
                     ++painted;
                     // Row 0 takes a default group, since groups[i - 1] would be out of range
                     // there.
                     const FakeGroup g = i ? groups[i - 1] : FakeGroup{};
                     BookGroupPickerRow::paint(p, rect, i, g.name, g.hidden ? QStringLiteral("已隐藏") : QString(),
                                               isSelected);
                 }},
            {}, parent);
    }
    QList<FakeGroup> groups;
    // This is a row index, not a group index; 0 means the fixed first row.
    int selected = 0;
    int painted = 0;
};

class GroupRowsTest : public WidgetsTest {
protected:
    void shot(QWidget *w, const QString &name)
    {
        advance(50);
        const QString dir = QStringLiteral(SORV_SHOTS_DIR);
        QDir().mkpath(dir);
        const QString suffix = ThemeUtil::isDarkMode() ? QStringLiteral("dark") : QStringLiteral("light");
        EXPECT_TRUE(w->grab().toImage().save(dir + QStringLiteral("/%1_%2.png").arg(name, suffix)));
    }
    // The mode is toggled only when it differs from the one wanted, while the theme is applied in
    // either case.
    void setDark(bool dark)
    {
        if (ThemeUtil::isDarkMode() != dark) settle(ThemeUtil::switchThemeMode());
        ThemeUtil::applyTheme();
    }
};

// The widget alone on a transparent ground (grab() would show its parent behind it).
QImage alone(QWidget *w)
{
    QImage image(w->size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined contents, so it must be cleared before alpha values can be
    // tested.
    image.fill(Qt::transparent);
    // Passing DrawChildren alone leaves out DrawWindowBackground, so pixels the widget does not
    // paint stay at alpha 0.
    w->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// Too long for a row 290 wide, so it has to be elided wherever it is used.
const QString kLong = QStringLiteral("一个非常非常长的分组名称，长到一行放不下还要继续写下去直到被省略");

} // namespace

TEST_F(GroupRowsTest, RowTextsAndMarks)
{
    struct Case {
        const char *what;
        int row;
        QString name;
        QString label;
        QString bookName, bookBadge, memoName;
    };
    // Row 0 ignores the name and label it is given: "x" becomes 码字台 in the book list and 未分组 in
    // the memo list, with no mark. Other rows return what was passed in.
    const QList<Case> cases = {
        {"row 0, even beside a hidden label", 0, QStringLiteral("x"), QStringLiteral("已隐藏"), QStringLiteral("码字台"),
         QString(), QStringLiteral("未分组")},
        {"a hidden group", 1, QStringLiteral("番外"), QStringLiteral("已隐藏"), QStringLiteral("番外"),
         QStringLiteral("已隐藏"), QStringLiteral("番外")},
        {"a shown group", 2, QStringLiteral("连载"), QString(), QStringLiteral("连载"), QString(), QStringLiteral("连载")},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(BookGroupPickerRow::name(c.row, c.name), c.bookName) << c.what;
        EXPECT_EQ(BookGroupPickerRow::badge(c.row, c.label), c.bookBadge) << c.what;
        EXPECT_EQ(MemoGroupPickerRow::name(c.row, c.name), c.memoName) << c.what;
    }
    EXPECT_EQ(GroupPickerRow::nameFont().pixelSize(), 14);
    EXPECT_EQ(GroupPickerRow::nameFont().weight(), QFont::Medium);
}

TEST_F(GroupRowsTest, ALongNameIsElidedWhileTheMarkStaysInTheRow)
{
    const QRect row(0, 0, 290, GroupPickerRow::kHeight);
    for (bool selected : {false, true}) {
        const GroupPickerRowLayout l = GroupPickerRow::layout(row, kLong, QStringLiteral("已隐藏"), selected);
        // 0x2026 is the single ellipsis character, not three dots.
        EXPECT_TRUE(l.shownName.endsWith(QChar(0x2026))) << l.shownName.toStdString();
        EXPECT_FALSE(l.badgeRect.isEmpty());
        // The bound subtracts the check mark's size for unselected rows too, so the hidden mark
        // stays clear of that place whether or not the row is chosen.
        EXPECT_LE(l.badgeRect.right(), row.right() - GroupPickerRow::kRightPadding - GroupPickerRow::kCheckSize);
        EXPECT_GE(l.badgeRect.left(), l.nameRect.right());
        EXPECT_EQ(l.checkRect.isEmpty(), !selected);
        if (selected) {
            EXPECT_EQ(l.checkRect.width(), 14);
            // An integer QRect reports right() as left + width - 1, here 289, while the check
            // rectangle's right edge is a real coordinate. Adding 1 brings both to the same edge
            // at 290.
            EXPECT_DOUBLE_EQ(l.checkRect.right(), row.right() + 1 - GroupPickerRow::kRightPadding);
            EXPECT_LE(l.badgeRect.right(), l.checkRect.left());
        }
    }
    const GroupPickerRowLayout shortName = GroupPickerRow::layout(row, QStringLiteral("番外"), QString(), false);
    EXPECT_EQ(shortName.shownName, QStringLiteral("番外"));
    EXPECT_TRUE(shortName.badgeRect.isEmpty());
}

TEST_F(GroupRowsTest, OneCheckMarkFollowsTheClicks)
{
    // No groups: one row, and it is the chosen one.
    BookRows none({});
    auto *empty = none.make(page);
    empty->resize(290, PickerListBox::kHeight);
    empty->show();
    EXPECT_EQ(empty->rowAt(empty->rowRect(0).center()), 0);
    // rowRect still gives a rectangle for a row that does not exist, but rowAt must not find a row
    // there.
    EXPECT_EQ(empty->rowAt(empty->rowRect(1).center()), -1);
    EXPECT_EQ(none.selected, 0);
    EXPECT_EQ(empty->viewport()->cursor().shape(), Qt::PointingHandCursor);

    BookRows rows({{QStringLiteral("连载")}, {kLong, true}});
    auto *list = rows.make(page);
    list->resize(290, PickerListBox::kHeight);
    list->show();
    QCoreApplication::processEvents();
    struct Step {
        int click;
        int selected;
    };
    // The repeated click on row 2 shows that choosing the selected row again does not clear it.
    for (const Step s : {Step{0, 0}, Step{2, 2}, Step{2, 2}, Step{1, 1}}) {
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->rowRect(s.click).center());
        EXPECT_EQ(rows.selected, s.selected) << "click on " << s.click;
    }
    // Gone from the screen: a late click changes nothing and draws nothing.
    list->hide();
    const int paintedBefore = rows.painted;
    // The press is built by hand and sent straight to the viewport, because a hidden widget would
    // not get it through normal window delivery.
    QMouseEvent press(QEvent::MouseButtonPress, list->rowRect(2).center(), list->viewport()->mapToGlobal(list->rowRect(2).center()),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &press);
    // Any repaint the press might have queued is run now, before the paint count is compared.
    QCoreApplication::processEvents();
    EXPECT_EQ(rows.selected, 1);
    EXPECT_EQ(rows.painted, paintedBefore);
}

TEST_F(GroupRowsTest, CloseIconLightsUpWithThePageColour)
{
    struct Case {
        bool dark;
        QRgb hovered;
    };
    for (const Case c : {Case{false, 0xFFF6F6F6}, Case{true, 0xFF22252B}}) {
        setDark(c.dark);
        int taps = 0;
        auto *icon = new HoverCloseIcon([&] { ++taps; }, HoverCloseIcon::kSize, page);
        icon->move(40, 40);
        icon->show();
        EXPECT_EQ(icon->size(), QSize(40, 40));
        EXPECT_EQ(icon->cursor().shape(), Qt::PointingHandCursor);
        EXPECT_EQ(qAlpha(alone(icon).pixel(2, 2)), 0) << "no background outside";
        hover(icon);
        // Without hover the colour check below would mean nothing, so the test stops here if it
        // did not register.
        ASSERT_TRUE(icon->hovering());
        EXPECT_EQ(alone(icon).pixel(2, 2), c.hovered);
        shot(icon, QStringLiteral("widgets_close_icon_hovered"));
        click(icon);
        EXPECT_EQ(taps, 1);
        // The pointer is moved away so that the next icon, created at the same place, starts
        // without hover.
        QTest::mouseMove(page, QPoint(400, 400));
        delete icon;
    }
}

TEST_F(GroupRowsTest, CloseIconWithoutAnActionShowsTheArrowAndDoesNothing)
{
    int taps = 0;
    // An empty function stands for no action. The icon must test for it before calling, as
    // invoking an empty std::function throws.
    auto *icon = new HoverCloseIcon({}, HoverCloseIcon::kSize, page);
    icon->show();
    EXPECT_FALSE(icon->hasAction());
    EXPECT_EQ(icon->cursor().shape(), Qt::ArrowCursor);
    click(icon);
    EXPECT_EQ(taps, 0);
    hover(icon);
    EXPECT_TRUE(icon->hovering()) << "it still lights up";
    // The host's work ended: the action comes back with the hand.
    icon->setAction([&] { ++taps; });
    EXPECT_EQ(icon->cursor().shape(), Qt::PointingHandCursor);
    click(icon);
    EXPECT_EQ(taps, 1);
    // Taking the action away again must bring back the arrow and leave the tap count at 1.
    icon->setAction({});
    click(icon);
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(icon->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(GroupRowsTest, Screens)
{
    for (bool dark : {false, true}) {
        setDark(dark);
        BookRows rows({{QStringLiteral("连载")}, {kLong, true}, {QStringLiteral("番外"), true}});
        // Row 2 is the long hidden group, so one picture shows an elided name, the hidden mark and
        // the check mark together.
        rows.selected = 2;
        auto *list = rows.make(page);
        list->setGeometry(20, 20, 290, PickerListBox::kHeight);
        list->show();
        shot(list, QStringLiteral("widgets_book_group_rows"));
        // The list is deleted while rows still exists, since its callbacks point into it.
        delete list;

        // The memo rows are painted straight into an image without a list; its height of four rows
        // must match the number of names below.
        QImage memo(290, 4 * GroupPickerRow::kHeight, QImage::Format_ARGB32_Premultiplied);
        memo.fill(ThemeUtil::pageBgColor());
        QPainter p(&memo);
        const QStringList names{QString(), QStringLiteral("灵感"), kLong, QStringLiteral("素材")};
        for (int i = 0; i < names.size(); ++i)
            MemoGroupPickerRow::paint(p, QRect(0, i * GroupPickerRow::kHeight, 290, GroupPickerRow::kHeight), i, names[i], i == 1);
        // Painting has to be finished before the image is saved.
        p.end();
        const QString dir = QStringLiteral(SORV_SHOTS_DIR);
        QDir().mkpath(dir);
        EXPECT_TRUE(memo.save(dir + QStringLiteral("/widgets_memo_group_rows_%1.png").arg(dark ? "dark" : "light")));
    }
}
