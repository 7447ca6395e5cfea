// The dialogs that ask the author about chapters in sync conflict, on a real account
// database with the fake service: the list and its two buttons, the comparison of one
// chapter and its outcomes, cloud copies that went missing, and ids the engine replaces
// while a dialog is open. Screens go to build/shots/conflict_dialogs_*.png.

#include "push_books_support.h"

#include "log_capture.h"

#include "data/sync/sync_chapter_conflict.h"
#include "utils/pc_screen_util.h"
#include "utils/theme_util.h"
#include "widget/dialog/standard_dialog_frame.h"
#include "widget/dialog_layer/app_hud.h"
#include "widget/hud_util.h"
#include "widget/sync/conflict_chapter_dialog.h"
#include "widget/sync/conflict_chapter_list_dialog.h"
#include "widget/two_line_row_list.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>

#include <cmath>

using conflicttest::PushBooksTest;

namespace {

// The tags the dialogs are opened under. The helpers below use them to find a dialog's content and
// buttons.
const QString kListTag = QString::fromLatin1(ConflictChapterListDialog::kTag);
const QString kChapterTag = QString::fromLatin1(ConflictChapterDialog::kTag);

// The tests work through what the author sees: they find widgets by dialog tag and object name,
// click them, and then check toasts, rows and the database. Nothing moves by itself, because
// animations and waits run on virtual time, so after each action a test has to call settle() until
// the effect shows.
class ConflictDialogs : public PushBooksTest {
protected:
    void SetUp() override
    {
        PushBooksTest::SetUp();
        window = std::make_unique<QWidget>();
        window->resize(1150, 800);
        host = new DialogLayerHost(window.get());
        host->setGeometry(0, 0, 1150, 800);
        host->setPage(new QWidget);
        // The size given here, the window's and the host's geometry all have to agree, at 1150 by
        // 800, since the tests also check dialogs against their largest size.
        PcScreenUtil::instance().setWindowSize(window->size());
        window->show();
        QApplication::setActiveWindow(window.get());
        HUDUtil::init();
        records->put(kUser, QStringLiteral("book"), {{"id", "b1"}, {"name", "长夜"}, {"expunged", 0}});
        // Reads cloud and refuseLookups on every request, so one test can have a lookup fail and
        // later succeed. With neither set, the service answers that it has no such chapter.
        service->route("GET", QStringLiteral("/app/sync/pull/chapterById"), [this](const fake::Request &request) {
            QString id;
            for (const auto &[key, value] : request.query)
                if (key == QLatin1String("chapterId")) id = value;
            if (refuseLookups) return fake::Reply::envelope(500, QStringLiteral("服务器繁忙"));
            if (!cloud.contains(id)) return fake::Reply::envelope(200, QStringLiteral("ok"), nullptr);
            return fake::Reply::envelope(200, QStringLiteral("ok"), cloud.value(id));
        });
        addBook(QStringLiteral("b1"), QStringLiteral("长夜"));
    }
    // The order is the reverse of the set-up: open dialogs go while their window still exists,
    // then the window, and the base fixture last.
    void TearDown() override
    {
        testenv::await(DialogLayer::dismissAll(false));
        window.reset();
        PushBooksTest::TearDown();
    }

    // A chapter in conflict: "本机" text here, "云端" text in its stored copy (when kept).
    void addConflict(const QString &id, const QString &title, bool withCopy)
    {
        // Counted with or without a stored copy, since the list shows a row for both. openList()
        // uses the count to know whether there are rows to wait for.
        ++conflictsAdded;
        addChapter(id, QStringLiteral("b1"), QString(), 1, 1);
        exec(QStringLiteral("UPDATE book_chapter SET title='%2', content='雨夜，本机写的一句。李四推门。', wordCount=12 "
                            "WHERE id='%1'")
                 .arg(id, title));
        if (!withCopy) return;
        // The two texts differ only in "本机写" against "云端改", and the cloud's title has "（云）" added.
        // A comparison therefore has one replaced piece of text, one extra piece of title and a
        // long part in common.
        insert(QStringLiteral("book_chapter_conflict"),
               {{"id", id}, {"bookId", QStringLiteral("b1")}, {"volumeId", QString()}, {"title", title + QStringLiteral("（云）")},
                {"content", QStringLiteral("雨夜，云端改的一句。李四推门。")}, {"wordCount", 12}, {"type", 0}, {"sort", 1},
                {"usn", 9}, {"conflict", 0}, {"dirty", 0}, {"expunged", 0}, {"createdAt", 1000}, {"updatedAt", 2000},
                {"deletedAt", 0}});
    }

    // Virtual time and the event loop (the fake service answers over loopback) run until
    // `done` holds.
    bool settle(const std::function<bool()> &done, int limitMs = 10000)
    {
        // The limit is real time, while each pass moves the virtual clock 16 ms and gives the
        // event loop up to 5 ms. The condition is looked at only after a pass, so at least one
        // step always runs. A condition that is never true, as in settle([] { return false; },
        // 300), simply keeps things running for that long.
        QDeadlineTimer deadline(limitMs);
        while (!deadline.hasExpired()) {
            vt->advance(16);
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (done()) return true;
        }
        return false;
    }
    QWidget *content(const QString &tag) const
    {
        // Null while no dialog with this tag is open. The finders built on it pass the null on, so
        // they can be polled before a dialog appears and after it has closed.
        const DialogHandle h = DialogLayer::find(tag);
        return h.isOpen() ? h.content() : nullptr;
    }
    QAbstractButton *button(const QString &tag, const char *name) const
    {
        QWidget *c = content(tag);
        return c ? c->findChild<QAbstractButton *>(QString::fromLatin1(name)) : nullptr;
    }
    TwoLineRowList *rows() const
    {
        QWidget *c = content(kListTag);
        return c ? c->findChild<TwoLineRowList *>(QStringLiteral("conflictChapterRows")) : nullptr;
    }
    QStringList rowTitles() const
    {
        // An empty result means either that the list has no rows or that it is not open. A test
        // that waits for it to empty has to check separately that the dialog is still showing.
        QStringList titles;
        if (TwoLineRowList *list = rows())
            for (const TwoLineRow &row : list->rows()) titles << row.title;
        return titles;
    }
    // Opens the list and waits until its rows are read (on a loaded machine the read may
    // take longer than a few frames: a button pressed before would find no conflicts).
    void openList()
    {
        ConflictChapterListDialog::show();
        ASSERT_TRUE(settle([&] { return rows() != nullptr; }));
        // Waits for rows only when some were added, as an empty list would use up the whole limit.
        // The count never goes down, so reopening the list after resolving everything would wait
        // in vain too.
        if (conflictsAdded > 0) settle([&] { return !rowTitles().isEmpty(); });
        settle([] { return false; }, 300);
    }
    int conflictsAdded = 0;
    void openRow(int row)
    {
        TwoLineRowList *list = rows();
        // A failed ASSERT in a helper leaves the helper only; the test that called it goes on with
        // its next line.
        ASSERT_NE(list, nullptr);
        // The click goes to the viewport, at the centre of the row's rectangle, as a real mouse
        // click would, and not through a call on the list.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->rowRect(row).center());
    }
    void press(const QString &tag, const char *name)
    {
        // click() does nothing on a disabled button, so a press that returns proves only that the
        // button exists. The effect has to be checked by the caller.
        QAbstractButton *b = button(tag, name);
        ASSERT_NE(b, nullptr) << name;
        b->click();
    }
    // Answers the confirmation with "确定" (after checking its text when given).
    void confirm(const QString &expected = {})
    {
        // The confirmation opens some time after the button that asks for it was pressed, so its
        // own button is awaited first and then given a short while longer before it is used.
        ASSERT_TRUE(settle([&] { return button(QStringLiteral("conflict_chapter_confirm"), "alertConfirm") != nullptr; }));
        settle([] { return false; }, 250);
        // Without an expected text the question is accepted as it is.
        if (!expected.isEmpty()) EXPECT_EQ(confirmationText(), expected);
        press(QStringLiteral("conflict_chapter_confirm"), "alertConfirm");
    }
    QString toast() const
    {
        // The toast may be the layer's content itself or sit somewhere inside it, so both are
        // tried. With no toast showing, the result is an empty string.
        const DialogHandle t = DialogLayer::currentToast();
        QWidget *w = t.content();
        if (auto *message = dynamic_cast<AppHudToast *>(w)) return message->message();
        if (auto *inner = w ? w->findChild<AppHudToast *>() : nullptr) return inner->message();
        return QString();
    }
    bool toastShows(const QString &text)
    {
        // The whole message has to match. False comes only after the full time limit, so this is
        // for toasts that are expected and not for showing that there is none.
        return settle([&] { return toast() == text; });
    }
    QString confirmationText() const
    {
        QWidget *c = content(QStringLiteral("conflict_chapter_confirm"));
        auto *message = c ? c->findChild<ParagraphWidget *>(QStringLiteral("alertMessage")) : nullptr;
        // The paragraph gives its text in lines as wrapped on screen. Joining them with nothing
        // between restores the sentence, so the comparison does not depend on the dialog's width
        // or the font.
        return message ? message->shownLines().join(QString()) : QString();
    }
    QTextDocument *comparison() const
    {
        // Null until the comparison's text view exists. A document may be there before its text
        // is, so tests that read the text wait for a known phrase in it.
        QWidget *c = content(kChapterTag);
        auto *view = c ? c->findChild<QTextEdit *>(QStringLiteral("conflictChapterComparison")) : nullptr;
        return view ? view->document() : nullptr;
    }
    void shot(const QString &name)
    {
        // Half a second of virtual time, however slow the machine: every fade has ended.
        for (int i = 0; i < 32; ++i) {
            vt->advance(16);
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        const QString dir = QStringLiteral(SORV_SHOTS_DIR);
        QDir().mkpath(dir);
        // The appearance becomes part of the file name, as in conflict_dialogs_list_dark.png, so
        // light and dark do not overwrite each other. Two tests using one name in the same
        // appearance do.
        const QString suffix = ThemeUtil::isDarkMode() ? QStringLiteral("dark") : QStringLiteral("light");
        EXPECT_TRUE(window->grab().toImage().save(dir + QStringLiteral("/conflict_dialogs_%1_%2.png").arg(name, suffix)));
    }
    QString chapterText(const QString &id, const QString &column, const QString &table = QStringLiteral("book_chapter"))
    {
        return text(QStringLiteral("SELECT %1 FROM %2 WHERE id='%3'").arg(column, table, id));
    }

    // Records the log for the whole test, from before the window is made.
    testenv::LogCapture capture;
    std::unique_ptr<QWidget> window;
    DialogLayerHost *host = nullptr;
    // The service's chapters by the id asked for. Empty at the start, so a test has to add the
    // ones it wants found.
    QHash<QString, nlohmann::ordered_json> cloud;
    // While true, every lookup fails with a 500 envelope, even for a chapter present in cloud.
    bool refuseLookups = false;
};

// The runs of the comparison: text, whether on the added colour, on the deleted colour, struck.
struct ComparedRun {
    QString text;
    bool added = false;
    bool deleted = false;
    bool struck = false;
};

// Walks the document block by block and fragment by fragment. A fragment is a stretch of text in
// one format, so coloured and plain text come out as separate runs.
QList<ComparedRun> comparedRuns(const QTextDocument &document)
{
    QList<ComparedRun> runs;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            const QColor background = format.background().color();
            // The property is tested before the colour, because a format without a background
            // still returns a default brush, whose colour must not be taken for a match.
            runs.append({fragment.text(), format.hasProperty(QTextFormat::BackgroundBrush) && background == ThemeUtil::diffAddedBackgroundColor(),
                         format.hasProperty(QTextFormat::BackgroundBrush) && background == ThemeUtil::diffDeletedBackgroundColor(),
                         format.fontStrikeOut()});
        }
    }
    return runs;
}

} // namespace

TEST_F(ConflictDialogs, AnEmptyListAsksNothing)
{
    openList();
    EXPECT_TRUE(rowTitles().isEmpty());
    press(kListTag, "conflictListKeepLocal");
    // Seeing the toast first means the press has been dealt with, so the missing confirmation
    // below is not just one that has yet to open.
    EXPECT_TRUE(toastShows(QStringLiteral("没有需要解决的冲突")));
    EXPECT_FALSE(DialogLayer::isShowing(QStringLiteral("conflict_chapter_confirm")));
    press(kListTag, "conflictListTakeCloud");
    EXPECT_FALSE(DialogLayer::isShowing(QStringLiteral("conflict_chapter_confirm")));
    EXPECT_FALSE(engine().isExistsConflict());
}

TEST_F(ConflictDialogs, KeepingEveryLocalVersionFromTheListResolvesAllAndEmptiesIt)
{
    addConflict(QStringLiteral("c1"), QStringLiteral("第一章"), true);
    // The spaces around the title are there to show that the list trims it: the row checked below
    // reads "第二章".
    addConflict(QStringLiteral("c2"), QStringLiteral("  第二章  "), true);
    openList();
    EXPECT_EQ(rowTitles(), (QStringList{QStringLiteral("第一章"), QStringLiteral("第二章")}));
    // The 12 is the stored word count that addConflict() gives the chapter.
    EXPECT_TRUE(rows()->rows().first().subtitle.startsWith(QStringLiteral("12字")));
    EXPECT_TRUE(engine().isExistsConflict());
    // The content widget includes the card's shadow on both sides, so the largest width allowed is
    // the card's own plus two margins. The height below is measured in the same way.
    EXPECT_LE(content(kListTag)->width(), ConflictChapterListDialog::kMaxWidth + 2 * DialogCard::shadowMargin());
    EXPECT_LE(content(kListTag)->height(), ConflictChapterDialog::kMaxHeight + 2 * DialogCard::shadowMargin());
    shot(QStringLiteral("list"));

    press(kListTag, "conflictListKeepLocal");
    confirm(QStringLiteral("批量操作，保留本地版本会删除云端版本，是否确认操作？"));
    // The rows go once the decision is written and the list has read the chapters again, so the
    // database is checked only after this.
    ASSERT_TRUE(settle([&] { return rowTitles().isEmpty(); }));
    EXPECT_EQ(chapterText(QStringLiteral("c1"), QStringLiteral("conflict")), QStringLiteral("0"));
    EXPECT_EQ(chapterText(QStringLiteral("c2"), QStringLiteral("content")), QStringLiteral("雨夜，本机写的一句。李四推门。"));
    EXPECT_EQ(count(QStringLiteral("book_chapter_conflict"), QStringLiteral("1=1")), 0);
    EXPECT_FALSE(engine().isExistsConflict());
    EXPECT_TRUE(DialogLayer::isShowing(kListTag)) << "the list stays for the author to see it empty";
}

// c1 has its copy and could be replaced alone. Because the text of c2 cannot be fetched, c1 must
// keep its local text too, and both rows stay in the list.
TEST_F(ConflictDialogs, TakingTheCloudWhileACopyCannotBeHadChangesNothing)
{
    addConflict(QStringLiteral("c1"), QStringLiteral("第一章"), true);
    addConflict(QStringLiteral("c2"), QStringLiteral("第二章"), false);
    refuseLookups = true;
    openList();
    press(kListTag, "conflictListTakeCloud");
    confirm(QStringLiteral("批量操作，替换为云端版本会删除本地版本，是否确认操作？"));
    // Waiting for this message is also what lets the decision finish before the rows in the
    // database are read.
    EXPECT_TRUE(toastShows(QStringLiteral("无法获取云端版本，请检查网络后重试")));
    EXPECT_EQ(chapterText(QStringLiteral("c1"), QStringLiteral("content")), QStringLiteral("雨夜，本机写的一句。李四推门。"));
    EXPECT_EQ(chapterText(QStringLiteral("c1"), QStringLiteral("conflict")), QStringLiteral("1"));
    EXPECT_EQ(rowTitles().size(), 2);
    EXPECT_TRUE(DialogLayer::isShowing(kListTag));
}

TEST_F(ConflictDialogs, ARowWhoseCopyWentMissingIsRepairedInsteadOfCompared)
{
    addConflict(QStringLiteral("c1"), QStringLiteral("第一章"), false);
    refuseLookups = true;
    openList();
    openRow(0);
    // With the lookup refused there is nothing to compare, so the author gets this message in
    // place of the second dialog. The chapter stays in conflict, which is why its row can be
    // opened again further down.
    EXPECT_TRUE(toastShows(QStringLiteral("已修复异常冲突数据，请重新同步")));
    EXPECT_FALSE(DialogLayer::isShowing(kChapterTag));
    EXPECT_TRUE(capture.contains(QStringLiteral("冲突章节数据异常: c1")));

    // Served again: the copy is fetched and the comparison opens.
    refuseLookups = false;
    // Once this entry exists and lookups are no longer refused, the same click on the same row has
    // to lead to the comparison.
    cloud.insert(QStringLiteral("c1"), nlohmann::ordered_json{{"id", "c1"}, {"bookId", "b1"}, {"volumeId", ""},
                                                              {"title", "第一章"}, {"content", "雨夜，云端的一句。"},
                                                              {"wordCount", 8}, {"type", 0}, {"sort", 1}, {"usn", 9},
                                                              {"conflict", 1}, {"expunged", 0}, {"createdAt", 1000},
                                                              {"updatedAt", 2000}, {"deletedAt", 0}});
    settle([] { return false; }, 2500);
    openRow(0);
    ASSERT_TRUE(settle([&] { return comparison() != nullptr; }));
}

TEST_F(ConflictDialogs, TheComparisonColoursAndTheOutcomesOfOneChapter)
{
    addConflict(QStringLiteral("c1"), QStringLiteral("第一章"), true);
    addConflict(QStringLiteral("c2"), QStringLiteral("第二章"), true);
    openList();
    openRow(0);
    // Waits for a phrase that both versions contain and not just for the view, as the runs are
    // read once and would be empty if the text came later.
    ASSERT_TRUE(settle([&] {
        QTextDocument *doc = comparison();
        return doc && doc->toPlainText().contains(QStringLiteral("李四推门"));
    }));
    // Cloud is the old text, local the new: "本机写" is added (blue), "云端改" deleted (red, struck).
    const QList<ComparedRun> runs = comparedRuns(*comparison());
    // Without these flags the loop would pass on a document that had none of the marked text, as
    // each check inside it depends on finding a run first.
    bool sawAdded = false, sawDeleted = false, sawTitle = false;
    for (const ComparedRun &run : runs) {
        if (run.text.contains(QStringLiteral("本机"))) {
            EXPECT_TRUE(run.added && !run.struck) << run.text.toStdString();
            sawAdded = true;
        }
        if (run.text.contains(QStringLiteral("云端"))) {
            EXPECT_TRUE(run.deleted && run.struck) << run.text.toStdString();
            sawDeleted = true;
        }
        // "（云）" stands only in the cloud's title, so it has to appear as a run of its own, marked
        // as deleted.
        if (run.text == QStringLiteral("（云）")) sawTitle = run.deleted && run.struck;
        // Text that is the same in both versions must have no marking at all.
        if (run.text.contains(QStringLiteral("李四推门"))) EXPECT_FALSE(run.added || run.deleted || run.struck);
    }
    EXPECT_TRUE(sawAdded && sawDeleted && sawTitle);
    EXPECT_LE(content(kChapterTag)->width(), ConflictChapterDialog::kMaxWidth + 2 * DialogCard::shadowMargin());
    shot(QStringLiteral("chapter"));

    // The chapter was resolved elsewhere meanwhile: the dialog closes, the list reloads,
    // then the author hears it was dealt with.
    exec(QStringLiteral("UPDATE book_chapter SET conflict=0 WHERE id='c1'"));
    // The dialog was opened while c1 was in conflict and has not been told of the change, so the
    // decision is made on a conflict that is already gone.
    press(kChapterTag, "conflictKeepLocal");
    confirm(QStringLiteral("保留本地版本会删除云端版本，是否确认操作？"));
    EXPECT_TRUE(toastShows(QStringLiteral("冲突已处理")));
    EXPECT_FALSE(DialogLayer::isShowing(kChapterTag));
    // Only c2 is left, which shows that the list was read again and did not just have its dialog
    // closed above it.
    EXPECT_EQ(rowTitles(), QStringList{QStringLiteral("第二章")});

    // Taking the cloud's version of the other: closed, reloaded, no toast of its own.
    settle([] { return false; }, 3000);
    openRow(0);
    ASSERT_TRUE(settle([&] { return comparison() != nullptr; }));
    press(kChapterTag, "conflictTakeCloud");
    confirm();
    // Both conditions are awaited together: the comparison has to close, and the list has to lose
    // its last row.
    ASSERT_TRUE(settle([&] { return !DialogLayer::isShowing(kChapterTag) && rowTitles().isEmpty(); }));
    EXPECT_EQ(chapterText(QStringLiteral("c2"), QStringLiteral("content")), QStringLiteral("雨夜，云端改的一句。李四推门。"));
    // The chapter now has the cloud's own text, so there is nothing to upload.
    EXPECT_EQ(chapterText(QStringLiteral("c2"), QStringLiteral("dirty")), QStringLiteral("0"));
    EXPECT_NE(toast(), QStringLiteral("冲突已处理"));
}

TEST_F(ConflictDialogs, AnIdRepairedWhileTheComparisonIsOpenIsTheOneResolved)
{
    addConflict(QStringLiteral("c1"), QStringLiteral("第一章"), true);
    openList();
    openRow(0);
    ASSERT_TRUE(settle([&] { return comparison() != nullptr; }));
    // The engine gives the chapter its new id, rows and all.
    exec(QStringLiteral("UPDATE book_chapter SET id='c9' WHERE id='c1'"));
    // Both tables are changed before the repair is announced, so whatever reads the chapter on
    // hearing of it finds c9 in each and c1 in neither.
    exec(QStringLiteral("UPDATE book_chapter_conflict SET id='c9' WHERE id='c1'"));
    // Pairs of old and new id, grouped by the kind of record: here the chapter c1 becomes c9.
    QMap<QString, SyncIdentityRepairResult::Replacements> byKind;
    byKind.insert(QStringLiteral("chapter"), {{QStringLiteral("c1"), QStringLiteral("c9")}});
    testenv::await(engine()._publishIdentityRepair(SyncIdentityRepairResult(byKind), session()));
    ASSERT_TRUE(settle([&] { return rowTitles().size() == 1; }));

    // The dialog was opened for c1, an id that no row has any more. It can only succeed by
    // following the announced change; with the old id it would find no conflict and say "冲突已处理".
    press(kChapterTag, "conflictKeepLocal");
    confirm();
    ASSERT_TRUE(settle([&] { return !DialogLayer::isShowing(kChapterTag); }));
    // The decision reached the row under its new id, and the copy that moved with it is gone as
    // well.
    EXPECT_EQ(chapterText(QStringLiteral("c9"), QStringLiteral("conflict")), QStringLiteral("0"));
    EXPECT_EQ(count(QStringLiteral("book_chapter_conflict"), QStringLiteral("1=1")), 0);
    EXPECT_NE(toast(), QStringLiteral("冲突已处理")) << "resolved as the repaired id, not found missing";
}

namespace {

// The WCAG contrast of a button's label (the card's colour) on its background, the
// background laid over the card where it is see-through.
double labelContrast(const QColor &background)
{
    // With an alpha of 1 the shown colour is the background itself. With 0 it is the card's, and
    // the contrast falls to 1, which is a label nobody could see.
    const QColor card = ThemeUtil::containerColor();
    const double a = background.alphaF();
    const QColor shown = QColor::fromRgbF(float(background.redF() * a + card.redF() * (1 - a)),
                                          float(background.greenF() * a + card.greenF() * (1 - a)),
                                          float(background.blueF() * a + card.blueF() * (1 - a)));
    const auto luminance = [](const QColor &c) {
        // Turns a stored sRGB channel into linear light, which is what the weights in the next
        // line are meant for.
        const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double x = luminance(shown);
    const double y = luminance(card);
    // The lighter colour goes on top, so the result does not depend on which of the two is the
    // label and is never below 1. White on black gives 1.05 / 0.05, or 21.
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

} // namespace

// "保留本地版本" is a choice like the other: in both appearances its label stands out
// from its button as plainly as an enabled button's does (not the grey of a disabled one).
TEST_F(ConflictDialogs, KeepingTheLocalVersionReadsAsAnEnabledButtonInBothAppearances)
{
    addConflict(QStringLiteral("c1"), QStringLiteral("第一章"), true);
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        // switchThemeMode() is a toggle, so it is called only when the mode is not the wanted one;
        // an extra call would turn the appearance the wrong way.
        if (ThemeUtil::isDarkMode() != dark) testenv::await(ThemeUtil::switchThemeMode());
        ThemeUtil::applyTheme();
        openList();
        openRow(0);
        ASSERT_TRUE(settle([&] { return comparison() != nullptr; }));
        // The list stays open beneath the comparison, so both buttons can be checked in one pass.
        for (const auto &[tag, name] : {std::pair{kListTag, "conflictListKeepLocal"}, std::pair{kChapterTag, "conflictKeepLocal"}}) {
            SCOPED_TRACE(name);
            // The cast gives null both when the button is missing and when it is of another type,
            // and the next line stops the test in either case.
            auto *keep = dynamic_cast<StandardDialogButton *>(button(tag, name));
            ASSERT_NE(keep, nullptr);
            EXPECT_TRUE(keep->isEnabled());
            // 4.5 is the least contrast WCAG asks for normal text at level AA.
            EXPECT_GE(labelContrast(keep->backgroundColor()), 4.5);
            // rgb() leaves the alpha out, so a see-through form of the disabled grey would still
            // count as the same colour.
            EXPECT_NE(keep->backgroundColor().rgb(), ThemeUtil::disabledTextColor().rgb());
        }
        QTest::keyClick(content(kChapterTag), Qt::Key_Escape);
        // The comparison has to be gone before the next Escape is sent to the list below it.
        ASSERT_TRUE(settle([&] { return !DialogLayer::isShowing(kChapterTag); }));
        QTest::keyClick(content(kListTag), Qt::Key_Escape);
        ASSERT_TRUE(settle([&] { return !DialogLayer::isShowing(kListTag); }));
    }
    // The mode is kept by static functions and not by the fixture, so it is set back to light for
    // the tests that run after this one in the same process.
    if (ThemeUtil::isDarkMode()) testenv::await(ThemeUtil::switchThemeMode());
    ThemeUtil::applyTheme();
}

// Takes three pictures in each appearance, six in all. The confirmation is cancelled and nothing
// is resolved, so the second pass finds the same two conflicts to show.
TEST_F(ConflictDialogs, Screens)
{
    addConflict(QStringLiteral("c1"), QStringLiteral("第一章 雨夜客栈"), true);
    addConflict(QStringLiteral("c2"), QStringLiteral("第二章"), true);
    for (bool dark : {false, true}) {
        if (ThemeUtil::isDarkMode() != dark) testenv::await(ThemeUtil::switchThemeMode());
        ThemeUtil::applyTheme();
        openList();
        shot(QStringLiteral("list"));
        openRow(0);
        // The picture is taken only when the compared text is there, as an open dialog alone might
        // still be empty.
        ASSERT_TRUE(settle([&] {
            QTextDocument *doc = comparison();
            return doc && doc->toPlainText().contains(QStringLiteral("李四推门"));
        }));
        shot(QStringLiteral("chapter"));
        // Escape closes the comparison, then the list.
        QTest::keyClick(content(kChapterTag), Qt::Key_Escape);
        ASSERT_TRUE(settle([&] { return !DialogLayer::isShowing(kChapterTag); }));
        press(kListTag, "conflictListKeepLocal");
        ASSERT_TRUE(settle([&] { return DialogLayer::isShowing(QStringLiteral("conflict_chapter_confirm")); }));
        shot(QStringLiteral("confirm"));
        // Accepting instead would resolve both chapters, and the dark pass would have no row to
        // open.
        press(QStringLiteral("conflict_chapter_confirm"), "alertCancel");
        ASSERT_TRUE(settle([&] { return !DialogLayer::isShowing(QStringLiteral("conflict_chapter_confirm")); }));
        QTest::keyClick(content(kListTag), Qt::Key_Escape);
        ASSERT_TRUE(settle([&] { return !DialogLayer::isShowing(kListTag); }));
    }
    if (ThemeUtil::isDarkMode()) testenv::await(ThemeUtil::switchThemeMode());
    ThemeUtil::applyTheme();
}
