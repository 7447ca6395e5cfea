/*
 * Checks and stores what the author typed for a book, both for a new one and for changes to an
 * existing one. Both paths validate first, then write a custom cover file if there is one, and
 * touch the database last. A refusal travels as a BookEditRefusal exception carrying the text to
 * show. Creating keeps the texts as typed, while updating trims them and copies them into the
 * caller's entity once the write has gone through.
 */
#include "pages/bookshelf/logics/edit_book_logic.h"

#include "core/clock.h"
#include "data/local/mapper/tb_book.h"
#include "data/local/mapper/tb_group.h"
#include "pages/bookshelf/logics/bookshelf_environment.h"
#include "pages/bookshelf/logics/bookshelf_logic.h"
#include "utils/book_cover_util.h"
#include "utils/business_text.h"
#include "utils/file_util.h"
#include "utils/id_util.h"
#include "utils/title_input_rules.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

// Ties a field's limit to the label and key handed to the validator, so the three checks differ in
// data alone.
struct EditBookFieldRule {
    int limit;
    const char *label;
    const char *key;
};

const EditBookFieldRule kEditBookNameRule{EditBookLogic::kNameLimit, "书名", "tb_book.name"};
const EditBookFieldRule kEditBookAuthorRule{EditBookLogic::kAuthorLimit, "作者", "tb_book.author"};
const EditBookFieldRule kEditBookTagRule{EditBookLogic::kTagLimit, "简介", "tb_book.tag"};

std::optional<QString> editBookCheck(const QString &text, const EditBookFieldRule &rule,
                                     const std::optional<QString> &previous)
{
    // Trimmed first, so spaces around the text don't count towards the limit.
    return BusinessText::validate(text.trimmed(), rule.limit, QString::fromUtf8(rule.label),
                                  QString::fromLatin1(rule.key), previous);
}

} // namespace

QString EditBookLogic::fileTooLargeText(qint64 maxBytes)
{
    // Integer division rounds down: 1572864 bytes give 1. A limit below one megabyte would give 0
    // and is raised to 1.
    return QStringLiteral("图片文件不能超过%1MB").arg(std::max<qint64>(1, maxBytes / (1024 * 1024)));
}

std::optional<QString> EditBookLogic::validate(const EditBookInput &input, const BookEntity *existing)
{
    // Tells the validator whether there is an earlier text at all. The calls below still test
    // `existing` themselves, since arguments are evaluated before this lambda can check it.
    const auto previous = [existing](const QString &value) -> std::optional<QString> {
        if (!existing) return std::nullopt;
        return value;
    };
    // The fields are checked in turn and the first refusal wins; an empty optional at the end
    // means all three passed.
    if (auto refusal = editBookCheck(input.name, kEditBookNameRule, previous(existing ? existing->name.value() : QString())))
        return refusal;
    if (auto refusal = editBookCheck(input.author, kEditBookAuthorRule, previous(existing ? existing->author : QString())))
        return refusal;
    return editBookCheck(input.tag, kEditBookTagRule, previous(existing ? existing->tag : QString()));
}

bool EditBookLogic::isLocalCoverPath(const QString &cover)
{
    // Accepts one plain name directly in the folder: "vrek_images/cover_1.jpg" matches, while
    // "vrek_images/a/b.jpg" and "vrek_images/.x" don't. The pattern alone would let "a..b"
    // through, hence the second test.
    static const QRegularExpression plain(QStringLiteral("^vrek_images/[A-Za-z0-9_\\-][A-Za-z0-9_.\\-]*$"));
    return plain.match(cover).hasMatch() && !cover.contains(QStringLiteral(".."));
}

QCoro::Task<QString> EditBookLogic::saveCoverFile(QByteArray bytes)
{
    const QString fileName = QStringLiteral("cover_%1.jpg").arg(core::Clock::instance().nowMs());
    QCoro::Task<QString> save = FileUtil::saveFileToSandBox(bytes, fileName, QString::fromLatin1(kCoverFolder));
    co_return co_await std::move(save);
}

QCoro::Task<BookEntity> EditBookLogic::createBook(EditBookInput input, QString groupId, WriterSession session,
                                                  std::shared_ptr<BookshelfEnvironment> environment)
{
    // Both refusals come before the cover is saved, so a refused book leaves no image file behind.
    if (auto refusal = validate(input, nullptr)) throw BookEditRefusal(*refusal);
    // A new book keeps its texts as typed; a name of spaces only is no name, though.
    if (TitleInputRules::isBlank(input.name)) throw BookEditRefusal(QString::fromUtf8(kEmptyName));
    BookEntity book;
    book.id = IDUtil::getId();
    book.groupId = environment->resolveIdentity(QStringLiteral("group"), groupId);
    // A book has either a cover file or a preset, and setting one clears the other. Custom bytes
    // win over a selected preset.
    if (input.customCoverBytes) {
        QCoro::Task<QString> save = saveCoverFile(*input.customCoverBytes);
        book.cover = co_await std::move(save);
        book.coverPreset.clear();
    } else {
        book.cover.clear();
        book.coverPreset = BookCoverUtil::resolvePreset(input.selectedPreset);
    }
    book.name = input.name;
    book.author = input.author;
    book.tag = input.tag;
    // After every card of the top level, whether the book goes there or into a group.
    QCoro::Task<qint64> readSort = TBGroup(session).getZeroGroupBookAndGroupSort();
    // co_await binds tighter than the plus, so 1 is added to the awaited number: 7 gives 8.
    book.sort = co_await std::move(readSort) + 1;
    QCoro::Task<qint64> create = TBBook(session).createBook(book);
    co_await std::move(create);
    co_return book;
}

QCoro::Task<> EditBookLogic::updateBook(BookEntity *book, EditBookInput input, WriterSession session,
                                        std::shared_ptr<BookshelfEnvironment> environment)
{
    if (auto refusal = validate(input, book)) throw BookEditRefusal(*refusal);
    // The ids in the caller's entity are repaired at once and stay so even if a refusal follows;
    // its texts and cover change only at the end. `book` is a raw pointer used across awaits, so
    // the caller must keep it alive until this coroutine has finished.
    book->id = environment->resolveIdentity(QStringLiteral("book"), book->id.value());
    book->groupId = environment->resolveIdentity(QStringLiteral("group"), book->groupId);
    book->recentChapterId = environment->resolveIdentity(QStringLiteral("chapter"), book->recentChapterId);
    const QString name = input.name.trimmed();
    if (name.isEmpty()) throw BookEditRefusal(QString::fromUtf8(kEmptyName));
    bookshelf_writes::BookInfoChange change;
    // Starts from the present cover, which therefore stays when the input has neither custom bytes
    // nor a chosen preset.
    change.cover = book->cover;
    change.coverPreset = book->coverPreset;
    if (input.customCoverBytes) {
        QCoro::Task<QString> save = saveCoverFile(*input.customCoverBytes);
        change.cover = co_await std::move(save);
        change.coverPreset.clear();
    } else if (input.usePreset) {
        change.cover.clear();
        change.coverPreset = BookCoverUtil::resolvePreset(input.selectedPreset);
    }
    change.name = name;
    change.author = input.author.trimmed();
    change.tag = input.tag.trimmed();
    QCoro::Task<qint64> update = bookshelf_writes::updateBookInfo(session, book->id.value(), change);
    const qint64 written = co_await std::move(update);
    if (written == 0) {
        // Nothing written is either "nothing changed" or "the book is gone" (moved to the
        // trash or erased by a sync while the dialog was open): the second must not close
        // the dialog as saved and drop what was typed.
        const TBBook reader(session);
        QCoro::Task<core::SqlRows> reading = reader.rawQuery(
            QStringLiteral("SELECT deletedAt, expunged FROM book WHERE id=?"), core::sqlArgs(book->id.value()));
        const core::SqlRows rows = co_await std::move(reading);
        // A missing row, a deletion time other than 0 and the expunged mark all mean the book is
        // gone; a live row means the values were already the same, which counts as saved.
        if (rows.empty() || rows.front().value(QStringLiteral("deletedAt")).toInt64() != 0
            || rows.front().value(QStringLiteral("expunged")).toInt64() == 1)
            throw BookEditRefusal(QString::fromUtf8(kBookGone));
    }
    // Reached only once the database agrees, so a refusal or failed write leaves the old texts in
    // the entity.
    book->name = change.name;
    book->author = change.author;
    book->tag = change.tag;
    book->cover = change.cover;
    book->coverPreset = change.coverPreset;
    // A save that changed nothing leaves the flag as it was.
    if (written > 0) book->dirty = 1;
}
