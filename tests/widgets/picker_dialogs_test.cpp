/*
 * Drives the date, city and colour dialogs through clicks, key presses and pastes in a window with
 * virtual time, then compares the text shown in their fields and the values handed to their
 * callbacks. Opening a field puts its list on the dialog layer as a further dialog, so the helpers
 * take the last dialog as the list and still find the fields in the dialog below. Time has to be
 * advanced after a show, a choice or a confirm before the result is read. The city test also needs
 * the province table loaded first, and ColorUtil's text format is tested directly, without a
 * dialog.
 */
#include "widgets_fixture.h"

#include "utils/city_util.h"
#include "utils/color_util.h"
#include "widget/color_picker_control.h"
#include "widget/dialog/color_picker_dialog.h"
#include "widget/dialog/dropdown_dialog.h"
#include "widget/dialog/dropdown_field.h"
#include "widget/dialog/select_city_dialog.h"
#include "widget/dialog/select_date_dialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>

using widgettest::WidgetsTest;

namespace {

class PickerDialogsTest : public WidgetsTest {
protected:
    // Null when no open dialog has a field of that name; fields() relies on this to skip the ones
    // that are absent.
    DropdownField *field(const char *name) { return inDialogs<DropdownField>(QString::fromLatin1(name)); }
    // Opens the field's list and chooses `row` in it.
    void choose(const char *fieldName, int row)
    {
        // The click only starts the opening; the list is looked up after the virtual 200 ms. A
        // failed ASSERT in here leaves this helper, not the test that called it.
        click(field(fieldName));
        advance(200);
        auto *list = dynamic_cast<DropdownList *>(DialogLayer::dialogs().last().content());
        ASSERT_NE(list, nullptr);
        click(list->row(row));
        advance(200);
    }
    // Leaves the list open, so the caller has to dismiss it or pick a row before using another
    // field. Null when the topmost dialog is not a list.
    DropdownList *openList(const char *fieldName)
    {
        click(field(fieldName));
        advance(200);
        return dynamic_cast<DropdownList *>(DialogLayer::dialogs().last().content());
    }
    // Joins the fields that exist, in this fixed order: a date dialog gives "2023/3/31", a city
    // dialog "province/city".
    QString fields()
    {
        QStringList out;
        for (const char *n : {"yearField", "monthField", "dayField", "provinceField", "cityField"})
            if (auto *f = field(n)) out << f->text();
        return out.join(QLatin1Char('/'));
    }
};

// Midnight local time, the form in which the date dialog's result is compared.
QDateTime at(int y, int m, int d)
{
    return QDateTime(QDate(y, m, d), QTime(0, 0));
}

} // namespace

// --- SelectDateDialog -------------------------------------------------------------------

TEST_F(PickerDialogsTest, DaysInMonthTable)
{
    struct Case {
        int year, month, days;
    };
    // 1900 is divisible by 100 but not by 400, so February has 28 days; 2000 is divisible by 400
    // and has 29.
    for (const auto &c : QList<Case>{{2023, 2, 28}, {2024, 2, 29}, {1900, 2, 28}, {2000, 2, 29}, {2024, 4, 30},
                                     {2024, 6, 30}, {2024, 9, 30}, {2024, 11, 30}, {2024, 1, 31}, {2024, 12, 31}})
        EXPECT_EQ(SelectDateDialog::daysInMonth(c.year, c.month), c.days) << c.year << "-" << c.month;
}

TEST_F(PickerDialogsTest, DateFieldsKeepTheDayInsideTheMonth)
{
    QList<QDateTime> chosen;
    // The dialog description is a temporary that ends with this statement while the dialog stays
    // open. The callback refers to `chosen`, which therefore has to outlive the dialog.
    SelectDateDialog{.title = QStringLiteral("修改生日"), .initialDate = at(2023, 3, 31),
                     .onSelected = [&](const QDateTime &d) { chosen << d; }}.show();
    advance(200);
    EXPECT_EQ(fields(), QStringLiteral("2023/3/31"));

    // 31 March to February: 28 in 2023.
    choose("monthField", 1);
    EXPECT_EQ(fields(), QStringLiteral("2023/2/28"));
    // The day list matches the month shown.
    auto *days = openList("dayField");
    ASSERT_NE(days, nullptr);
    EXPECT_EQ(days->params().items.size(), 28);
    // Row index is day minus 1, so the 28th is row 27.
    EXPECT_EQ(days->params().selectedIndex, 27);
    // Closes the list alone; the date dialog under it is used again below.
    settle(DialogLayer::dismiss());

    // 2024, then 29 February, then back to 2023: 28 February.
    choose("yearField", 2024 - 1990);
    choose("dayField", 0);
    choose("dayField", 28 - 1);
    EXPECT_EQ(fields(), QStringLiteral("2024/2/28"));
    // February is already the month; choosing it again must leave 2024/2/28 in place and still
    // offer 29 days.
    choose("monthField", 1);
    auto *feb = openList("dayField");
    EXPECT_EQ(feb->params().items.size(), 29);
    click(feb->row(28));
    advance(200);
    EXPECT_EQ(fields(), QStringLiteral("2024/2/29"));
    // The 29th does not exist in February 2023, so the day drops to 28 while year and month stay
    // as chosen.
    choose("yearField", 2023 - 1990);
    EXPECT_EQ(fields(), QStringLiteral("2023/2/28"));

    click(inDialogs<QAbstractButton>(QStringLiteral("dateConfirm")));
    // The click alone must not run the callback; it runs while the 200 ms pass.
    EXPECT_TRUE(chosen.isEmpty());
    advance(200);
    EXPECT_EQ(chosen, QList<QDateTime>{at(2023, 2, 28)});
    EXPECT_TRUE(DialogLayer::dialogs().isEmpty());
}

TEST_F(PickerDialogsTest, YearListEndsThisYearAndAnUnsetBirthdayShowsUnchanged)
{
    // The virtual clock says 2026.
    SelectDateDialog{.title = QStringLiteral("修改生日"), .initialDate = at(1970, 1, 1)}.show();
    advance(200);
    // 1970 lies before the first year offered, yet the field shows it as given instead of moving
    // it to 1990.
    EXPECT_EQ(fields(), QStringLiteral("1970/1/1"));
    auto *years = openList("yearField");
    ASSERT_NE(years, nullptr);
    EXPECT_EQ(years->params().items.first(), QStringLiteral("1990"));
    EXPECT_EQ(years->params().items.last(), QStringLiteral("2026"));
    // No row stands for 1970, so the selection is an empty optional, while the highlight still
    // needs a row and starts at the first.
    EXPECT_FALSE(years->params().selectedIndex.has_value());
    EXPECT_EQ(years->highlightedIndex(), 0);
    // Each list is as wide as its field.
    EXPECT_EQ(int(years->params().width), field("yearField")->width());
    EXPECT_EQ(years->listRect().width(), field("yearField")->width());
    settle(DialogLayer::dismiss());
    auto *months = openList("monthField");
    EXPECT_EQ(int(months->params().width), field("monthField")->width());
    EXPECT_EQ(months->params().items.size(), 12);

    // A year later the list grows.
    settle(DialogLayer::dismiss());
    vt->setWallClock(QDateTime(QDate(2027, 1, 2), QTime(9, 0)).toMSecsSinceEpoch());
    // yearList() reads the clock at the call, so moving the wall clock is enough and no new dialog
    // is opened.
    EXPECT_EQ(SelectDateDialog::yearList().last(), QStringLiteral("2027"));
}

// --- SelectCityDialog -------------------------------------------------------------------

TEST_F(PickerDialogsTest, CityFieldsFollowTheTable)
{
    // The table has to be loaded before provinces() is read; the two names taken from it below are
    // the expected fallback.
    settle(CityUtil::instance().loadProvinceCityList());
    ASSERT_FALSE(CityUtil::instance().provinces().isEmpty());
    const QString firstProvince = CityUtil::instance().provinces().first();
    const QString firstCity = CityUtil::instance().getCityList(firstProvince).first();

    // `initial` is the text given to the dialog, `shown` the province and city that fields() must
    // then return.
    struct Case {
        const char *name;
        QString initial;
        QString shown;
    };
    // The text is split at the dash: the first two parts count and a third is dropped. Text
    // without a dash falls back to the first province and its first city, but a well-formed pair
    // missing from the table is shown as it is.
    const QList<Case> cases = {
        {"province-city", QStringLiteral("广东省-深圳市"), QStringLiteral("广东省/深圳市")},
        {"extra parts ignored", QStringLiteral("广东省-深圳市-南山区"), QStringLiteral("广东省/深圳市")},
        {"no dash", QStringLiteral("深圳"), firstProvince + QLatin1Char('/') + firstCity},
        {"empty", QString(), firstProvince + QLatin1Char('/') + firstCity},
        {"unknown province shown", QStringLiteral("火星-奥林匹斯"), QStringLiteral("火星/奥林匹斯")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SelectCityDialog{.title = QStringLiteral("修改城市"), .initialCity = c.initial}.show();
        advance(200);
        EXPECT_EQ(fields(), c.shown);
        // field() searches every open dialog, so each case ends with none left over for the next.
        settle(DialogLayer::dismissAll());
    }

    // An unknown province has an empty city list.
    SelectCityDialog{.title = QStringLiteral("修改城市"), .initialCity = QStringLiteral("火星-奥林匹斯")}.show();
    advance(200);
    auto *cities = openList("cityField");
    ASSERT_NE(cities, nullptr);
    EXPECT_TRUE(cities->params().items.isEmpty());
    settle(DialogLayer::dismissAll());

    // Another province always starts at its first city.
    QStringList chosen;
    SelectCityDialog{.title = QStringLiteral("修改城市"), .initialCity = QStringLiteral("广东省-深圳市"),
                     .onSelected = [&](const QString &v) { chosen << v; }}.show();
    advance(200);
    auto *provinces = openList("provinceField");
    const int hebei = int(provinces->params().items.indexOf(QStringLiteral("河北省")));
    // indexOf() gives -1 for a missing name; stopping here keeps that from reaching select().
    ASSERT_GE(hebei, 0);
    EXPECT_EQ(provinces->params().selectedIndex, int(provinces->params().items.indexOf(QStringLiteral("广东省"))));
    EXPECT_EQ(int(provinces->params().width), field("provinceField")->width());
    // Chooses through the list's own method instead of a click on the row; the time that follows
    // lets the choice reach the fields.
    provinces->select(hebei);
    advance(200);
    // The old city belongs to the former province, so it is replaced by the first city of the new
    // one.
    EXPECT_EQ(fields(), QStringLiteral("河北省/石家庄市"));
    choose("cityField", 1);
    EXPECT_EQ(fields(), QStringLiteral("河北省/唐山市"));
    click(inDialogs<QAbstractButton>(QStringLiteral("cityConfirm")));
    advance(200);
    // The result has the same dash-joined form that initialCity takes, so it can be passed back
    // in.
    EXPECT_EQ(chosen, QStringList{QStringLiteral("河北省-唐山市")});
}

// --- ColorUtil --------------------------------------------------------------------------

TEST_F(PickerDialogsTest, ToHexWritesFourLowerCasePairs)
{
    struct Case {
        QColor colour;
        QString hex;
    };
    // Alpha comes first, then red, green and blue. 0x0A0B0C0D checks that single-digit values keep
    // their leading zero.
    const QList<Case> cases = {
        {QColor::fromRgba(0xFFFF0000), "0xffff0000"},
        {QColor::fromRgba(0x00000000), "0x00000000"},
        {QColor::fromRgba(0xFF0099FF), "0xff0099ff"},
        {QColor::fromRgba(0x80ABCDEF), "0x80abcdef"},
        {QColor::fromRgbF(1.0f, 1.0f, 1.0f, 0.5f), "0x80ffffff"}, // 127.5 rounds away from zero
        {QColor::fromRgbF(0.0f, 0.0f, 0.0f, 0.0f), "0x00000000"},
        {QColor::fromRgba(0x0A0B0C0D), "0x0a0b0c0d"},
    };
    for (const auto &c : cases) EXPECT_EQ(ColorUtil::toHex(c.colour), c.hex) << c.colour.name(QColor::HexArgb).toStdString();
    // Extended-range colours are clamped to two digits per channel.
    const QColor bright = QColor::fromRgbF(1.5f, -0.5f, 0.0f, 1.0f);
    // Red 1.5 and green -0.5 lie outside the normal range. The checks cover the shape of the text:
    // "0x" plus four pairs makes 10 characters.
    const QString hex = ColorUtil::toHex(bright);
    EXPECT_EQ(hex.size(), 10);
    EXPECT_EQ(hex, hex.toLower());
}

// --- ColorPickerDialog ------------------------------------------------------------------

TEST_F(PickerDialogsTest, HexFieldFiltersAndDrivesThePicker)
{
    QList<QColor> confirmed;
    ColorPickerDialog{.initialColor = QColor::fromRgba(0xFF336699),
                      .onConfirm = [&](const QColor &c) { confirmed << c; },
                      .title = QStringLiteral("选择字体颜色"),
                      .tag = QStringLiteral("editor-font-color-picker")}.show();
    advance(200);
    auto *hex = inDialogs<QLineEdit>(QStringLiteral("hexField"));
    auto *picker = inDialogs<ColorPickerControl>(QStringLiteral("colorPicker"));
    ASSERT_NE(hex, nullptr);
    ASSERT_NE(picker, nullptr);
    // The field starts with the initial colour.
    EXPECT_EQ(hex->text(), QStringLiteral("FF336699"));
    EXPECT_EQ(hex->placeholderText(), QStringLiteral("自定义颜色"));
    EXPECT_EQ(picker->areaRect().size(), QSize(350, 175));

    // Because 0 means unchanged, fully transparent black cannot be given as an expected colour
    // here.
    struct Case {
        const char *name;
        QString pasted;
        QString shown;
        QRgb colour; // 0: unchanged from before
    };
    // The cases share one dialog and run in order, so an unchanged colour is the one left by the
    // case before. "#12" has too few digits to set a colour; "abc" doubles each digit to AABBCC
    // and gets alpha FF.
    const QList<Case> cases = {
        {"cut at the first non-digit", "#12G4", "#12", 0},
        {"upper-cased, three digits widened", "abc", "ABC", 0xFFAABBCC},
        {"half-transparent red", "80FF0000", "80FF0000", 0x80FF0000},
        {"six digits are opaque", "#00ff00", "#00FF00", 0xFF00FF00},
        {"seven digits change nothing", "1234567", "1234567", 0},
        {"more than eight are cut", "112233445566", "11223344", 0x11223344},
        {"a lone sign is dropped", "#", "", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QColor before = picker->color();
        // Selecting everything makes the paste replace the previous case's text instead of adding
        // to it.
        hex->selectAll();
        QApplication::clipboard()->setText(c.pasted);
        hex->paste();
        EXPECT_EQ(hex->text(), c.shown);
        EXPECT_EQ(picker->color().rgba(), c.colour ? c.colour : before.rgba());
    }
    // A seventh digit changes nothing until an eighth is typed.
    hex->clear();
    type(hex, QStringLiteral("4000FF"));
    EXPECT_EQ(picker->color().rgba(), 0xFF4000FFu);
    type(hex, QStringLiteral("0"));
    EXPECT_EQ(picker->color().rgba(), 0xFF4000FFu);
    type(hex, QStringLiteral("0"));
    // With eight digits the first pair becomes alpha: 4000FF was opaque with red 40, while
    // 4000FF00 has alpha 40, red 00, green FF and blue 00.
    EXPECT_EQ(picker->color().rgba(), 0x4000FF00u);

    // Dragging in the picker writes the colour into the field.
    QTest::mousePress(picker, Qt::LeftButton, {}, picker->areaRect().topRight() - QPoint(1, -1));
    QTest::mouseRelease(picker, Qt::LeftButton, {}, picker->areaRect().topRight() - QPoint(1, -1));
    EXPECT_EQ(hex->text(), ColorUtil::toArgbDigits(picker->color()));

    // The mask does not close it; confirm hands back the current colour after closing.
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, {5, 5});
    advance(300);
    ASSERT_TRUE(DialogLayer::isShowing(QStringLiteral("editor-font-color-picker")));
    // Read while the dialog is still open, since the picker belongs to it.
    const QColor current = picker->color();
    click(inDialogs<QAbstractButton>(QStringLiteral("colorConfirm")));
    EXPECT_TRUE(confirmed.isEmpty());
    advance(200);
    EXPECT_EQ(confirmed, QList<QColor>{current});
}

TEST_F(PickerDialogsTest, ConfirmWithoutTouchingHandsBackTheInitialColourAndEscapeCloses)
{
    QList<QColor> confirmed;
    const QColor initial = QColor::fromRgba(0x7F123456);
    ColorPickerDialog{.initialColor = initial, .onConfirm = [&](const QColor &c) { confirmed << c; },
                      .title = QStringLiteral("选择光标颜色")}.show();
    advance(200);
    click(inDialogs<QAbstractButton>(QStringLiteral("colorConfirm")));
    advance(200);
    ASSERT_EQ(confirmed.size(), 1);
    // Compared as rgba(), because QColor's == also compares the colour model and the 16-bit
    // channels.
    EXPECT_EQ(confirmed[0].rgba(), initial.rgba());

    ColorPickerDialog{.initialColor = initial, .onConfirm = [&](const QColor &c) { confirmed << c; },
                      .title = QStringLiteral("选择光标颜色")}.show();
    advance(200);
    // The key goes to the text field, so Escape has to work while the user is typing there.
    QTest::keyClick(inDialogs<QLineEdit>(QStringLiteral("hexField")), Qt::Key_Escape);
    advance(200);
    EXPECT_TRUE(DialogLayer::dialogs().isEmpty());
    // Still the one entry from the first dialog: Escape closes without running onConfirm.
    EXPECT_EQ(confirmed.size(), 1);
}
