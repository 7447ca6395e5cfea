/*
 * Runs JSON commands that create, change and dump database records from a test device.
 * createRecord and changeRecord take the kind name out of the command and pass both on to
 * createKind and changeKind, where an if-chain picks the tables to write. Those two answer with a
 * token describing what was written and, where a new record came about, its recordId, which a
 * caller sends back to change that record later. Failures leave as std::runtime_error through the
 * awaited task. dumpTables reads the tables back as JSON. State lives in the database and in
 * picture files; nothing is kept here between calls.
 */
#include "device_kinds.h"

#include "core/clock.h"
#include "data/local/code_word_plan_repository.h"
#include "data/local/mapper/tb_book.h"
#include "data/local/mapper/tb_book_character.h"
#include "data/local/mapper/tb_book_foreshadow.h"
#include "data/local/mapper/tb_book_mind_map.h"
#include "data/local/mapper/tb_memo_asset.h"
#include "data/local/mapper/tb_memo_group.h"
#include "data/local/mapper/tb_memo_note.h"
#include "data/local/mapper/tb_statistic.h"
#include "data/local/mapper/tb_sync.h"
#include "data/local/mapper/tb_volume.h"
#include "data/local/tb_base.h"
#include "data/local/writer_session.h"
#include "data/memo/memo_asset_reference_logic.h"
#include "data/memo/memo_image_util.h"
#include "entity/book/book_entity.h"
#include "entity/book/volume_entity.h"
#include "entity/character/book_character_entity.h"
#include "entity/character/book_character_group_entity.h"
#include "entity/character/book_character_relation_entity.h"
#include "entity/foreshadow/book_foreshadow_entity.h"
#include "entity/memo/memo_asset_entity.h"
#include "entity/memo/memo_group_entity.h"
#include "entity/memo/memo_note_entity.h"
#include "entity/mind_map/book_mind_map_entity.h"
#include "entity/statistic/statistic_entity.h"
#include "utils/id_util.h"

#include <QColor>
#include <QDir>
#include <QImage>
#include <QStandardPaths>

#include <stdexcept>

namespace syncdevice {

namespace {

// A missing key and a value that is not a string both give an empty QString, so a command must
// send numbers as strings: {"text": "500"} reads as 500 after toLongLong, while {"text": 500}
// reads as empty and becomes 0.
QString kindText(const KindJson &command, const char *key)
{
    const auto it = command.find(key);
    if (it == command.end() || !it->is_string()) return {};
    return QString::fromStdString(it->get<std::string>());
}

std::string kindUtf8(const QString &text)
{
    return text.toStdString();
}

// An empty id leaves recordId out altogether instead of sending an empty string, so a caller can
// test for the key. The token is present even when it is empty.
KindJson kindAnswer(const QString &id, const QString &token)
{
    KindJson out = KindJson::object();
    if (!id.isEmpty()) out["recordId"] = kindUtf8(id);
    out["token"] = kindUtf8(token);
    return out;
}

// Builds a one-operation delta: "abc" becomes [{"insert":"abc\n"}]. The closing newline matches
// the one createKind puts in plainText, so the two columns must be kept in step.
QString kindDelta(const QString &text)
{
    KindJson delta = KindJson::array();
    delta.push_back(KindJson{{"insert", kindUtf8(text + QLatin1Char('\n'))}});
    return QString::fromStdString(delta.dump());
}

// For the topic "Plot" this gives
// {"schemaVersion":1,"data":{"nodeData":{"id":"root","topic":"Plot"}}}, a map with a root node and
// no children. Creating and changing a map both use it, so a change replaces the whole document.
QString kindMindMapDocument(const QString &topic)
{
    KindJson document = {{"schemaVersion", 1},
                         {"data", {{"nodeData", {{"id", "root"}, {"topic", kindUtf8(topic)}}}}}};
    return QString::fromStdString(document.dump());
}

// Returns a copy, which lets callers keep the awaited result const and edit their own entity
// before saving. An empty optional ends the command with "no such ..." before that entity is
// written.
template<typename T>
T kindFound(const std::optional<T> &found, const QString &what)
{
    if (!found) throw std::runtime_error(("no such " + what).toStdString());
    return *found;
}

// A small picture of its own colour, picked from a file as the memo editor picks one.
QString kindPictureFile(const QString &name)
{
    // The folder may not exist yet. The result of mkpath is not looked at, because a folder that
    // could not be made shows up as a failed save below.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::TempLocation) + QStringLiteral("/picked");
    QDir().mkpath(folder);
    const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".png");
    QImage image(12, 8, QImage::Format_RGB32);
    // The remainder keeps the hue within 0 to 359, the range fromHsv accepts. The same name gives
    // the same path and colour, so a repeated name overwrites its earlier file.
    image.fill(QColor::fromHsv(int(qHash(name) % 360), 180, 200));
    if (!image.save(path, "PNG")) throw std::runtime_error("cannot write a picture");
    return path;
}

// Parameters are taken by value because the coroutine outlives the call expression: references to
// a caller's temporaries could dangle after the first suspension.
QCoro::Task<KindJson> createKind(QString kind, KindJson command)
{
    // Captured once, before anything is awaited, and handed to the table objects below so that the
    // steps of one command work under the same session.
    const WriterSession session = WriterSession::capture();
    const QString text = kindText(command, "text");
    const QString bookId = kindText(command, "bookId");
    const QString id = IDUtil::getId();
    if (kind == QLatin1String("book")) {
        BookEntity book;
        book.id = id;
        book.name = text;
        QCoro::Task<qint64> sorting = TBBook(session).getBookMaxSort(QString());
        // One past the highest sort puts the new book at the end: with a maximum of 4 it gets 5.
        // Volumes do the same within their book, whereas mind maps take the result of nextSort
        // without adding anything.
        book.sort = co_await sorting + 1;
        QCoro::Task<qint64> creating = TBBook(session).createBook(book);
        co_await creating;
    } else if (kind == QLatin1String("volume")) {
        VolumeEntity volume;
        volume.id = id;
        volume.bookId = bookId;
        volume.title = text;
        QCoro::Task<qint64> sorting = TBVolume(session).getVolumeMaxSort(bookId);
        volume.sort = co_await sorting + 1;
        QCoro::Task<qint64> creating = TBVolume(session).createVolume(volume);
        co_await creating;
    } else if (kind == QLatin1String("characterGroup")) {
        BookCharacterGroupEntity group;
        group.id = id;
        group.bookId = bookId;
        group.name = text;
        QCoro::Task<qint64> creating = TBBookCharacterGroup(session).createGroup(group);
        co_await creating;
    } else if (kind == QLatin1String("character")) {
        BookCharacterEntity character;
        character.id = id;
        character.bookId = bookId;
        character.name = text;
        QCoro::Task<qint64> creating = TBBookCharacter(session).createCharacter(character);
        co_await creating;
    } else if (kind == QLatin1String("characterRelation")) {
        BookCharacterRelationEntity relation;
        relation.id = id;
        relation.bookId = bookId;
        // The two ends of the relation arrive as character ids under the keys "a" and "b", so both
        // characters are normally created first and their recordIds passed in.
        relation.characterAId = kindText(command, "a");
        relation.characterBId = kindText(command, "b");
        relation.description = text;
        QCoro::Task<qint64> creating = TBBookCharacterRelation(session).createRelation(relation);
        co_await creating;
    } else if (kind == QLatin1String("foreshadow")) {
        BookForeshadowEntity foreshadow;
        foreshadow.id = id;
        foreshadow.bookId = bookId;
        foreshadow.title = text;
        QCoro::Task<qint64> creating = TBBookForeshadow(session).createForeshadow(foreshadow);
        co_await creating;
    } else if (kind == QLatin1String("memoGroup")) {
        MemoGroupEntity group;
        group.id = id;
        group.name = text;
        QCoro::Task<qint64> creating = TBMemoGroup(session).createMemoGroup(group);
        co_await creating;
    } else if (kind == QLatin1String("memoNote")) {
        MemoNoteEntity note;
        note.id = id;
        note.title = text;
        note.plainText = text + QLatin1Char('\n');
        note.contentDelta = kindDelta(text);
        QCoro::Task<qint64> creating = TBMemoNote(session).createMemoNote(note);
        co_await creating;
    } else if (kind == QLatin1String("memoAsset")) {
        // A picture inserted into the note: stored, then referenced from its text.
        const QString noteId = kindText(command, "noteId");
        // The id generated above goes unused here: the entity comes back from savePickedImage with
        // its own id, and that one is used in the note's reference and in the answer.
        QCoro::Task<MemoAssetEntity> saving = MemoImageUtil::savePickedImage(kindPictureFile(text), noteId);
        MemoAssetEntity asset = co_await saving;
        QCoro::Task<qint64> creating = TBMemoAsset(session).createMemoAsset(asset);
        co_await creating;
        QCoro::Task<std::optional<MemoNoteEntity>> reading = TBMemoNote(session).findMemoNote(noteId);
        const auto stored = co_await reading;
        MemoNoteEntity note = kindFound(stored, noteId);
        // With exceptions switched off, unreadable text parses to a discarded value, which is not
        // an array. The next line then starts an empty delta instead of failing.
        KindJson delta = KindJson::parse(note.contentDelta.toStdString(), nullptr, false);
        if (!delta.is_array()) delta = KindJson::array();
        delta.push_back(KindJson{{"insert", {{"image", kindUtf8(QStringLiteral("memo-image://") + asset.id)}}}});
        delta.push_back(KindJson{{"insert", "\n"}});
        note.contentDelta = QString::fromStdString(delta.dump());
        QCoro::Task<qint64> updating = TBMemoNote(session).updateMemoNote(note);
        co_await updating;
        co_return kindAnswer(asset.id, asset.id);
    } else if (kind == QLatin1String("mindMap")) {
        BookMindMapEntity map;
        map.id = id;
        map.bookId = bookId;
        map.title = text;
        map.documentJson = kindMindMapDocument(text);
        QCoro::Task<qint64> sorting = TBBookMindMap(session).nextSort(bookId);
        map.sort = co_await sorting;
        QCoro::Task<qint64> creating = TBBookMindMap(session).createMindMap(map);
        co_await creating;
    } else if (kind == QLatin1String("codeWordPlan")) {
        const qint64 daily = text.toLongLong();
        // The text is the daily count: "500" saves with 15000 as the first argument and 500 as the
        // fourth. Text that is not a number counts as 0.
        QCoro::Task<CodeWordPlanEntity> saving = CodeWordPlanRepository().save(daily * 30, 1, 2, daily, session);
        const CodeWordPlanEntity plan = co_await saving;
        // This token is a JSON member rather than the plain text, for example "dailyTarget":500
        // with the quotes around the key included.
        co_return kindAnswer(plan.id.value(), QStringLiteral("\"dailyTarget\":%1").arg(daily));
    } else if (kind == QLatin1String("statistic")) {
        StatisticEntity batch;
        // A batch under the id asked for: two devices writing one batch meet in its row.
        const QString asked = kindText(command, "recordId");
        batch.id = asked.isEmpty() ? id : asked;
        batch.inputSeconds = 60;
        batch.inputWordCount = text.toLongLong();
        QCoro::Task<void> saving =
            TBStatistic(session).saveWritingStatistic(batch, {}, core::Clock::instance().now());
        co_await saving;
        co_return kindAnswer(batch.id.value(), batch.id.value());
    } else {
        throw std::runtime_error("unknown kind: " + kindUtf8(kind));
    }
    // Reached by the kinds that use the generated id and carry the text as given; picture, plan
    // and statistic branches have already returned their own answers.
    co_return kindAnswer(id, text);
}

// Most branches load the stored entity, set one field and save the whole entity, so the other
// fields keep their stored values. A record that is not there raises an error instead of being
// created.
QCoro::Task<KindJson> changeKind(QString kind, KindJson command)
{
    const WriterSession session = WriterSession::capture();
    const QString text = kindText(command, "text");
    const QString id = kindText(command, "recordId");
    if (kind == QLatin1String("book")) {
        QCoro::Task<std::optional<BookEntity>> reading = TBBook(session).findBook(id, false);
        const auto stored = co_await reading;
        BookEntity book = kindFound(stored, kind);
        // The tag changes and the name given at creation stays. Characters and foreshadows
        // likewise change a secondary field, summary and note, while volumes and groups have their
        // title or name replaced.
        book.tag = text;
        QCoro::Task<qint64> saving = TBBook(session).updateBook(book);
        co_await saving;
    } else if (kind == QLatin1String("volume")) {
        QCoro::Task<std::optional<VolumeEntity>> reading = TBVolume(session).findVolume(id);
        const auto stored = co_await reading;
        VolumeEntity volume = kindFound(stored, kind);
        volume.title = text;
        QCoro::Task<qint64> saving = TBVolume(session).updateVolume(volume);
        co_await saving;
    } else if (kind == QLatin1String("characterGroup")) {
        QCoro::Task<std::optional<BookCharacterGroupEntity>> reading = TBBookCharacterGroup(session).findGroup(id);
        const auto stored = co_await reading;
        BookCharacterGroupEntity group = kindFound(stored, kind);
        group.name = text;
        QCoro::Task<qint64> saving = TBBookCharacterGroup(session).updateGroup(group);
        co_await saving;
    } else if (kind == QLatin1String("character")) {
        QCoro::Task<std::optional<BookCharacterEntity>> reading = TBBookCharacter(session).findCharacter(id);
        const auto stored = co_await reading;
        BookCharacterEntity character = kindFound(stored, kind);
        character.summary = text;
        QCoro::Task<qint64> saving = TBBookCharacter(session).updateCharacter(character);
        co_await saving;
    } else if (kind == QLatin1String("characterRelation")) {
        QCoro::Task<std::optional<BookCharacterRelationEntity>> reading = TBBookCharacterRelation(session).findRelation(id);
        const auto stored = co_await reading;
        BookCharacterRelationEntity relation = kindFound(stored, kind);
        relation.description = text;
        QCoro::Task<qint64> saving = TBBookCharacterRelation(session).updateRelation(relation);
        co_await saving;
    } else if (kind == QLatin1String("foreshadow")) {
        QCoro::Task<std::optional<BookForeshadowEntity>> reading = TBBookForeshadow(session).findForeshadow(id);
        const auto stored = co_await reading;
        BookForeshadowEntity foreshadow = kindFound(stored, kind);
        foreshadow.note = text;
        QCoro::Task<qint64> saving = TBBookForeshadow(session).updateForeshadow(foreshadow);
        co_await saving;
    } else if (kind == QLatin1String("memoGroup")) {
        QCoro::Task<std::optional<MemoGroupEntity>> reading = TBMemoGroup(session).findMemoGroup(id);
        const auto stored = co_await reading;
        MemoGroupEntity group = kindFound(stored, kind);
        group.name = text;
        QCoro::Task<qint64> saving = TBMemoGroup(session).updateMemoGroup(group);
        co_await saving;
    } else if (kind == QLatin1String("memoNote")) {
        QCoro::Task<std::optional<MemoNoteEntity>> reading = TBMemoNote(session).findMemoNote(id);
        const auto stored = co_await reading;
        MemoNoteEntity note = kindFound(stored, kind);
        // The text written over, pictures kept where they were.
        KindJson delta = KindJson::parse(note.contentDelta.toStdString(), nullptr, false);
        KindJson kept = KindJson::array();
        // The new text goes first and the pictures follow it in their former order. With text
        // "new", [{"insert":"old\n"},{"insert":{"image":"x"}}] becomes "new\n", the picture, then
        // "\n". The title is left alone.
        kept.push_back(KindJson{{"insert", kindUtf8(text + QLatin1Char('\n'))}});
        if (delta.is_array())
            for (const KindJson &op : delta)
                if (op.contains("insert") && op["insert"].is_object()) {
                    // The operation is copied whole, so attributes beside the insert survive. Old
                    // text operations, newlines included, are dropped, which is why a fresh
                    // newline is added after each picture.
                    kept.push_back(op);
                    kept.push_back(KindJson{{"insert", "\n"}});
                }
        note.contentDelta = QString::fromStdString(kept.dump());
        note.plainText = text + QLatin1Char('\n');
        QCoro::Task<qint64> saving = TBMemoNote(session).updateMemoNote(note);
        co_await saving;
    } else if (kind == QLatin1String("mindMap")) {
        // The document is replaced without reading the map first, so a missing record shows itself
        // as a written count of zero.
        QCoro::Task<qint64> saving = TBBookMindMap(session).updateMindMapDocument(id, kindMindMapDocument(text));
        const qint64 written = co_await saving;
        if (written == 0) throw std::runtime_error("no such mind map");
    } else if (kind == QLatin1String("memoAsset") && command.value("erase", false)) {
        // The picture taken out of its note's text, then tidied away as the editor does
        // when it leaves the note: its row is erased (and its erasure pushed).
        QCoro::Task<std::optional<MemoAssetEntity>> finding = TBMemoAsset(session).findMemoAsset(id);
        const std::optional<MemoAssetEntity> found = co_await finding;
        const MemoAssetEntity asset = kindFound(found, kind);
        QCoro::Task<std::optional<MemoNoteEntity>> reading = TBMemoNote(session).findMemoNote(asset.noteId);
        const auto stored = co_await reading;
        MemoNoteEntity note = kindFound(stored, asset.noteId);
        const KindJson delta = KindJson::parse(note.contentDelta.toStdString(), nullptr, false);
        KindJson kept = KindJson::array();
        const std::string reference = kindUtf8(QStringLiteral("memo-image://") + id);
        // Drops the operations whose image equals this reference and keeps the rest, including
        // other pictures and the newline that followed the erased one. If the stored delta is not
        // an array, the note is saved with an empty one.
        if (delta.is_array())
            for (const KindJson &op : delta)
                if (!(op.contains("insert") && op["insert"].is_object() && op["insert"].value("image", "") == reference))
                    kept.push_back(op);
        note.contentDelta = QString::fromStdString(kept.dump());
        QCoro::Task<qint64> saving = TBMemoNote(session).updateMemoNote(note);
        // The note must be stored before the tidying starts, since reconcileStoredNote is handed
        // the note's id and not the edited text.
        co_await saving;
        const MemoAssetReferenceLogic tidy(session);
        QCoro::Task<bool> tidying = tidy.reconcileStoredNote(note.id);
        const bool tidied = co_await tidying;
        if (!tidied) throw std::runtime_error("the picture was not tidied away");
        // No recordId, as nothing was created; the token is the id of the erased picture.
        co_return kindAnswer(QString(), id);
    } else if (kind == QLatin1String("codeWordPlan")) {
        // The plan in force changed where it stands: on the day its revision began the
        // plan store changes that row, so two devices meet in it.
        QCoro::Task<std::optional<CodeWordPlanEntity>> finding = CodeWordPlanRepository().findActive(session);
        const std::optional<CodeWordPlanEntity> inForce = co_await finding;
        const CodeWordPlanEntity active = kindFound(inForce, kind);
        // Checked before saving, because save is not told which plan to change: a stale id would
        // otherwise alter a different plan.
        if (active.id.value() != id) throw std::runtime_error("the plan in force is another one");
        const qint64 daily = text.toLongLong();
        QCoro::Task<CodeWordPlanEntity> saving = CodeWordPlanRepository().save(daily * 30, 1, 2, daily, session);
        const CodeWordPlanEntity plan = co_await saving;
        // A different id means that save began another row. By this point the write has been made,
        // so the error reports it without undoing it.
        if (plan.id.value() != id) throw std::runtime_error("the plan was not changed in place");
        co_return kindAnswer(QString(), QStringLiteral("\"dailyTarget\":%1").arg(daily));
    } else if (kind == QLatin1String("statistic")) {
        // A writing batch under the id asked for (see createKind); its count is the token.
        QCoro::Task<KindJson> creating = createKind(kind, command);
        co_await creating;
        co_return kindAnswer(QString(), QStringLiteral("\"inputWordCount\":%1").arg(text.toLongLong()));
    } else if (kind == QLatin1String("memoAsset")) {
        // Another picture in the note.
        QCoro::Task<KindJson> creating = createKind(kind, command);
        // The answer is passed on unchanged, so unlike the other changes this one returns a
        // recordId, that of the new picture. The command needs noteId here, not recordId.
        co_return co_await creating;
    } else {
        throw std::runtime_error("unknown kind: " + kindUtf8(kind));
    }
    co_return kindAnswer(QString(), text);
}

} // namespace

// The command is held by value and copied again into createKind, so both coroutines own what they
// read. A missing kind arrives as an empty string and ends in the "unknown kind" error.
QCoro::Task<KindJson> createRecord(KindJson command)
{
    QCoro::Task<KindJson> creating = createKind(kindText(command, "kind"), command);
    co_return co_await creating;
}

// Takes the same route as createRecord, but for most kinds the command must also name an existing
// recordId.
QCoro::Task<KindJson> changeRecord(KindJson command)
{
    QCoro::Task<KindJson> changing = changeKind(kindText(command, "kind"), command);
    co_return co_await changing;
}

// Returns one object keyed by table name, with an array of rows under each; an empty table still
// appears, as an empty array. The tables are read one after another with an await between them, so
// writes should have finished before the dump starts.
QCoro::Task<KindJson> dumpTables()
{
    const TBBase db(WriterSession::capture());
    QStringList tables = TBSync::syncedTables();
    // These two tables are added by hand to the list that TBSync supplies, so that their rows show
    // up in the dump too.
    tables << QStringLiteral("book_chapter_conflict") << QStringLiteral("book_chapter_history");
    KindJson out = KindJson::object();
    for (const QString &table : tables) {
        // A table name cannot be bound as an SQL parameter, so it is put into the text; the names
        // come from code, not from a command. Ordering by rowid keeps the rows in a repeatable
        // order, which SQL does not promise otherwise.
        QCoro::Task<core::SqlRows> reading = db.rawQuery(QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(table));
        const core::SqlRows rows = co_await reading;
        KindJson list = KindJson::array();
        for (const core::SqlRow &row : rows) list.push_back(row.toJson());
        out[kindUtf8(table)] = list;
    }
    co_return out;
}

} // namespace syncdevice
