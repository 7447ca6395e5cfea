// Creating a mind map from the catalogue: the dialog's form (name checks, option tiles,
// one save at a time, a failure keeping everything entered) and the stored row it makes
// on a real database; the dialog on screen in both themes.

#include "database/db_test_support.h"
#include "uikit/ui_fixture.h"

#include "core/async.h"
#include "data/local/mapper/tb_book_mind_map.h"
#include "pages/book/catalogue/book_menu_logic.h"
#include "pages/book/mind_maps/book_mind_map_create_dialog.h"
#include "pages/book/mind_maps/book_mind_map_list_logic.h"
#include "pages/book/mind_maps/book_mind_map_list_widget.h"
#include "utils/business_text.h"
#include "utils/pc_screen_util.h"
#include "widget/character/character_dialog_kit.h"
#include "widget/dialog_layer/app_hud.h"

#include <QClipboard>
#include <QDeadlineTimer>
#include <QDir>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPromise>
#include <QVBoxLayout>
#include <QtTest/QTest>

#include <QCoro/QCoroFuture>

namespace {

// The dialog is known to the dialog layer by this tag; the tests ask for it to tell whether the
// dialog is still open.
const QString kCreateTag = QString::fromLatin1(BookMindMapCreateDialog::kTag);

// Joins two clocks: widgets and animations move on the fixture's virtual time, while database
// answers arrive from other threads in real time. Tests that touch stored rows must go through
// waitFor, as advancing virtual time alone does not wait for them.
class MindMapCreate : public uitest::UiFixture {
protected:
    void SetUp() override
    {
        // The base set-up comes first, since window and host are used right after it. The size is
        // then given to the window, the host and PcScreenUtil alike, so that layout code asking
        // any of them gets the same answer.
        UiFixture::SetUp();
        window->resize(1200, 860);
        host->resize(window->size());
        PcScreenUtil::instance().setWindowSize(window->size());
        account = dbtest::installAccount();
    }
    void TearDown() override
    {
        // Dialogs are dismissed while the host they live in still exists, and the account source
        // is taken away last, after the widgets that may use it.
        dbtest::run(DialogLayer::dismissAll(false));
        UiFixture::TearDown();
        AccountSessionSource::install(nullptr);
    }
    bool waitFor(const std::function<bool()> &done)
    {
        // The database threads answer in real time, the rest moves on virtual time.
        QDeadlineTimer deadline(10000);
        // Each turn moves virtual time by 16 ms and gives the real event loop up to 5 ms, until
        // the condition holds or ten real seconds are over.
        while (!done() && !deadline.hasExpired()) {
            advance(16);
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
        }
        // The condition is asked once more, so the result is the state at the end and not merely
        // whether the deadline passed.
        return done();
    }
    // Opens the dialog with the given callback and lets 400 virtual milliseconds pass before
    // looking for the form. The result is null when no form is found, which the caller has to
    // check.
    MindMapCreateForm *openForm(MindMapCreateCallback onCreate)
    {
        dropClosedDialogs();
        BookMindMapCreateDialog(std::move(onCreate)).show();
        advance(400);
        return formOnScreen();
    }
    // A closed dialog's widgets go on the next turn of the loop; a test looking for the
    // form must not meet the last one's.
    static void dropClosedDialogs() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    // The form has no meta-object of its own: found by its name, the newest one (a closed
    // dialog may still be fading out).
    MindMapCreateForm *formOnScreen() const
    {
        const QList<QWidget *> forms = host->findChildren<QWidget *>(QStringLiteral("mindMapCreateForm"));
        // The cast is unchecked, so the object name must be used by widgets of this type alone.
        return forms.isEmpty() ? nullptr : static_cast<MindMapCreateForm *>(forms.last());
    }
    QString currentToast()
    {
        advance(1);
        // dynamic_cast gives null both when there is no toast and when the content is of another
        // type; either way the message is an empty string.
        auto *toast = dynamic_cast<AppHudToast *>(DialogLayer::currentToast().content());
        return toast ? toast->message() : QString();
    }
    static QLineEdit *lineOf(MindMapCreateForm *form) { return qobject_cast<QLineEdit *>(form->nameField()->editor()); }
    // Reads the rows from the database on each call and not from the list model, so a test can
    // tell what was stored from what is shown.
    static QList<BookMindMapEntity> rows()
    {
        return dbtest::run(TBBookMindMap(dbtest::unscoped()).findMindMapList(QStringLiteral("b1")));
    }
    void useDarkTheme(bool dark)
    {
        // switchThemeMode toggles, so it may run only when the mode differs; calling it regardless
        // would flip a theme that is already right.
        if (ThemeUtil::isDarkMode() != dark) settle(ThemeUtil::switchThemeMode());
        ThemeUtil::applyTheme();
    }
    // A failed ASSERT here leaves this helper only; the calling test carries on with its next
    // line.
    void shoot(const QString &name)
    {
        const QString dir = QStringLiteral(SORV_SHOTS_DIR);
        ASSERT_TRUE(QDir().mkpath(dir));
        // The pause lets running animations move on before the window is grabbed.
        advance(400);
        EXPECT_TRUE(window->grab().toImage().save(dir + QStringLiteral("/") + name + QStringLiteral(".png")));
    }

    std::shared_ptr<SimpleAccountSessionSource> account;
};

// Repeats a whole piece, which may be several UTF-16 units long, such as a letter with its
// combining marks. QString's fill constructor can repeat a single unit only.
QString createRepeat(const QString &piece, int times)
{
    QString text;
    for (int i = 0; i < times; ++i) text += piece;
    return text;
}

} // namespace

TEST_F(MindMapCreate, CreatingAtOnceStoresTheDefaultMapSelectedAndRevealed)
{
    // Both passes share one database, so the second starts with the row the first one stored, and
    // the counts below are taken relative to before.
    for (const bool reversed : {false, true}) {
        SCOPED_TRACE(reversed ? "reversed" : "in order");
        auto menu = std::make_shared<BookMenuLogic>();
        auto *layout = new QVBoxLayout(page);
        layout->setContentsMargins(0, 0, 0, 0);
        page->setFixedWidth(300);
        auto *list = new BookMindMapListWidget(menu, QStringLiteral("b1"), reversed, page);
        layout->addWidget(list);
        // The first load has to finish before rows are counted; otherwise a list that is still
        // loading could later be mistaken for one that grew.
        ASSERT_TRUE(waitFor([&] { return !list->logic()->isLoading(); }));
        const qsizetype before = rows().size();

        // The catalogue's + opens the dialog; "创建" at once takes every default.
        dropClosedDialogs();
        (*menu->handler(BookMenuLogic::Slot::mindMapCreate))(list);
        advance(400);
        auto *form = formOnScreen();
        ASSERT_TRUE(form);
        EXPECT_EQ(form->nameField()->text(), QStringLiteral("新建脑图"));
        EXPECT_TRUE(form->tile(QStringLiteral("blank"))->isChecked());
        EXPECT_TRUE(form->tile(QStringLiteral("minimal"))->isChecked());
        EXPECT_TRUE(form->tile(QStringLiteral("side"))->isChecked());
        form->createButton()->click();
        // The dialog closing and the row appearing in the list are separate asynchronous results,
        // so both are awaited before anything is checked.
        ASSERT_TRUE(waitFor([&] { return !DialogLayer::isShowing(kCreateTag) && list->model()->rowCount() == before + 1; }))
            << DialogLayer::isShowing(kCreateTag) << " rows " << list->model()->rowCount() << " stored " << rows().size()
            << " before " << before << " saving " << form->isSaving();

        const QList<BookMindMapEntity> stored = rows();
        ASSERT_EQ(stored.size(), before + 1);
        const BookMindMapEntity &made = stored.last();
        EXPECT_EQ(made.title, QStringLiteral("新建脑图"));
        // sort counts from zero, so with before rows already stored the new one gets the value
        // before: 0 in the first pass and 1 in the second.
        EXPECT_EQ(made.sort, before);
        EXPECT_EQ(made.dirty, 1);
        EXPECT_GT(made.createdAt, 0);
        EXPECT_EQ(made.id.size(), 32);
        const auto document = nlohmann::ordered_json::parse(made.documentJson.toStdString());
        // The template and style sit at the top level of the document and the direction inside
        // data. The root topic repeats the title that was entered.
        EXPECT_EQ(document["template"], "blank");
        EXPECT_EQ(document["style"], "minimal");
        EXPECT_EQ(document["data"]["direction"], "side");
        EXPECT_EQ(document["data"]["nodeData"]["topic"], "新建脑图");
        EXPECT_EQ(menu->selectedMindMapId(), made.id);
        // The new row is last in order, first when reversed.
        const QList<BookMindMapEntity> shown = list->model()->items();
        EXPECT_EQ(reversed ? shown.first().id : shown.last().id, made.id);
        // Both go before the next pass, because a widget holds one layout at a time and a second
        // QVBoxLayout on page would not be installed while the first remains.
        delete list;
        delete layout;
    }
}

TEST_F(MindMapCreate, TheNameIsCheckedBeforeAnythingIsStored)
{
    // Counts how often the callback is reached; it has to stay 0 for all the refused names.
    int calls = 0;
    MindMapCreateForm *form = openForm([&calls](MindMapCreateSelection) -> QCoro::Task<> {
        ++calls;
        co_return;
    });
    ASSERT_TRUE(form);
    struct Row {
        QString name;
        QString toast;
    };
    // The third name is one character over the limit of 100. The last has 40 visible characters,
    // each an e with two combining marks, so it passes the visible limit but takes 120 UTF-16
    // units and is refused for its stored size.
    const Row rows[] = {
        {QStringLiteral("    "), QStringLiteral("请输入脑图名称")},
        {QString(), QStringLiteral("请输入脑图名称")},
        {createRepeat(QStringLiteral("章"), 101), QStringLiteral("脑图名称最多100个可见字符")},
        {createRepeat(QStringLiteral("e\u0301\u0301"), 40), QStringLiteral("脑图名称包含过多组合字符，超过存储容量，原文未被截断")},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.toast.toStdString());
        // setText gets past the limit that the field puts on typing and pasting, which is how an
        // overlong name can reach the check in save().
        form->nameField()->setText(row.name);
        form->save();
        EXPECT_EQ(currentToast(), row.toast);
        EXPECT_FALSE(form->isSaving());
        // The first two rows expect the same message, so a toast left from the first could be
        // taken for the second's; five virtual seconds keep them apart.
        advance(5000);
    }
    EXPECT_EQ(calls, 0);

    // Typing or pasting past 100 visible characters is refused by the field.
    const QString hundred = createRepeat(QStringLiteral("字"), 100);
    form->nameField()->setText(hundred);
    QLineEdit *line = lineOf(form);
    ASSERT_TRUE(line);
    // Moves the cursor to the end without selecting. With a selection the typed x would replace
    // text and the length limit would not be met.
    line->end(false);
    QTest::keyClicks(line, QStringLiteral("x"));
    EXPECT_EQ(form->nameField()->text(), hundred);
    form->nameField()->setText(QString());
    QGuiApplication::clipboard()->setText(createRepeat(QStringLiteral("贴"), 101));
    line->paste();
    // The paste is refused as a whole: the field stays empty and does not keep the first 100 of
    // the 101 characters.
    EXPECT_EQ(BusinessText::length(form->nameField()->text()), 0);

    // Surrounding spaces are not stored.
    MindMapCreateSelection chosen;
    dbtest::run(DialogLayer::dismissAll(false));
    form = openForm([&chosen](MindMapCreateSelection selection) -> QCoro::Task<> {
        chosen = selection;
        co_return;
    });
    form->nameField()->setText(QStringLiteral("  人物关系  "));
    form->tile(QStringLiteral("threeAct"))->click();
    form->tile(QStringLiteral("ink"))->click();
    form->tile(QStringLiteral("left"))->click();
    // Tiles of one grid exclude each other, so choosing threeAct has taken the tick from the
    // default blank.
    EXPECT_FALSE(form->tile(QStringLiteral("blank"))->isChecked());
    form->createButton()->click();
    ASSERT_TRUE(waitFor([&] { return !DialogLayer::isShowing(kCreateTag); }));
    EXPECT_EQ(chosen, (MindMapCreateSelection{QStringLiteral("人物关系"), QStringLiteral("threeAct"),
                                              QStringLiteral("ink"), QStringLiteral("left")}));
}

TEST_F(MindMapCreate, OneSaveAtATimeAndAFailureKeepsTheDialog)
{
    int calls = 0;
    QPromise<bool> answer;
    QFuture<bool> pending = answer.future();
    // pending is captured by copy, and copies of a QFuture share one state, so the callback stays
    // suspended until the test finishes answer. That holds the form in its saving state for as
    // long as the checks need.
    MindMapCreateForm *form = openForm([&calls, pending](MindMapCreateSelection) -> QCoro::Task<> {
        ++calls;
        const bool ok = co_await pending;
        if (!ok) throw std::runtime_error("insert failed");
    });
    ASSERT_TRUE(form);
    form->tile(QStringLiteral("clueChain"))->click();
    form->tile(QStringLiteral("night"))->click();
    form->createButton()->click();
    advance(16);
    EXPECT_TRUE(form->isSaving());
    EXPECT_EQ(form->createButton()->text(), QStringLiteral("创建中"));
    EXPECT_FALSE(form->createButton()->isEnabled());
    EXPECT_FALSE(form->cancelButton()->isEnabled());
    // save() is called directly because a click on a disabled button does nothing in Qt. The two
    // lines together cover the form's own guard and the button's.
    form->save();
    form->createButton()->click();
    advance(16);
    EXPECT_EQ(calls, 1);

    // A QPromise has to be started before it takes a result, and finished so that the waiting
    // coroutine resumes. The false result makes the callback throw.
    answer.start();
    answer.addResult(false);
    answer.finish();
    ASSERT_TRUE(waitFor([&] { return !form->isSaving(); }));
    EXPECT_EQ(currentToast(), QStringLiteral("创建失败，请稍后重试"));
    EXPECT_TRUE(DialogLayer::isShowing(kCreateTag));
    // Neither choice is a default, so a form that had been reset after the failure would show up
    // here.
    EXPECT_EQ(form->templateId(), QStringLiteral("clueChain"));
    EXPECT_EQ(form->style(), QStringLiteral("night"));
    EXPECT_EQ(form->createButton()->text(), QStringLiteral("创建"));
    EXPECT_TRUE(form->cancelButton()->isEnabled());

    // "取消" closes it.
    form->cancelButton()->click();
    ASSERT_TRUE(waitFor([&] { return !DialogLayer::isShowing(kCreateTag); }));
}

TEST_F(MindMapCreate, AFailedFlushStoresNothingAndTheDialogStays)
{
    auto logic = std::make_shared<BookMindMapListLogic>(QStringLiteral("b1"), false);
    // The callbacks are set before start(), so the logic has them from its first step on.
    logic->selectedId = [] { return std::optional<QString>(); };
    logic->select = [](const std::optional<QString> &) {};
    // The co_return after the throw is never reached, but it makes the lambda a coroutine. The
    // exception is therefore kept in the task and raised where flush is awaited, and not at the
    // call itself.
    logic->flush = []() -> QCoro::Task<> {
        throw std::runtime_error("editor save failed");
        co_return;
    };
    logic->start();
    ASSERT_TRUE(waitFor([&] { return !logic->isLoading(); }));
    // The failure from flush travels through create and this co_await into the form, which shows
    // the same message as for a failed insert. The lambda holds its own share of logic.
    MindMapCreateForm *form = openForm([logic](MindMapCreateSelection selection) -> QCoro::Task<> {
        QCoro::Task<> creating = logic->create(std::move(selection));
        co_await std::move(creating);
    });
    form->tile(QStringLiteral("warm"))->click();
    form->createButton()->click();
    ASSERT_TRUE(waitFor([&] { return !form->isSaving(); }));
    EXPECT_EQ(currentToast(), QStringLiteral("创建失败，请稍后重试"));
    EXPECT_TRUE(DialogLayer::isShowing(kCreateTag));
    EXPECT_EQ(form->style(), QStringLiteral("warm"));
    // The flush comes before the insert, so its failure must leave no row behind.
    EXPECT_TRUE(rows().isEmpty());
    logic->close();
}

TEST_F(MindMapCreate, DialogOnScreen)
{
    for (const bool dark : {false, true}) {
        useDarkTheme(dark);
        MindMapCreateForm *form = openForm([](MindMapCreateSelection) -> QCoro::Task<> { co_return; });
        ASSERT_TRUE(form);
        form->tile(QStringLiteral("storyLine"))->click();
        shoot(QStringLiteral("mind_maps_create_") + (dark ? QStringLiteral("dark") : QStringLiteral("light")));
        // Tiles of one grid share the width and never overlap.
        const QRect a = form->tile(QStringLiteral("blank"))->geometry();
        const QRect b = form->tile(QStringLiteral("storyLine"))->geometry();
        EXPECT_EQ(a.width(), b.width());
        EXPECT_FALSE(a.intersects(b));
        EXPECT_EQ(a.height(), MindMapCreateOptionTile::kHeight);
        // Escape closes it.
        QTest::keyClick(form->nameField()->editor(), Qt::Key_Escape);
        ASSERT_TRUE(waitFor([&] { return !DialogLayer::isShowing(kCreateTag); }));
    }
    // The theme mode is shared by the whole process; later tests expect the light one back.
    useDarkTheme(false);
}
