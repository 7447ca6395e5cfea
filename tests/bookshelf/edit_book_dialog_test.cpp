// The book dialog on a real database: what a new and an edited book store, the cover
// choices, and refused input and failures that keep the dialog open.

#include "bookshelf_fixture.h"

#include "data/http/compatible_image_cache_manager.h"
#include "pages/bookshelf/edit_book_dialog.h"
#include "pages/bookshelf/logics/bookshelf_logic.h"
#include "pages/bookshelf/widgets/bookshelf_clickable.h"
#include "utils/business_text.h"
#include "utils/file_util.h"
#include "utils/hive_util.h"
#include "utils/image/image_decode.h"
#include "widget/image/image_crop_dialogs.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

using namespace bookshelftest;

namespace {

// Drives the dialog as an author would and then checks the stored row. Each test seeds rows, calls
// open() to show a dialog, fills the fields of the view it gets back, and calls confirm(), which
// waits for the save to finish. The result is visible in three places: saved, which the dialog's
// callback fills; the row read back from the database; and the dialog layer, where a refused or
// failed save leaves the view on top. open() clears saved, so whatever a test needs from the last
// save must be read before the next dialog opens.
class EditBookDialogTest : public BookshelfTest {
protected:
    // Without a book the dialog creates one, with a book it edits that one. The EditBookDialog is
    // a local that is gone on return, while the view stays in the dialog layer; the callback
    // therefore captures the fixture and not the dialog. Resetting saved first keeps a result of
    // an earlier dialog from passing as this one's.
    EditBookView *open(std::optional<BookEntity> book, const QString &groupId = {})
    {
        saved.reset();
        EditBookDialog dialog;
        dialog.book = std::move(book);
        dialog.groupId = groupId;
        dialog.onSaved = [this](const BookEntity &b) { saved = b; };
        dialog.show();
        pump();
        return topDialog<EditBookView>();
    }
    // Types as the author would: the fields' filters decide what stays.
    static void type(QLineEdit *field, const QString &text) { field->setText(text); }
    // The save runs asynchronously: the first pump waits until the view is no longer saving, the
    // second lets what follows it, such as closing, take place. Input refused by the checks ends
    // here as well, with saved still empty. After a successful save the dialog closes, so take a
    // new view from open() before going on.
    void confirm(EditBookView *view)
    {
        view->confirm();
        pump([&] { return !view->isSaving(); });
        pump();
    }
    // Lists the books through the table class, so a test can show that a failed save left no row
    // at all.
    QList<BookEntityPtr> allBooks()
    {
        return run(TBBook(session()).findBookList());
    }

    // Empty until onSaved is called, which makes an empty value after confirm() the sign of a
    // refused or failed save.
    std::optional<BookEntity> saved;
};

TEST_F(EditBookDialogTest, NewBookKeepsItsTextsAsTypedAndComesAfterTheTopLevel)
{
    // The group takes place 12 on the top level and its books take 1 to 3 inside it. The two
    // orders are far enough apart to tell which one a new book continues: 12 + 1 = 13, where the
    // group's own would give 3 + 1 = 4.
    seedGroup(QStringLiteral("g1"), QStringLiteral("仙侠"), 12);
    for (int i = 1; i <= 3; ++i) seedBook(QStringLiteral("in%1").arg(i), QStringLiteral("组内%1").arg(i), i, QStringLiteral("g1"));
    EditBookView *view = open(std::nullopt, QStringLiteral("g1"));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->selectedPreset(), QStringLiteral("book_cover_01"));
    // A name of spaces only is no name, for a new book too.
    type(view->nameField(), QStringLiteral("   "));
    confirm(view);
    EXPECT_FALSE(saved.has_value());
    EXPECT_EQ(toastText(), QString::fromUtf8(EditBookLogic::kEmptyName));
    EXPECT_EQ(topDialog<EditBookView>(), view);

    // A new book keeps the spaces around its texts, so each field gets one on both sides. An
    // edited book loses them, as the test of edited books shows.
    type(view->nameField(), QStringLiteral(" 长夜 "));
    type(view->authorField(), QStringLiteral(" 青衫 "));
    view->introField()->setPlainText(QStringLiteral(" 简介 "));
    confirm(view);
    ASSERT_TRUE(saved.has_value());
    // Read back by id, so the checks below hold for the stored row and not just for the entity
    // given to the callback.
    const auto stored = storedBook(saved->id.value());
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->name.value(), QStringLiteral(" 长夜 "));
    EXPECT_EQ(stored->author, QStringLiteral(" 青衫 "));
    EXPECT_EQ(stored->tag, QStringLiteral(" 简介 "));
    EXPECT_EQ(stored->groupId, QStringLiteral("g1"));
    EXPECT_EQ(stored->sort, 13) << "after the top level's 12, not the group's own 3";
    EXPECT_EQ(stored->coverPreset, QStringLiteral("book_cover_01"));
    EXPECT_TRUE(stored->cover.isEmpty());
    EXPECT_EQ(stored->dirty, 1);
    EXPECT_TRUE(DialogLayer::dialogs().isEmpty()) << "the dialog closed on the save";
}

// New or edited, the dialog opens with the caret in the name: typing goes there at once.
TEST_F(EditBookDialogTest, OpensWithTheFocusInTheName)
{
    seedBook(QStringLiteral("b1"), QStringLiteral("长夜"), 1);
    // Both passes share the one seeded book; the new dialog does not save, so nothing has to be
    // cleaned up between them except the dialog itself.
    for (const bool edited : {false, true}) {
        SCOPED_TRACE(edited ? "edited" : "new");
        EditBookView *view = open(edited ? storedBook(QStringLiteral("b1")) : std::nullopt);
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(QApplication::focusWidget(), view->nameField());
        // The key goes to whatever widget has the focus, not to the name field by name. With the
        // caret at the start, the edited pass would give "x长夜" and fail the check for a text that
        // ends in x.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("x"));
        EXPECT_TRUE(view->nameField()->text().endsWith(QLatin1Char('x')));
        // Closes the dialog without saving, so the next pass opens on an empty layer and
        // topDialog() can only find its own view.
        run(DialogLayer::dismissAll(false));
        pump();
    }
}

TEST_F(EditBookDialogTest, EnterInANameConfirmsAndEnterInTheIntroductionBreaksALine)
{
    // The introduction's Return is tried in both passes, then Return in one of the two single-line
    // fields: first the name, then the author.
    for (const bool inAuthor : {false, true}) {
        SCOPED_TRACE(inAuthor ? "author" : "name");
        EditBookView *view = open(std::nullopt);
        ASSERT_NE(view, nullptr);
        type(view->nameField(), QStringLiteral("长夜"));
        view->introField()->setFocus();
        QTest::keyClick(view->introField(), Qt::Key_Return);
        pump();
        EXPECT_EQ(topDialog<EditBookView>(), view) << "a line break, not a save";
        EXPECT_FALSE(saved.has_value());

        QLineEdit *field = inAuthor ? view->authorField() : view->nameField();
        field->setFocus();
        QTest::keyClick(field, Qt::Key_Return);
        // Waits for the callback instead of using confirm(), because the save has to come from the
        // key press alone.
        pump([&] { return saved.has_value(); });
        pump();
        ASSERT_TRUE(saved.has_value());
        // The line break typed above is the whole introduction, and a new book stores it
        // untrimmed.
        EXPECT_EQ(saved->tag, QStringLiteral("\n"));
        EXPECT_TRUE(DialogLayer::dialogs().isEmpty()) << "the dialog closed on the save";
    }
}

// An edit is checked against the stored book. A name over the limit may stay if it is the stored
// one, but may not grow further, and a blank name is refused.
TEST_F(EditBookDialogTest, EditedBookIsTrimmedAndRefusesWhatANewOneAllows)
{
    const QString longName = QString(45, QChar(0x5B57)); // 45 visible characters, over the 40 of new names
    BookEntity book = seedBook(QStringLiteral("b1"), longName, 1, {}, QStringLiteral("book_cover_99"));
    markClean(QStringLiteral("book"), QStringLiteral("b1"));
    // markClean() changes the row behind the entity that seedBook() returned, so the book is read
    // again to match the database.
    book = *storedBook(QStringLiteral("b1"));

    struct Case {
        QString name;
        std::optional<QString> refusal; // nothing: saved
    };
    // With 45 characters stored and a limit of 40, 46 characters are refused while the same 45
    // pass. The limit's message is given by its beginning only, so the rest of its wording may
    // change without breaking this table.
    const Case cases[] = {
        {QStringLiteral("   "), QString::fromUtf8(EditBookLogic::kEmptyName)},
        {longName + QStringLiteral("又"), QStringLiteral("书名最多")},
        {longName, std::nullopt},
        {QStringLiteral("  新名字  "), std::nullopt},
    };
    for (const Case &c : cases) {
        EditBookInput input;
        input.name = c.name;
        input.selectedPreset = QStringLiteral("book_cover_99");
        const std::optional<QString> refusal = EditBookLogic::validate(input, &book);
        const QString empty = c.name.trimmed().isEmpty() ? QString::fromUtf8(EditBookLogic::kEmptyName) : QString();
        // An expected refusal is matched by its beginning. For an accepted name both sides fall
        // back to an empty string, so any refusal at all would fail the comparison.
        if (c.refusal && !c.refusal->isEmpty())
            EXPECT_TRUE(refusal.value_or(empty).startsWith(*c.refusal)) << c.name.toStdString();
        else
            EXPECT_EQ(refusal.value_or(empty), c.refusal.value_or(QString())) << c.name.toStdString();
    }

    // The table above called validate() directly; from here the same rules are checked through the
    // dialog, and a single view goes through a refusal and then a save.
    EditBookView *view = open(book);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->selectedPreset(), QStringLiteral("book_cover_01")) << "an unknown preset opens as the first";
    EXPECT_EQ(view->nameField()->text(), longName) << "the stored name is shown whole";
    type(view->nameField(), QStringLiteral("   "));
    confirm(view);
    EXPECT_FALSE(saved.has_value());
    EXPECT_EQ(toastText(), QString::fromUtf8(EditBookLogic::kEmptyName));
    EXPECT_EQ(topDialog<EditBookView>(), view) << "the dialog stays with what was typed";
    EXPECT_EQ(view->nameField()->text(), QStringLiteral("   "));

    // The refused attempt left the view usable, so the correction is made in the same dialog.
    // Spaces around the name and the author are cut here, where a new book would keep them.
    type(view->nameField(), QStringLiteral("  新名字  "));
    type(view->authorField(), QStringLiteral(" 作者 "));
    confirm(view);
    ASSERT_TRUE(saved.has_value());
    const auto stored = storedBook(QStringLiteral("b1"));
    EXPECT_EQ(stored->name.value(), QStringLiteral("新名字"));
    EXPECT_EQ(stored->author, QStringLiteral("作者"));
    // The preset that was unknown on opening has been replaced by the one the dialog showed, so
    // saving an edit also rewrites such a value.
    EXPECT_EQ(stored->coverPreset, QStringLiteral("book_cover_01"));
    EXPECT_EQ(stored->dirty, 1);
}

TEST_F(EditBookDialogTest, TheNamesJoinPastedLinesCutAPasteAtTheLimitAndTheDialogSaysWhatItDoes)
{
    // Uses the real clipboard and the field's paste(), since joining lines and cutting at the
    // limit are checked here for pasted text. type() would set the text by another path.
    const auto paste = [](QLineEdit *field, const QString &text) {
        QApplication::clipboard()->setText(text);
        field->paste();
    };
    EditBookView *view = open(std::nullopt);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->titleLabel()->text(), QStringLiteral("新建作品"));
    EXPECT_EQ(view->titleLabel()->textFormat(), Qt::PlainText);

    // The "\r\n" becomes one space and not two, which leaves four characters in the name field.
    paste(view->nameField(), QStringLiteral("长夜\r\n行"));
    EXPECT_EQ(view->nameField()->text(), QStringLiteral("长夜 行"));
    paste(view->authorField(), QStringLiteral("青\n衫"));
    EXPECT_EQ(view->authorField()->text(), QStringLiteral("青 衫"));
    // Joining lines changes the text without a message; only a cut at the limit is told.
    EXPECT_EQ(toastText(), QString());

    // Forty-five characters pasted behind the three typed: cut to forty, and told.
    paste(view->nameField(), QString(45, QChar(0x5b57)));
    // The joining space counts too: four characters are in the field, so 36 of the 45 pasted ones
    // fit and 4 + 36 = 40.
    EXPECT_EQ(view->nameField()->text(), QStringLiteral("长夜 行") + QString(36, QChar(0x5b57)));
    EXPECT_EQ(BusinessText::length(view->nameField()->text()), 40);
    EXPECT_TRUE(pump([] { return toastText() == QStringLiteral("书名最多40个可见字符"); })) << toastText().toStdString();
    // Moves the fixture's clock past the name's toast, so the wait below is for the author's own
    // message.
    vt->advance(3000);
    pump();
    // The author holds "青 衫", three characters, so 37 of these 50 fit.
    paste(view->authorField(), QString(50, QChar(0x6587)));
    EXPECT_EQ(BusinessText::length(view->authorField()->text()), 40);
    EXPECT_TRUE(pump([] { return toastText() == QStringLiteral("作者最多40个可见字符"); })) << toastText().toStdString();
    confirm(view);
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(storedBook(saved->id.value())->name.value(), QStringLiteral("长夜 行") + QString(36, QChar(0x5b57)));

    // "修改信息" opens the dialog as an edit.
    view = open(*storedBook(saved->id.value()));
    // The book was looked up through saved->id in the argument, which is evaluated before open()
    // clears saved.
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->titleLabel()->text(), QStringLiteral("修改作品信息"));
}

// Confirming without a change still calls onSaved and closes as a success, but must leave the row
// alone: a raised dirty flag or a new updatedAt would make an untouched book look changed. The
// 45-character name passes because it is the stored one.
TEST_F(EditBookDialogTest, UnchangedSaveWritesNothingAndAStoredLongNameSavesAsItIs)
{
    const QString longName = QString(45, QChar(0x5B57));
    seedBook(QStringLiteral("b1"), longName, 1, {}, QStringLiteral("book_cover_03"));
    markClean(QStringLiteral("book"), QStringLiteral("b1"));
    EditBookView *view = open(*storedBook(QStringLiteral("b1")));
    confirm(view);
    ASSERT_TRUE(saved.has_value());
    const auto stored = storedBook(QStringLiteral("b1"));
    EXPECT_EQ(stored->name.value(), longName);
    EXPECT_EQ(stored->dirty, 0) << "nothing changed, nothing written";
    EXPECT_EQ(stored->updatedAt, 1);
}

TEST_F(EditBookDialogTest, SaveWritesOnlyItsColumnsOverNewerData)
{
    BookEntity book = seedBook(QStringLiteral("b1"), QStringLiteral("旧名"), 1);
    // The view gets the book as it is now, before the two updates below, so its copy is out of
    // date by the time it saves.
    EditBookView *view = open(*storedBook(QStringLiteral("b1")));
    // While the dialog is open the editor records a chapter and a pull brings phrases.
    run(TBBook(session()).updateBookRecentChapterId(QStringLiteral("b1"), QStringLiteral("c9")));
    run(TBBook(session()).updateBookQuickInputList(QStringLiteral("b1"), {QStringLiteral("他说")}));
    type(view->nameField(), QStringLiteral("新名"));
    confirm(view);
    // Writing the whole outdated copy back would clear the chapter "c9". It survives only if the
    // save touches no more than the dialog's own columns.
    const auto stored = storedBook(QStringLiteral("b1"));
    EXPECT_EQ(stored->name.value(), QStringLiteral("新名"));
    EXPECT_EQ(stored->recentChapterId, QStringLiteral("c9"));
    EXPECT_EQ(run(TBBook(session()).findBookQuickInputList(QStringLiteral("b1"))), QStringList{QStringLiteral("他说")});
}

TEST_F(EditBookDialogTest, CustomCoverIsCroppedSavedAndReplacedByAPreset)
{
    // The picture lies in the app's own directory, and the inner block closes the file so that all
    // its bytes are on disk before the dialog reads it.
    const QString picture = QDir(FileUtil::directoryPath()).filePath(QStringLiteral("picked.jpg"));
    {
        QFile file(picture);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(pictureBytes(Qt::red, "JPG"));
    }
    // The fixture's file picker answers with this path, so no system dialog opens.
    files->answer = picture;
    EditBookView *view = open(std::nullopt);
    type(view->nameField(), QStringLiteral("有封面的书"));
    view->showCoverPicker();
    pump();
    auto *picker = topDialog<BookCoverPickerView>();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(DialogLayer::find(QString::fromLatin1(EditBookDialog::kCoverPickerTag)).content(), picker);
    EXPECT_EQ(picker->tiles().size(), 10);
    picker->customButton()->tap();
    // Reading and checking the picked file takes time, so the crop dialog is awaited and not
    // expected at once.
    pump([&] { return topDialog<ImageCropScaleView>() != nullptr; });
    auto *crop = topDialog<ImageCropScaleView>();
    ASSERT_NE(crop, nullptr) << "the picked file goes to the crop dialog";
    EXPECT_EQ(DialogLayer::find(QString::fromLatin1(EditBookDialog::kCoverPickerTag)).content(), nullptr);
    // The crop's own result (tested with the crop dialog) reaches the dialog.
    view->setCustomCover(pictureBytes(Qt::blue, "JPG"));
    // A custom picture and a preset exclude each other: setting the picture clears the chosen
    // preset, and choosing a preset later drops the picture.
    EXPECT_FALSE(view->usePreset());
    EXPECT_TRUE(view->selectedPreset().isEmpty());
    DialogLayer::find(QStringLiteral("image_crop_scale_dialog")).close();
    // Closing does not take effect at once; the cover picker should open only when the crop dialog
    // has left the layer.
    pump([] { return !DialogLayer::isShowing(QStringLiteral("image_crop_scale_dialog")); });

    // A preset chosen after the picture wins.
    view->showCoverPicker();
    pump();
    // The tiles count from 0, so index 4 is the fifth cover, "book_cover_05".
    topDialog<BookCoverPickerView>()->tiles()[4]->tap();
    pump();
    EXPECT_TRUE(view->usePreset());
    EXPECT_FALSE(view->hasCustomCover());
    confirm(view);
    ASSERT_TRUE(saved.has_value());
    EXPECT_TRUE(saved->cover.isEmpty());
    EXPECT_EQ(storedBook(saved->id.value())->coverPreset, QStringLiteral("book_cover_05"));

    // Kept this time: a file in the covers folder, the preset cleared.
    view = open(*storedBook(saved->id.value()));
    view->setCustomCover(pictureBytes(Qt::blue, "JPG"));
    confirm(view);
    const auto stored = storedBook(saved->id.value());
    EXPECT_TRUE(stored->coverPreset.isEmpty());
    // The row holds a path relative to the app's directory; absolutePathFromSandBox() turns it
    // into the place where the file must really exist.
    EXPECT_TRUE(stored->cover.startsWith(QStringLiteral("vrek_images/cover_")));
    EXPECT_TRUE(stored->cover.endsWith(QStringLiteral(".jpg")));
    EXPECT_TRUE(QFile::exists(FileUtil::absolutePathFromSandBox(stored->cover)));
    EXPECT_TRUE(EditBookLogic::isLocalCoverPath(stored->cover));

    // Saving again without touching the cover keeps it.
    view = open(*stored);
    EXPECT_FALSE(view->usePreset());
    type(view->nameField(), QStringLiteral("改名"));
    confirm(view);
    // Compared with the path read before this edit: the same path means the cover was not written
    // again under a new name.
    EXPECT_EQ(storedBook(saved->id.value())->cover, stored->cover);
    EXPECT_TRUE(storedBook(saved->id.value())->coverPreset.isEmpty());
}

// The file starts with the PNG signature followed by plain text, so it looks like a picture by its
// first bytes and fails only when read further. The refusal must come before the crop dialog opens
// and leave the preset in use.
TEST_F(EditBookDialogTest, APictureThatDoesNotDecodeIsRefused)
{
    const QString picture = QDir(FileUtil::directoryPath()).filePath(QStringLiteral("broken.png"));
    {
        QFile file(picture);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("\x89PNG\r\n\x1a\n not really", 20));
    }
    files->answer = picture;
    EditBookView *view = open(std::nullopt);
    view->showImagePicker();
    pump([&] { return !toastText().isEmpty(); });
    EXPECT_EQ(toastText(), QString::fromUtf8(EditBookLogic::kBrokenPicture));
    EXPECT_EQ(topDialog<EditBookView>(), view) << "no crop dialog";
    EXPECT_TRUE(view->usePreset());
}

TEST_F(EditBookDialogTest, APickedPictureIsRefusedByItsSizeOrItsHeaderBeforeItIsDecoded)
{
    // Lowers the limit that also applies to picked files to 1 MiB, so a small test file can exceed
    // it; the toast names this value as 1MB.
    run(HiveUtil().setInt(QString::fromLatin1(CompatibleImageCacheManager::kMaxDownloadBytesKey), 1024 * 1024));
    // A PNG header that claims 20000 × 300 pixels, with nothing behind it.
    QByteArray huge("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
    huge += QByteArray::fromHex("00004e20" "0000012c" "0806000000");
    huge += QByteArray(4, '\0');
    // A picture that decodes, padded past the cap.
    const QByteArray padded = pictureBytes(Qt::red, "JPG") + QByteArray(1024 * 1024, '\0');
    // Each case pairs the bytes of a file with the message expected for it, so a refusal for the
    // wrong reason fails too.
    struct Case {
        const char *name;
        QByteArray bytes;
        QString toast;
    };
    // The padding alone is 1 MiB, so the picture's own bytes put the first file over the limit.
    // The second is tiny and passes the size check, which leaves its claimed dimensions as the
    // reason to refuse it.
    const Case cases[] = {
        {"past the file cap", padded, QStringLiteral("图片文件不能超过1MB")},
        {"too many pixels by its header", huge, QString::fromUtf8(EditBookLogic::kPictureTooLarge)},
        {"damaged", QByteArray("\x89PNG\r\n\x1a\n not really", 20), QString::fromUtf8(EditBookLogic::kBrokenPicture)},
    };
    EditBookView *view = open(std::nullopt);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString picture = QDir(FileUtil::directoryPath()).filePath(QStringLiteral("picked.png"));
        QFile file(picture);
        // Every case reuses the same path, so the previous bytes must be cut off, or the long
        // padded file would leave its tail behind the shorter ones.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.bytes);
        file.close();
        files->answer = picture;
        // Counts the decodes on the window's thread. An unchanged count after the refusal shows
        // that none was done there.
        const int decodesBefore = imagedecode::uiThreadDecodes();
        view->showImagePicker();
        ASSERT_TRUE(pump([&] { return toastText() == c.toast; })) << toastText().toStdString();
        EXPECT_EQ(topDialog<EditBookView>(), view) << "no crop dialog";
        EXPECT_EQ(imagedecode::uiThreadDecodes(), decodesBefore);
        EXPECT_TRUE(view->usePreset());
        // Lets the toast run out, so the next case does not read the message of this one.
        vt->advance(3000);
        pump();
    }
}

TEST_F(EditBookDialogTest, ALargePictureIsDecodedAndScaledOffTheWindowThread)
{
    const QString picture = QDir(FileUtil::directoryPath()).filePath(QStringLiteral("large.png"));
    {
        QFile file(picture);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(pictureBytes(Qt::darkGreen, "PNG", QSize(3000, 4000)));
    }
    files->answer = picture;
    EditBookView *view = open(std::nullopt);
    // Taken after the dialog is open, so only decodes caused by the picked picture and its preview
    // count.
    const int decodesBefore = imagedecode::uiThreadDecodes();
    view->showImagePicker();
    ASSERT_TRUE(pump([&] { return topDialog<ImageCropScaleView>() != nullptr; }));
    auto *crop = topDialog<ImageCropScaleView>();
    // The crop dialog appears before its picture is ready; the decoded image arrives later from
    // another thread.
    ASSERT_TRUE(pump([&] { return !crop->decoded().isNull(); }));
    // The crop's result, as large as the picture itself, becomes the preview.
    view->setCustomCover(pictureBytes(Qt::darkGreen, "JPG", QSize(2960, 4000)));
    EXPECT_FALSE(view->usePreset());
    DialogLayer::find(QStringLiteral("image_crop_scale_dialog")).close();
    pump([] { return !DialogLayer::isShowing(QStringLiteral("image_crop_scale_dialog")); });
    // The preview is also filled later, so its middle pixel is polled. Qt::darkGreen is (0, 128,
    // 0); JPG compression and scaling shift it slightly, hence green from 117 to 139 and red and
    // blue below 16.
    ASSERT_TRUE(pump([&] {
        const QImage shown = view->preview()->grab().toImage();
        const QColor middle = shown.pixelColor(shown.width() / 2, shown.height() / 2);
        return middle.red() < 16 && qAbs(middle.green() - 128) < 12 && middle.blue() < 16;
    }));
    EXPECT_EQ(imagedecode::uiThreadDecodes(), decodesBefore) << "a decode ran on the window's thread";
    EXPECT_TRUE(view->hasCustomCover());
}

// Two failures hit the same view one after the other, then a save succeeds in it, so the name and
// the cover must outlive both failures.
TEST_F(EditBookDialogTest, DatabaseAndFileFailuresAreToldAndTheDialogStays)
{
    // A database that refuses the insert.
    run(TBBook(session()).rawUpdate(QStringLiteral(
        "CREATE TRIGGER refuseBook BEFORE INSERT ON book BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END")));
    // The trigger aborts each insert into the book table with an error like a full disk, so the
    // save gets through the input checks and fails in the database.
    EditBookView *view = open(std::nullopt);
    type(view->nameField(), QStringLiteral("写不进去"));
    confirm(view);
    EXPECT_FALSE(saved.has_value());
    EXPECT_EQ(toastText(), QString::fromUtf8(BookshelfLogic::kSaveFailed));
    EXPECT_EQ(topDialog<EditBookView>(), view);
    EXPECT_EQ(view->nameField()->text(), QStringLiteral("写不进去"));
    // Removed before the next step, so that a refusal there can only come from the cover.
    run(TBBook(session()).rawUpdate(QStringLiteral("DROP TRIGGER refuseBook")));

    // A covers folder that cannot be made: nothing is stored without its cover.
    QFile blocker(FileUtil::absolutePathFromSandBox(QStringLiteral("vrek_images")));
    // A plain file takes the name of the covers folder, so the folder cannot be created.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    view->setCustomCover(pictureBytes(Qt::green, "JPG"));
    confirm(view);
    EXPECT_FALSE(saved.has_value());
    EXPECT_EQ(topDialog<EditBookView>(), view);
    // The database would accept the insert again by now; an empty list shows that a cover that
    // cannot be written stops the row as well.
    EXPECT_TRUE(allBooks().isEmpty());

    // Fixed, the same dialog saves.
    QFile::remove(blocker.fileName());
    // Nothing is typed or picked again. One book in the list afterwards means the failed attempts
    // left no row behind.
    confirm(view);
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(allBooks().size(), 1);
}

} // namespace

// The row disappears between opening and saving. An edit must then fail, not report success for a
// book that no longer exists, and a row marked expunged counts as gone just like a deleted one.
TEST_F(EditBookDialogTest, ABookGoneWhileTheDialogIsOpenKeepsTheDialogAndTheText)
{
    struct Case {
        const char *name;
        const char *id;
        const char *sql;
    };
    const Case cases[] = {
        {"removed by a sync", "b1", "DELETE FROM book WHERE id='b1'"},
        {"erased here, waiting to be sent", "b2", "UPDATE book SET expunged=1, deletedAt=5 WHERE id='b2'"},
    };
    for (const Case &c : cases) {
        const QString id = QString::fromUtf8(c.id);
        seedBook(id, QStringLiteral("旧名"), 1);
        // The first case's dialog is still open when the second one starts, so the new view lies
        // on top of it and topDialog() must return the newer one.
        EditBookView *view = open(*storedBook(id));
        ASSERT_NE(view, nullptr) << c.name;
        saved.reset();
        run(TBBook(session()).rawUpdate(QString::fromUtf8(c.sql)));
        type(view->nameField(), QStringLiteral("新名"));
        confirm(view);
        EXPECT_FALSE(saved.has_value()) << c.name;
        // The second case's toast repeats the first one's text while that is still shown.
        if (&c == &cases[0]) EXPECT_EQ(toastText(), QString::fromUtf8(EditBookLogic::kBookGone)) << c.name;
        EXPECT_EQ(topDialog<EditBookView>(), view) << c.name;
        EXPECT_EQ(view->nameField()->text(), QStringLiteral("新名")) << c.name;
    }
}
