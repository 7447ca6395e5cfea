/*
 * Creates a character in a book from a piece of text. The text is first reduced to a name
 * candidate; then one write transaction compares it with the names already known, inserts the
 * character and marks the book's scan data stale. The outcome travels through a status shared with
 * the transaction body, and the change event is fired only after a commit.
 */
#include "pages/book/characters/character_quick_create_service.h"

#include "data/local/mapper/tb_book_character.h"
#include "event/app_events.h"
#include "event/event_bus.h"
#include "utils/business_text.h"
#include "utils/id_util.h"

std::optional<QString> CharacterQuickCreateService::normalizeCandidate(const QString &text) const
{
    // Checked before trimming, so a text that merely ends in a line break is rejected too, not
    // shortened.
    if (text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'))) return std::nullopt;
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || BusinessText::length(trimmed) > kMaxLength) return std::nullopt;
    return trimmed;
}

QCoro::Task<EditorCharacterQuickCreate::Result> CharacterQuickCreateService::create(QString bookId, QString text)
{
    const std::optional<QString> candidate = normalizeCandidate(text);
    if (!candidate || bookId.isEmpty()) co_return Result{Status::invalidSelection, candidate.value_or(QString())};
    const QString name = *candidate;
    const QString lowered = name.toLower();

    auto status = std::make_shared<Status>(Status::failed);
    // Kept as a local of this coroutine, so the captures stay alive while the transaction is
    // awaited.
    auto body = [status, bookId, name, lowered](WriterTransaction txn) -> QCoro::Task<void> {
        *status = Status::failed;
        const TBBookCharacter characters(txn);
        QCoro::Task<QList<BookCharacterEntity>> reading = characters.findCharacterList(bookId, false, std::nullopt, false);
        const QList<BookCharacterEntity> live = co_await std::move(reading);
        for (const BookCharacterEntity &character : live) {
            for (const QString &known : character.enabledMentionNames()) {
                // Compares without regard to case or outer spaces, and against each enabled
                // mention name: "anna" is refused when a character is already matched as "Anna".
                if (known.trimmed().toLower() == lowered) {
                    *status = Status::alreadyExists;
                    co_return;
                }
            }
        }
        QCoro::Task<qint64> readingSort = characters.getMaxSort(bookId);
        const qint64 maxSort = co_await std::move(readingSort);
        BookCharacterEntity created;
        created.id = IDUtil::getId();
        created.bookId = bookId;
        created.name = name;
        // Puts the new character after the present ones: with a highest sort of 4 it gets 5.
        created.sort = maxSort + 1;
        created.highlightColor = QString::fromLatin1(kColor);
        QCoro::Task<qint64> inserting = characters.createCharacter(created);
        co_await std::move(inserting);
        // The new name has not been counted in any chapter yet.
        QCoro::Task<qint64> marking = TBCharacterScanMeta(txn).markStale(bookId);
        co_await std::move(marking);
        *status = Status::created;
    };
    QCoro::Task<bool> running = TBBase::runTransaction(body, TBTransactionOptions{.session = WriterSession::capture()});
    const bool committed = co_await std::move(running);
    // The body may have set `created` before the commit failed, so its result counts only when the
    // transaction went through.
    if (!committed) *status = Status::failed;
    // Fired after the commit, so a listener that reloads the book's characters finds the new row.
    if (*status == Status::created) eventBus.fire(CharacterDataChangedEvent(bookId));
    co_return Result{*status, name};
}
