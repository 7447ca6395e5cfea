// Word lists as text: parsing pasted input, reading .txt files in either encoding, and
// the cloud-list records as the service sends them.

#include "await.h"
#include "images/image_ui_fixture.h"

#include "data/sensitive/sensitive_word_file_import_util.h"
#include "entity/sensitive/editor_sensitive_word_entity.h"
#include "entity/sensitive/editor_sensitive_word_import_result_entity.h"
#include "utils/sensitive_word_input_util.h"

#include "core/json/json.h"

#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// One row of the parser table: `existing` holds the words already in the list, `words` the new
// ones expected in input order, and the two counts what parse should report as skipped.
struct ParseCase {
    const char *name;
    QString input;
    QStringList existing;
    QStringList words;
    int duplicates;
    int invalid;
};

} // namespace

TEST(SensitiveWordParse, SplitsCountsAndRejectsAsTheRulesSay)
{
    // One QChar repeated, so the two strings fall on either side of the 128-character limit by a
    // single character.
    const QString long128 = QString(128, QChar(0x7532));
    const QString long129 = QString(129, QChar(0x7532));
    // In "six lines" the first 甲 is new; the second 甲 and the already listed 乙 are the 2
    // duplicates; the blank line and the two comment lines are the 3 invalid ones. Input that is
    // blank throughout counts nothing as invalid, and a run of separators counts as one, yet a
    // separator at the start leaves an empty entry that is counted.
    const QList<ParseCase> cases{
        {"four separators", QStringLiteral("甲，乙、丙;丁"), {}, {"甲", "乙", "丙", "丁"}, 0, 0},
        {"six lines", QStringLiteral("甲\n\n# 注释\n// 注释\n甲\n乙"), {QStringLiteral("乙")}, {"甲"}, 2, 3},
        {"spaces and breaks only", QStringLiteral("  \n \r\n\t "), {}, {}, 0, 0},
        {"empty entry before a comma", QStringLiteral(",甲"), {}, {"甲"}, 0, 1},
        {"a run of separators is one", QStringLiteral("甲,,乙"), {}, {"甲", "乙"}, 0, 0},
        {"128 characters fit", long128, {}, {long128}, 0, 0},
        {"129 characters do not", long129, {}, {}, 0, 1},
        {"a lone CR ends a line", QStringLiteral("甲\r乙\r丙"), {}, {"甲", "乙", "丙"}, 0, 0},
        {"CR LF and full-width separators", QStringLiteral("甲；乙\r\n丙\t丁"), {}, {"甲", "乙", "丙", "丁"}, 0, 0},
        {"byte-order mark and ideographic space trimmed", QStringLiteral("\uFEFF甲\u3000"), {QStringLiteral(" ")}, {"甲"}, 0, 0},
        {"an emoji sequence is one character", QStringLiteral("👨‍👩‍👧"), {}, {QStringLiteral("👨‍👩‍👧")}, 0, 0},
    };
    // EXPECT with the row's name lets the remaining rows run after a mismatch and says which one
    // failed.
    for (const ParseCase &c : cases) {
        const SensitiveWordInputResult r = SensitiveWordInputUtil::parse(c.input, c.existing);
        EXPECT_EQ(r.words, c.words) << c.name;
        EXPECT_EQ(r.duplicates, c.duplicates) << c.name;
        EXPECT_EQ(r.invalid, c.invalid) << c.name;
    }
}

TEST(SensitiveWordRecords, MissingOrMistypedMembersKeepTheirDefaults)
{
    const auto list = EditorSensitiveWordListEntity::fromJson(core::Json::parse(R"({"enabled":true,"limit":"500"})"));
    EXPECT_TRUE(list.enabled);
    EXPECT_EQ(list.limit, 0) << "a limit sent as text reads 0";
    EXPECT_TRUE(list.items.isEmpty()) << "a reply without items is an empty list";

    // The counts are absent but the items are present: the former read 0 and the latter are still
    // taken.
    const auto result = EditorSensitiveWordImportResultEntity::fromJson(
        core::Json::parse(R"({"items":[{"id":3,"word":"甲","updatedAt":"t"}]})"));
    EXPECT_EQ(result.insertedCount, 0);
    EXPECT_EQ(result.duplicateCount, 0);
    EXPECT_EQ(result.overflowCount, 0);
    ASSERT_EQ(result.items.size(), 1);
    EXPECT_EQ(result.items[0].id, 3);
    EXPECT_EQ(result.items[0].word, QStringLiteral("甲"));

    // One bad member does not spoil its neighbours: the number 2 is kept, "3" as text reads 0, and
    // text in place of an array gives no items.
    const auto damaged = EditorSensitiveWordImportResultEntity::fromJson(
        core::Json::parse(R"({"insertedCount":2,"duplicateCount":"3","items":"oops"})"));
    EXPECT_EQ(damaged.insertedCount, 2);
    EXPECT_EQ(damaged.duplicateCount, 0);
    EXPECT_TRUE(damaged.items.isEmpty());

    // Only some members are set, so the round trip also covers those left at their defaults, and
    // the key count shows that these are written too.
    EditorSensitiveWordImportResultEntity full;
    full.totalLines = 4;
    full.limit = 9;
    full.items = {EditorSensitiveWordItemEntity{7, QStringLiteral("乙"), QStringLiteral("t")}};
    EXPECT_EQ(EditorSensitiveWordImportResultEntity::fromJson(full.toJson()), full);
    EXPECT_EQ(full.toJson().size(), 8u) << "every key is written";
}

class SensitiveWordFiles : public imagetest::ImageUiTest {
protected:
    // The file is closed when `file` goes out of scope, so the bytes are on disk before a test
    // picks the path. EXPECT is used because ASSERT cannot return from a function with a result.
    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    // The outcome of pickTextContent: the text, nothing, or the failure's message.
    struct Picked {
        std::optional<QString> text;
        // Stays empty on a cancel as well as on success, so a cancel is recognised by neither
        // member being set.
        QString failure;
    };
    // `answer` is what the fake file picker returns: a path, an empty path, or nothing for a
    // cancel.
    Picked pick(std::optional<QString> answer)
    {
        files->answer = std::move(answer);
        Picked out;
        // The lambda captures nothing and takes `out` as a parameter, because parameters are kept
        // in the coroutine frame while captures live in the temporary lambda object.
        runToEnd([](Picked *o) -> QCoro::Task<> {
            try {
                QCoro::Task<std::optional<QString>> picking = SensitiveWordFileImportUtil::pickTextContent();
                o->text = co_await std::move(picking);
            } catch (const SensitiveWordFileImportError &error) {
                o->failure = error.message();
            }
        }(&out));
        return out;
    }

    QTemporaryDir dir;
};

TEST_F(SensitiveWordFiles, EitherEncodingGivesTheSameWordsAndBadFilesSayWhy)
{
    const QString words = QStringLiteral("敏感词，违禁\n第二行");
    QStringEncoder gbk("GBK");
    const QByteArray gbkBytes = gbk.encode(words);
    // Stops here if the words cannot be encoded, since the GBK cases below would then prove
    // nothing.
    ASSERT_FALSE(gbk.hasError());
    const QByteArray utf8 = words.toUtf8();
    // The mark must not end up as part of the first word.
    const QByteArray bom = QByteArray("\xEF\xBB\xBF") + utf8;

    const QStringList expected{QStringLiteral("敏感词"), QStringLiteral("违禁"), QStringLiteral("第二行")};
    for (const auto &[name, bytes] : QList<std::pair<QString, QByteArray>>{
             {QStringLiteral("gbk.txt"), gbkBytes}, {QStringLiteral("utf8.txt"), utf8}, {QStringLiteral("bom.txt"), bom}}) {
        const Picked got = pick(write(name, bytes));
        ASSERT_TRUE(got.text) << name.toStdString() << " " << got.failure.toStdString();
        EXPECT_EQ(SensitiveWordInputUtil::parse(*got.text, {}).words, expected) << name.toStdString();
    }
    // `groups` records the filters the picker was offered: a single group that admits txt only.
    EXPECT_EQ(files->groups.last().size(), 1);
    EXPECT_EQ(files->groups.last().first().label, QStringLiteral("text"));
    EXPECT_EQ(files->groups.last().first().extensions, QStringList{QStringLiteral("txt")});

    // 0xFF is no GBK lead byte; the decoder gives a private-use character without an error.
    const Picked bad = pick(write(QStringLiteral("ff.txt"), gbkBytes + QByteArray("\xFF")));
    // Everything before the last byte is valid, yet no partial text comes back: one bad byte
    // refuses the whole file.
    EXPECT_FALSE(bad.text);
    EXPECT_EQ(bad.failure, QString::fromUtf8(SensitiveWordFileImportUtil::kUndecodableText));

    // Plain ASCII of 9 MiB, so only the size can be the reason for refusing it.
    const Picked large = pick(write(QStringLiteral("large.txt"), QByteArray(9 * 1024 * 1024, 'a')));
    EXPECT_FALSE(large.text);
    EXPECT_EQ(large.failure, QString::fromUtf8(SensitiveWordFileImportUtil::kTooLargeText));

    const Picked missing = pick(dir.filePath(QStringLiteral("gone.txt")));
    EXPECT_EQ(missing.failure, QString::fromUtf8(SensitiveWordFileImportUtil::kUnreadableText));

    const Picked cancelled = pick(std::nullopt);
    EXPECT_FALSE(cancelled.text);
    EXPECT_TRUE(cancelled.failure.isEmpty());
    // An empty path is treated like a cancel, not like the unreadable file above.
    const Picked emptyPath = pick(QString());
    EXPECT_FALSE(emptyPath.text);
    EXPECT_TRUE(emptyPath.failure.isEmpty());
}
