/*
 * Turns the texts in which a cloud row differs from the local row into a memo note and stores that
 * note in the caller's transaction. `keep` asks `backupNote`, which looks the kind up in a table,
 * describes both rows as lists of label and text, compares them position by position and builds a
 * note from the differences. Rows are read through their entity classes, and a change in a field
 * that no description lists produces no note. The compared rows are not modified here; the only
 * state kept between calls is a count of stored notes.
 */
#include "data/sync/sync_cloud_version_keeper.h"

#include "core/clock.h"
#include "data/local/mapper/tb_memo_note.h"
#include "data/sync/memo_sync_conflict.h"
#include "entity/book/book_entity.h"
#include "entity/book/group_entity.h"
#include "entity/book/volume_entity.h"
#include "entity/character/book_character_entity.h"
#include "entity/character/book_character_group_entity.h"
#include "entity/character/book_character_relation_entity.h"
#include "entity/foreshadow/book_foreshadow_entity.h"
#include "entity/memo/memo_group_entity.h"
#include "utils/id_util.h"
#include "utils/log_util.h"

#include <QStringList>
#include <QTextBoundaryFinder>

namespace {

// Counts notes stored, not transactions committed, and only ever grows. The difference between two
// readings is the number stored in between.
int g_cloudVersionNotesKept = 0;

using Described = QList<QPair<QString, QString>>;

// Numbers and booleans become their JSON spelling (3 gives "3", true gives "true"); null, arrays
// and objects give an empty text.
QString keeperText(const core::Json &value)
{
    if (value.is_string()) return QString::fromStdString(value.get<std::string>());
    if (value.is_number() || value.is_boolean()) return QString::fromStdString(value.dump());
    return {};
}

// "名字、名字" of the list's objects' `key` texts, blanks left out.
QString keeperJoined(const QList<core::Json> &items, const char *key, const QString &separator)
{
    QStringList texts;
    for (const core::Json &item : items) {
        const auto it = item.find(key);
        if (it == item.end()) continue;
        const QString text = keeperText(*it).trimmed();
        if (!text.isEmpty()) texts << text;
    }
    return texts.join(separator);
}

// The attributes are joined into one text, so a change to a single attribute makes the whole 设定
// field differ and the note then lists all the cloud's attributes.
Described keeperDescribeCharacter(const core::Json &row)
{
    const BookCharacterEntity character = BookCharacterEntity::fromJson(row);
    QStringList attributes;
    for (const core::Json &attribute : character.attributes()) {
        const auto name = attribute.find("name");
        const auto value = attribute.find("value");
        const QString label = name == attribute.end() ? QString() : keeperText(*name).trimmed();
        const QString text = value == attribute.end() ? QString() : keeperText(*value);
        // An attribute is dropped only when both parts are empty. A value without a label stays,
        // as "：" followed by the value, so it still counts in the comparison.
        if (label.isEmpty() && text.isEmpty()) continue;
        attributes << label + QStringLiteral("：") + text;
    }
    return {{QStringLiteral("姓名"), character.name},
            {QStringLiteral("别名"), keeperJoined(character.aliases(), "name", QStringLiteral("、"))},
            {QStringLiteral("简介"), character.summary},
            {QStringLiteral("标签"), character.tags().join(QStringLiteral("、"))},
            {QStringLiteral("设定"), attributes.join(QStringLiteral("；"))}};
}

Described keeperDescribeForeshadow(const core::Json &row)
{
    const BookForeshadowEntity foreshadow = BookForeshadowEntity::fromJson(row);
    return {{QStringLiteral("标题"), foreshadow.title},
            {QStringLiteral("备注"), foreshadow.note},
            {QStringLiteral("状态"), foreshadow.statusLabel()},
            {QStringLiteral("埋下内容"), foreshadow.plantText},
            {QStringLiteral("回收内容"), foreshadow.payoffText}};
}

Described keeperDescribeRelation(const core::Json &row)
{
    const BookCharacterRelationEntity relation = BookCharacterRelationEntity::fromJson(row);
    return {{QStringLiteral("A 对 B 的称谓"), relation.aToBLabel},
            {QStringLiteral("B 对 A 的称谓"), relation.bToALabel},
            {QStringLiteral("说明"), relation.description}};
}

Described keeperDescribeBook(const core::Json &row)
{
    const BookEntity book = BookEntity::fromJson(row);
    return {{QStringLiteral("书名"), book.name.value()},
            {QStringLiteral("作者"), book.author},
            {QStringLiteral("简介"), book.tag},
            {QStringLiteral("快捷短语"), book.quickInput}};
}

// The kinds, their word in the note ("角色") and what they describe.
struct KeeperKind {
    const char *kind;
    const char *word;
    // Must return the same labels in the same order for every readable row, because `backupNote`
    // pairs the two rows by index. The first entry also serves as the name in the note's title.
    Described (*describe)(const core::Json &row);
};

const KeeperKind kKeeperKinds[] = {
    {"group", "书架分组",
     [](const core::Json &row) -> Described {
         return {{QStringLiteral("分组名"), GroupEntity::fromJson(row).name.value()}};
     }},
    {"book", "书籍", keeperDescribeBook},
    {"volume", "分卷",
     [](const core::Json &row) -> Described {
         return {{QStringLiteral("分卷名"), VolumeEntity::fromJson(row).title.value()}};
     }},
    {"characterGroup", "角色分组",
     [](const core::Json &row) -> Described {
         return {{QStringLiteral("分组名"), BookCharacterGroupEntity::fromJson(row).name}};
     }},
    {"character", "角色", keeperDescribeCharacter},
    {"characterRelation", "角色关系", keeperDescribeRelation},
    {"foreshadow", "伏笔", keeperDescribeForeshadow},
    {"memoGroup", "备忘录分组",
     [](const core::Json &row) -> Described {
         return {{QStringLiteral("分组名"), MemoGroupEntity::fromJson(row).name}};
     }},
};

const KeeperKind *keeperKind(const QString &kind)
{
    // `kind` is compared as Latin-1, so the table's kinds must stay plain ASCII; `word` is Chinese
    // and has to be read as UTF-8.
    for (const KeeperKind &known : kKeeperKinds)
        if (kind == QLatin1String(known.kind)) return &known;
    return nullptr;
}

// The first `clusters` grapheme clusters of `text`.
QString keeperLeftClusters(const QString &text, qsizetype clusters)
{
    // Reached when the title's suffix alone uses up the whole limit; the title is then just the
    // suffix.
    if (clusters <= 0) return {};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype taken = 0;
    qsizetype end = 0;
    while (taken < clusters) {
        const qsizetype next = finder.toNextBoundary();
        // The finder returns -1 past the end, so a text shorter than the limit is returned whole.
        // Cutting at boundaries keeps combined characters intact: "e" plus a combining accent plus
        // "x", cut to 1 cluster, gives the first two code units.
        if (next < 0) break;
        end = next;
        ++taken;
    }
    return text.left(end);
}

qsizetype keeperClusters(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype clusters = 0;
    while (finder.toNextBoundary() >= 0) ++clusters;
    return clusters;
}

// A missing or non-numeric time gives 0; a fractional one loses its fraction, so 12.9 becomes 12.
qint64 keeperUpdatedAt(const core::Json &row)
{
    const auto it = row.find("updatedAt");
    if (it == row.end() || !it->is_number()) return 0;
    return it->is_number_float() ? qint64(it->get<double>()) : it->get<qint64>();
}

} // namespace

bool SyncCloudVersionKeeper::keepsKind(const QString &kind)
{
    return keeperKind(kind) != nullptr;
}

QList<QPair<QString, QString>> SyncCloudVersionKeeper::describe(const QString &kind, const core::Json &row)
{
    const KeeperKind *known = keeperKind(kind);
    // An empty result has two effects in `backupNote`: an unreadable cloud row yields no note,
    // while an unreadable local row makes every cloud field count as different.
    if (!known || !row.is_object()) return {};
    try {
        return known->describe(row);
    } catch (const std::exception &) {
        // A row that cannot be read says nothing worth keeping.
        return {};
    }
}

std::optional<MemoNoteEntity> SyncCloudVersionKeeper::backupNote(const QString &kind, const core::Json &local,
                                                                 const core::Json &cloud, qint64 now)
{
    const KeeperKind *known = keeperKind(kind);
    if (!known) return std::nullopt;
    const Described mine = describe(kind, local);
    const Described theirs = describe(kind, cloud);
    QStringList lines;
    for (qsizetype i = 0; i < theirs.size(); ++i) {
        const QString &text = theirs[i].second;
        // Equal fields are skipped. A field that is blank in the cloud but filled locally does
        // differ and yields a line with the label alone, such as "简介：".
        if (i < mine.size() && mine[i].second == text) continue;
        lines << theirs[i].first + QStringLiteral("：") + text;
    }
    if (lines.isEmpty()) return std::nullopt;

    // Named after the cloud version (the local one's name when the cloud's is blank).
    QString name = theirs.isEmpty() ? QString() : theirs.front().second.trimmed();
    if (name.isEmpty() && !mine.isEmpty()) name = mine.front().second.trimmed();
    const QString word = QString::fromUtf8(known->word);
    // With a name the subject reads 角色「林晚」; when both rows' names are blank it is the kind's word
    // alone.
    const QString subject = name.isEmpty() ? word : word + QStringLiteral("「") + name + QStringLiteral("」");
    const QString suffix = MemoSyncConflict::titleSuffix(keeperUpdatedAt(cloud));
    // The suffix is never shortened, only the subject: a suffix of 18 clusters leaves 40 - 18 = 22
    // for it. The note's text still carries the subject in full.
    const qsizetype room = kTitleClusters - keeperClusters(suffix);

    const QString text = subject + QStringLiteral("在另一台设备上的修改已被本机的修改替换，云端版本中不同的内容如下：\n") +
                         lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
    // The same text is stored twice, as plain text and as a Delta with a single insert, so both
    // forms must be built from `text`. It ends in a newline, as a Delta document does.
    core::Json delta = core::Json::array();
    delta.push_back(core::Json{{"insert", text.toStdString()}});

    MemoNoteEntity note;
    note.id = IDUtil::getId();
    note.groupId = QString();
    note.title = keeperLeftClusters(subject, room) + suffix;
    note.plainText = text;
    note.contentDelta = QString::fromStdString(delta.dump());
    // The note's own times are the moment of keeping; the cloud row's time shows only in the
    // title's suffix.
    note.createdAt = now;
    note.updatedAt = now;
    note.dirty = 1;
    return note;
}

// The arguments are taken by value so that the coroutine owns them across its suspension, whatever
// the caller does with its own rows.
QCoro::Task<bool> SyncCloudVersionKeeper::keep(WriterTransaction transaction, QString kind, core::Json local,
                                               core::Json cloud)
{
    std::optional<MemoNoteEntity> note = backupNote(kind, local, cloud, core::Clock::instance().nowMs());
    // False covers both a kind outside the table and rows whose described fields agree; nothing is
    // written in either case.
    if (!note) co_return false;
    QCoro::Task<qint64> storing = TBMemoNote(transaction).createMemoNote(*note);
    co_await storing;
    // Reached only once storing has succeeded; an error from it passes to the caller and leaves
    // the count unchanged.
    ++g_cloudVersionNotesKept;
    const auto id = local.find("id");
    LogUtil::i(QStringLiteral("同步冲突的云端版本已保留为备忘录 kind=") + kind + QStringLiteral(", id=") +
               (id != local.end() ? keeperText(*id) : QString()) + QStringLiteral(", noteId=") + note->id);
    co_return true;
}

int SyncCloudVersionKeeper::notesKept()
{
    return g_cloudVersionNotesKept;
}
