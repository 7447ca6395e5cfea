// The font manager on the dialog layer with the real font catalogue, the settings
// store and the application-support folder of the test: searching, filters, the
// current font, imports (real font files and a text file posing as one), and deletion.

#include "settings_fixture.h"

#include "core/worker_task.h"
#include "pages/book/editor/editor_text_settings.h"
#include "utils/file_util.h"

#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontInfo>
#include <QListView>
#include <QMutex>
#include <QThread>
#include <QTemporaryDir>

using namespace settingstest;

namespace {

// A small font file that the text renderer reads.
QString sampleFontFile()
{
    // The first path that exists wins. An empty result means that neither is installed, and the
    // tests that need a real file then skip themselves.
    for (const QString &path : {QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"),
                                QStringLiteral("/usr/share/fonts/truetype/lxgw-wenkai/LXGWWenKai-Regular.ttf")})
        if (QFile::exists(path)) return path;
    return {};
}

// Fixture that puts a fixed font list and a queue of file picks in place of the desktop's own, so
// the manager shows the same fonts on every machine and no file dialog waits for a person. Tests
// act on the panel and compare it with the stored fonts.
class FontManager : public editorpage::EditorPageTest {
protected:
    void SetUp() override
    {
        EditorPageTest::SetUp();
        fontList = std::make_shared<SettingsFontList>();
        // The fixed list has to be installed before the refresh below, which is what fills the
        // catalogue from it.
        core::DesktopFontListPlatform::setInstance(fontList);
        run(ThemeUtil::refreshAllFontList());
        files = std::make_shared<QueuedFileDialogs>();
        FileDialogService::setInstance(files);
    }
    void TearDown() override
    {
        // The service is reached through a static instance that would otherwise keep this test's
        // queue of picks, so it is cleared before the base teardown.
        FileDialogService::setInstance(nullptr);
        EditorPageTest::TearDown();
    }

    FontManagePanel *open()
    {
        // The dialog object is a temporary that is gone after this statement; the panel lives on
        // in the dialog layer and is found there by its tag. The callback counts how often the
        // opener is told of a change.
        FontManageDialog([this] { ++changes; }).show();
        pump();
        advance(300);
        return panel();
    }
    static FontManagePanel *panel()
    {
        // Null means closed, and the tests use it that way after pressing Escape.
        const DialogHandle h = DialogLayer::find(QString::fromLatin1(FontManageDialog::kTag));
        return h.content() ? dynamic_cast<FontManagePanel *>(h.content()) : nullptr;
    }
    static QStringList names(FontManagePanel *p)
    {
        QStringList list;
        // Names come in the order the panel shows them, after its search and filter, so comparing
        // the lists checks order as well as content.
        for (const auto &f : p->visibleFonts()) list << f.fontName.value();
        return list;
    }
    static QStringList storedFontFiles()
    {
        // A folder that does not exist yet gives an empty list, just as an empty folder does.
        return QDir(FileUtil::directoryPath() + QStringLiteral("/vrek_fonts")).entryList(QDir::Files);
    }
    // Imports the next queued pick through the dialog's button; waits until it is
    // imported, or until `refusal` shows.
    void importNext(FontManagePanel *p, const QString &refusal = {})
    {
        // The count is taken before the click, so an import that finishes at once is still
        // noticed.
        const int before = changes;
        QTest::mouseClick(p->importButton(), Qt::LeftButton);
        // A successful import shows itself by a higher change count. A refused one announces no
        // change, so the toast's text is the only sign to wait for. The wait ends after 15000 at
        // the latest and then fails.
        EXPECT_TRUE(pump([&] { return refusal.isEmpty() ? changes > before : toastText() == refusal; }, 15000));
        pump();
    }
    void writeFile(const QString &path, const QByteArray &bytes)
    {
        // Opening for writing replaces an existing file, and the QFile closes at the end of the
        // function, so the bytes are on disk when the caller goes on. A failed open ends only this
        // helper, not the test that called it.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    std::shared_ptr<SettingsFontList> fontList;
    // Held here as well as by the service, so a test can set the next picks while the panel is
    // open.
    std::shared_ptr<QueuedFileDialogs> files;
    // Number of times the dialog has told its opener of a change; it starts at 0 for each test.
    int changes = 0;
};

TEST_F(FontManager, SearchFiltersAndTheCurrentFont)
{
    FontManagePanel *p = open();
    ASSERT_NE(p, nullptr);
    // The four are two built-in and two system fonts, as the filter cases below show one by one.
    EXPECT_EQ(p->summaryLabel()->text(), QStringLiteral("共 4 款字体，导入字体 0"));
    EXPECT_EQ(names(p), (QStringList{QStringLiteral("默认字体"), QStringLiteral("霞鹜文楷"), QStringLiteral("DejaVu Sans"),
                                     QStringLiteral("思源黑体")}));
    // Nothing stored: the default font is current.
    EXPECT_TRUE(p->isCurrentRow(0));
    EXPECT_FALSE(p->isCurrentRow(1));

    struct Case {
        QString search;
        int filter;
        QStringList shown;
    };
    // The first two cases match text that the shown names lack, in another letter case and with
    // spaces around it. The last one shows that search and filter must both hold: "sans" fits
    // DejaVu Sans, but that is a system font, so the built-in filter leaves nothing.
    const Case cases[] = {
        {QStringLiteral(" wenkai "), FontManageLogic::all, {QStringLiteral("霞鹜文楷")}},
        {QStringLiteral("NOTO"), FontManageLogic::all, {QStringLiteral("思源黑体")}},
        {QString(), FontManageLogic::builtIn, {QStringLiteral("默认字体"), QStringLiteral("霞鹜文楷")}},
        {QString(), FontManageLogic::system, {QStringLiteral("DejaVu Sans"), QStringLiteral("思源黑体")}},
        {QString(), FontManageLogic::imported, {}},
        {QStringLiteral("sans"), FontManageLogic::builtIn, {}},
    };
    for (const Case &c : cases) {
        // Each case sets both the search text and the filter, so it does not depend on the case
        // before it.
        p->searchField()->setText(c.search);
        QTest::mouseClick(p->filterButton(c.filter), Qt::LeftButton);
        pump();
        EXPECT_EQ(names(p), c.shown) << c.search.toStdString() << " / " << c.filter;
        EXPECT_EQ(p->emptyLabel()->isVisible(), c.shown.isEmpty());
        EXPECT_EQ(p->filter(), c.filter);
    }

    // Choosing a font stores it, tells the opener, and moves "当前".
    p->searchField()->clear();
    QTest::mouseClick(p->filterButton(FontManageLogic::all), Qt::LeftButton);
    pump();
    // The row's buttons are addressed by rectangle, and the click goes to the list's viewport at
    // its centre. An empty rectangle would mean that the row offers no such button, hence the
    // check before clicking.
    const QRect use = p->buttonRect(1, FontManagePanel::RowButton::use);
    ASSERT_FALSE(use.isEmpty());
    QTest::mouseClick(p->listView()->viewport(), Qt::LeftButton, {}, use.center());
    // The callback is waited for because the choice need not be finished when the click returns;
    // only then are the stored family and the rows compared.
    ASSERT_TRUE(pump([&] { return changes == 1; }));
    EXPECT_EQ(ThemeUtil::customFontFamily(), QStringLiteral("LXGWWenKai"));
    EXPECT_TRUE(p->isCurrentRow(1));
    EXPECT_FALSE(p->isCurrentRow(0));
    // The current row does nothing.
    QTest::mouseClick(p->listView()->viewport(), Qt::LeftButton, {}, use.center());
    pump();
    // The second click hit the same spot, using the rectangle kept from before the choice, so an
    // unchanged count means that the current row ignored it.
    EXPECT_EQ(changes, 1);

    // Escape closes the manager.
    QTest::keyClick(p->searchField(), Qt::Key_Escape);
    pump();
    advance(300);
    EXPECT_EQ(panel(), nullptr);
}

TEST_F(FontManager, ImportsAreValidatedAndKeptApart)
{
    const QString font = sampleFontFile();
    if (font.isEmpty()) GTEST_SKIP() << "no font file on this machine";
    // A folder of this test's own: the system's temporary folder is shared with every
    // other test process running meanwhile.
    QTemporaryDir picks;
    ASSERT_TRUE(picks.isValid());
    const QString dir = picks.path();
    // The copy has a name unrelated to the font inside it. The imported entry must later show this
    // file name, extension included.
    const QString picked = dir + QStringLiteral("/我的字体.ttf");
    ASSERT_TRUE(QFile::copy(font, picked));
    const QString fake = dir + QStringLiteral("/不是字体.ttf");
    // The extension is right and only the bytes are wrong, so a check of the name alone would let
    // this file through.
    writeFile(fake, QByteArray("这只是一段文字，并不是字体。"));

    FontManagePanel *p = open();
    ASSERT_NE(p, nullptr);
    // Filter and search are set before importing, so that the later checks can tell what an import
    // changes (the filter) and what it leaves alone (the search text).
    QTest::mouseClick(p->filterButton(FontManageLogic::system), Qt::LeftButton);
    p->searchField()->setText(QStringLiteral("我的"));

    // A text file named .ttf is refused and nothing is stored.
    files->picks = {fake};
    importNext(p, FontManageLogic::unreadableFontText());
    EXPECT_TRUE(storedFontFiles().isEmpty());
    // A refusal must leave no trace in four places: the font folder, the list in memory, the
    // stored preference and the opener's change count.
    EXPECT_TRUE(ThemeUtil::importFontList().isEmpty());
    EXPECT_TRUE(HiveUtil().preferenceStringList(QStringLiteral("importFontList")).isEmpty());
    EXPECT_EQ(changes, 0);
    ASSERT_EQ(files->lastGroups.size(), 1);
    // The file dialog was asked for these two extensions in a single group. The fake has one of
    // them, so it was its content that got it refused.
    EXPECT_EQ(files->lastGroups[0].extensions, (QStringList{QStringLiteral("ttf"), QStringLiteral("otf")}));

    // The same file twice (in the same second): two fonts, two files.
    files->picks = {picked};
    // importNext waits for the first import to finish before the second starts, so the two runs do
    // not overlap.
    importNext(p);
    files->picks = {picked};
    importNext(p);
    ASSERT_EQ(changes, 2);
    const auto imported = ThemeUtil::importFontList();
    ASSERT_EQ(imported.size(), 2);
    // Name and bytes are the same, so family and path are what keeps the two apart. With a shared
    // path, deleting one font would remove the file of the other.
    EXPECT_NE(imported[0].fontFamily.value(), imported[1].fontFamily.value());
    EXPECT_EQ(imported[0].fontName.value(), QStringLiteral("我的字体.ttf"));
    EXPECT_NE(imported[0].path.value(), imported[1].path.value());
    // The path is stored relative to the application's folder; the deletion test turns such a path
    // into an absolute one before looking for the file.
    EXPECT_TRUE(imported[0].path.value().startsWith(QStringLiteral("vrek_fonts/")));
    EXPECT_EQ(storedFontFiles().size(), 2);
    // The filter moved to "导入"; the search text stayed.
    EXPECT_EQ(p->filter(), FontManageLogic::imported);
    EXPECT_EQ(p->searchField()->text(), QStringLiteral("我的"));
    // Both rows remain visible because their shared name contains the search text.
    EXPECT_EQ(names(p).size(), 2);
    // Four fonts from the start and two imports make six. The summary counts all of them, although
    // only two rows are shown.
    EXPECT_EQ(p->summaryLabel()->text(), QStringLiteral("共 6 款字体，导入字体 2"));

    // Cancelling the file dialog changes nothing.
    files->picks = {std::nullopt};
    // importNext cannot be used here: after a cancelled pick neither a change nor a toast comes,
    // and it would wait until its time ran out.
    QTest::mouseClick(p->importButton(), Qt::LeftButton);
    pump();
    EXPECT_EQ(changes, 2);
}

TEST_F(FontManager, DeletingTheCurrentImportedFontFallsBackToTheDefault)
{
    const QString font = sampleFontFile();
    if (font.isEmpty()) GTEST_SKIP() << "no font file on this machine";
    FontManagePanel *p = open();
    files->picks = {font};
    importNext(p);
    ASSERT_EQ(ThemeUtil::importFontList().size(), 1);
    // Copied before the deletion, because the family and the path are still needed once the list
    // no longer has the entry.
    const DynamicFontEntity record = ThemeUtil::importFontList().first();
    const QString file = FileUtil::absolutePathFromSandBox(record.path.value());
    ASSERT_TRUE(QFile::exists(file));

    // Use it, then delete it.
    ASSERT_EQ(names(p).size(), 1);
    // The import left the panel on the imported filter, where this font is the only row. Under the
    // filter for all fonts row 0 would be the default font.
    QTest::mouseClick(p->listView()->viewport(), Qt::LeftButton, {}, p->buttonRect(0, FontManagePanel::RowButton::use).center());
    // The choice has to be stored before the deletion is asked for, as the notice about switching
    // to the default font concerns only a font in use.
    ASSERT_TRUE(pump([&] { return ThemeUtil::customFontFamily() == record.fontFamily.value(); }));
    QTest::mouseClick(p->listView()->viewport(), Qt::LeftButton, {},
                      p->buttonRect(0, FontManagePanel::RowButton::remove).center());
    pump();
    advance(300);
    EXPECT_TRUE(dialogTexts().contains(QStringLiteral("删除")));
    const QStringList texts = dialogTexts();
    bool namesTheSwitch = false;
    // The notice may be part of a longer text, so each text of the dialogs is searched for the
    // phrase instead of being compared whole.
    for (const QString &t : texts)
        if (t.contains(QStringLiteral("删除后将切换为默认字体"))) namesTheSwitch = true;
    EXPECT_TRUE(namesTheSwitch) << texts.join(QLatin1Char('|')).toStdString();
    // Confirm.
    QAbstractButton *confirm = nullptr;
    // The confirming button is looked for inside the alert only, found by its tag, because the
    // word on it may also appear elsewhere in the open dialogs.
    const DialogHandle alert = DialogLayer::find(QStringLiteral("font-manage-delete"));
    ASSERT_NE(alert.content(), nullptr);
    for (auto *b : alert.content()->findChildren<QAbstractButton *>())
        if (b->text() == QStringLiteral("删除")) confirm = b;
    ASSERT_NE(confirm, nullptr);
    QTest::mouseClick(confirm, Qt::LeftButton);
    advance(300);
    // The list becomes empty some time after the click, so it is waited for before the stored
    // family and the file are checked.
    ASSERT_TRUE(pump([&] { return ThemeUtil::importFontList().isEmpty(); }));
    pump();
    // An empty family stands for the default font.
    EXPECT_EQ(ThemeUtil::customFontFamily(), QString());
    EXPECT_FALSE(QFile::exists(file));
    // The default font is no import, so the filter has to change before its row can be seen and
    // tested.
    QTest::mouseClick(p->filterButton(FontManageLogic::all), Qt::LeftButton);
    pump();
    EXPECT_TRUE(p->isCurrentRow(0));
    EXPECT_EQ(names(p).first(), QStringLiteral("默认字体"));
}

TEST_F(FontManager, RenamingAnImportedFontKeepsItsFamily)
{
    const QString font = sampleFontFile();
    if (font.isEmpty()) GTEST_SKIP() << "no font file on this machine";
    FontManagePanel *p = open();
    files->picks = {font};
    importNext(p);
    ASSERT_EQ(names(p).size(), 1);
    // Taken before the rename, to be compared with the family afterwards.
    const QString family = ThemeUtil::importFontList().first().fontFamily.value();
    EXPECT_TRUE(p->buttonRect(0, FontManagePanel::RowButton::use).isValid());

    // The rectangle is asked for at each call, so the helper still hits the button after the list
    // has been refreshed. The pump and the 300 let the input appear.
    auto openRename = [&] {
        QTest::mouseClick(p->listView()->viewport(), Qt::LeftButton, {},
                          p->buttonRect(0, FontManagePanel::RowButton::rename).center());
        pump();
        advance(300);
    };
    // The manager is skipped by its tag, so its own search field is not mistaken for the rename
    // input. Null means that no rename input is open, which the test uses to check both refusal
    // and closing.
    auto field = []() -> QLineEdit * {
        for (const DialogHandle &h : DialogLayer::dialogs())
            if (h.content() && h.tag() != QString::fromLatin1(FontManageDialog::kTag))
                if (auto *edit = h.content()->findChild<QLineEdit *>()) return edit;
        return nullptr;
    };
    openRename();
    ASSERT_NE(field(), nullptr);
    EXPECT_EQ(field()->text(), QFileInfo(font).fileName());
    // Spaces only: refused, the input stays open.
    field()->selectAll();
    // The old name is selected first, so the spaces replace it. Added to the end, they would leave
    // a name that is not blank.
    QTest::keyClicks(field(), QStringLiteral("   "));
    QTest::keyClick(field(), Qt::Key_Return);
    pump();
    advance(300);
    ASSERT_NE(field(), nullptr);
    // A name in use by another font is accepted; Enter confirms.
    field()->setText(QStringLiteral(" 霞鹜文楷 "));
    // The typed name has a space on each side, and the stored one must have neither. It equals the
    // name of a built-in font, which is allowed because fonts are told apart by family.
    QTest::keyClick(field(), Qt::Key_Return);
    pump();
    advance(300);
    ASSERT_TRUE(pump([&] { return ThemeUtil::importFontList().first().fontName.value() == QStringLiteral("霞鹜文楷"); }));
    // The chosen font is stored by its family, so a rename that changed the family would lose the
    // choice.
    EXPECT_EQ(ThemeUtil::importFontList().first().fontFamily.value(), family);
    EXPECT_EQ(field(), nullptr);
    // The list refreshes when the rename's change notice arrives, after the store.
    EXPECT_TRUE(pump([&] { return names(p) == QStringList{QStringLiteral("霞鹜文楷")}; })) << names(p).join(u',').toStdString();
    // Escape closes the input without renaming.
    openRename();
    ASSERT_NE(field(), nullptr);
    QTest::keyClick(field(), Qt::Key_Escape);
    pump();
    advance(300);
    EXPECT_EQ(field(), nullptr);
    EXPECT_NE(panel(), nullptr) << "Escape closes only the topmost dialog";
}

TEST_F(FontManager, DeletionNeverLeavesTheFontFolder)
{
    // A damaged record that points outside "vrek_fonts/" loses its record, not the file.
    const QString outside = FileUtil::directoryPath() + QStringLiteral("/keep.txt");
    writeFile(outside, "keep");
    DynamicFontEntity record;
    record.fontName = QStringLiteral("坏记录");
    record.fontFamily = QStringLiteral("bad-family");
    record.type = 2;
    record.path = QStringLiteral("keep.txt");
    // The record is added directly instead of through the dialog, since the dialog's import stores
    // its files under "vrek_fonts/" and could not produce such a path.
    run(ThemeUtil::importFont(record));
    ASSERT_EQ(ThemeUtil::importFontList().size(), 1);
    run(ThemeUtil::deleteFont(record));
    EXPECT_TRUE(ThemeUtil::importFontList().isEmpty());
    EXPECT_TRUE(QFile::exists(outside));
}

} // namespace

TEST_F(FontManager, AnImportedFontIsRegisteredOncePerRunInAWorker)
{
    const QString font = sampleFontFile();
    if (font.isEmpty()) GTEST_SKIP() << "no font file on this machine";
    const QString folder = FileUtil::directoryPath() + QStringLiteral("/vrek_fonts");
    QDir().mkpath(folder);
    // The file and its record are made by hand under a family that the other tests do not use.
    // Registrations last for the whole run, so a family loaded earlier would spoil the count of
    // one.
    const QString stored = folder + QStringLiteral("/2026-01-05 09-00-00-once.ttf");
    ASSERT_TRUE(QFile::copy(font, stored));
    DynamicFontEntity record;
    record.fontName = QStringLiteral("once.ttf");
    record.fontFamily = QStringLiteral("imported-once");
    record.type = 2;
    record.path = QStringLiteral("vrek_fonts/2026-01-05 09-00-00-once.ttf");

    // Written by the probe on other threads and read by the test, hence the mutex. The probe holds
    // a share of it, so the record stays alive even if a worker still reports after the test has
    // returned.
    struct Ran {
        QMutex mutex;
        QStringList names;
        bool onUiThread = false;
    };
    auto ran = std::make_shared<Ran>();
    // Taken here, outside the probe, because inside it currentThread() is the thread that does the
    // work.
    QThread *ui = QThread::currentThread();
    core::setWorkerProbe([ran, ui](const char *what) {
        QMutexLocker lock(&ran->mutex);
        ran->names << QString::fromLatin1(what);
        // Once set the flag stays set, so a single piece of work on the test's thread is enough to
        // fail the last check.
        ran->onUiThread = ran->onUiThread || QThread::currentThread() == ui;
    });
    // Two screens ask at once: one registration, both answered.
    auto first = ThemeUtil::loadFontResource(record);
    // Both loads are requested before either is waited for; asking for the second after the first
    // had finished would not test two screens at once.
    auto second = ThemeUtil::loadFontResource(record);
    EXPECT_TRUE(run(std::move(first)));
    EXPECT_TRUE(run(std::move(second)));
    const QString drawnWith = ThemeUtil::resolveFontFamily(QStringLiteral("imported-once"));
    // The record's family is only a key. A different name in return shows that the key now leads
    // to the family the registered font is drawn with.
    EXPECT_NE(drawnWith, QStringLiteral("imported-once"));
    // Each opening of the font manager asks again: never registered again (the file
    // could even be gone by now).
    QFile::remove(stored);
    // With the file removed, a load that read it again could not succeed, so the answer must come
    // from what was remembered.
    for (int opening = 0; opening < 3; ++opening) EXPECT_TRUE(run(ThemeUtil::loadFontResource(record)));
    core::setWorkerProbe(nullptr);
    EXPECT_EQ(ThemeUtil::resolveFontFamily(QStringLiteral("imported-once")), drawnWith);
    // Work that had already entered the probe may still be adding a name after the probe was taken
    // away, so the names are read under the lock.
    QMutexLocker lock(&ran->mutex);
    // Only this one name is counted, as other work in a worker may be reported to the same probe.
    EXPECT_EQ(ran->names.count(QStringLiteral("ThemeUtil.registerFont")), 1) << ran->names.join(u',').toStdString();
    EXPECT_FALSE(ran->onUiThread);
}

// The host reports a family that several foundries provide once per foundry, as Qt
// names them (the host's answer is kept for the run, so it is given before the first
// refresh).
class FontManagerWithFoundries : public FontManager {
protected:
    void SetUp() override
    {
        // The set-up of FontManager is passed over on purpose. It would refresh with its own list
        // first, and since the host's answer is kept for the run, the list below would come too
        // late. The inherited teardown still fits, because the same file dialogs are installed
        // here.
        editorpage::EditorPageTest::SetUp();
        fontList = std::make_shared<SettingsFontList>();
        // Each entry pairs the name with its foundry and the plain family. Five entries must
        // become three families; one foundry is written in two ways, in capitals with a space
        // before the bracket as well as in lower case.
        fontList->fonts = {{QStringLiteral("C059 [UKWN]"), QStringLiteral("C059")},
                           {QStringLiteral("C059 [urw]"), QStringLiteral("C059")},
                           {QStringLiteral("D050000L [urw]"), QStringLiteral("D050000L")},
                           {QStringLiteral("D050000L [URW ]"), QStringLiteral("D050000L")},
                           {QStringLiteral("DejaVu Sans"), QStringLiteral("DejaVu Sans")}};
        core::DesktopFontListPlatform::setInstance(fontList);
        run(ThemeUtil::refreshAllFontList());
        files = std::make_shared<QueuedFileDialogs>();
        FileDialogService::setInstance(files);
    }
};

TEST_F(FontManagerWithFoundries, AFamilyOfSeveralFoundriesIsListedOnce)
{
    // Built-in fonts are left out, so the comparison covers exactly what came from the host's
    // list.
    QStringList systemFamilies;
    for (const DynamicFontEntity &f : ThemeUtil::allFontList())
        if (ThemeUtil::isSystemFont(f)) systemFamilies << f.fontFamily.value();
    EXPECT_EQ(systemFamilies, (QStringList{QStringLiteral("C059"), QStringLiteral("D050000L"), QStringLiteral("DejaVu Sans")}));

    // A choice stored under one foundry's name stays the choice, under that name.
    run(HiveUtil().setString(QStringLiteral("customFontFamily"), QStringLiteral("C059 [urw]")));
    // The list was built before the choice was stored and has to be refreshed to take it into
    // account.
    run(ThemeUtil::refreshAllFontList());
    EXPECT_TRUE(ThemeUtil::isCustomFontAvailable());
    QStringList names;
    for (const DynamicFontEntity &f : ThemeUtil::allFontList())
        if (ThemeUtil::isSystemFont(f)) names << f.fontFamily.value();
    // Still three families: the stored name takes the place of "C059" and does not become a fourth
    // entry, while the others keep their plain names.
    EXPECT_EQ(names, (QStringList{QStringLiteral("C059 [urw]"), QStringLiteral("D050000L"), QStringLiteral("DejaVu Sans")}));
}

TEST_F(FontManager, ABoldChapterFontIsDrawnInTheFamilysBoldFace)
{
    struct Case {
        const char *name;
        QString family; // as the list keeps it
        // Decides what a missing font means: a failure for a face that should be present
        // everywhere, otherwise just a case passed over.
        bool installedEverywhere;
    };
    const Case cases[] = {
        {"the shipped Kai face", QStringLiteral("LXGWWenKai"), true},
        // A foundry that marks its regular face 500 (the URW fonts of Ghostscript):
        // DemiBold alone would draw it regular.
        {"a family whose regular face is marked 500", QStringLiteral("C059 [urw]"), false},
        {"the default face", QString(), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EditorTextSettings settings;
        settings.fontFamily = c.family;
        // An empty family stands for the default face, whose real name is the interface font; any
        // other is first turned into the name it is drawn with.
        const QString drawn = c.family.isEmpty() ? ThemeUtil::uiFontFamily() : ThemeUtil::resolveFontFamily(c.family);
        // Qt silently replaces a family it does not have, so without this check the faces compared
        // below could belong to another font.
        if (!QFontDatabase::families().contains(drawn)) {
            if (c.installedEverywhere) ADD_FAILURE() << "font not installed: " << drawn.toStdString();
            continue;
        }
        settings.isChapterFontBold = false;
        // QFontInfo reports the face that was matched, not the one asked for. That is the point
        // here, since a request for a bold weight may still end in the regular face. The two fonts
        // differ only in the flag.
        const QFontInfo regular(settings.contentFont());
        settings.isChapterFontBold = true;
        const QFontInfo bold(settings.contentFont());
        EXPECT_EQ(bold.styleName(), QStringLiteral("Bold")) << "regular: " << regular.styleName().toStdString();
        // The style name must be "Bold" and also differ from the regular one, so a family that
        // gave the same face for both would fail.
        EXPECT_NE(bold.styleName(), regular.styleName());
        // The chapter title above the body is bold in the same face, whatever the body.
        settings.isChapterFontBold = false;
        // The flag for the body is off again, which shows that the title does not take its weight
        // from it.
        EXPECT_EQ(QFontInfo(settings.titleFont(24)).styleName(), QStringLiteral("Bold"));
    }
}
