// The comment composer's hot paths:
//
//   one keystroke in a bound field holding a 1,000-character comment with 20 mentions
//   (the field's edit, the controller's diff and ranges, the mention highlight)  p99 <= 0.5 ms
//   the emoji catalogue and its token pattern built from nothing                      <= 5 ms
//
// Google Benchmark reports wall ("Time") and CPU time per iteration; the keystroke also
// reports its p99 in microseconds.

#include "entity/circle/circle_author_entity.h"
#include "pages/circle/composer/circle_comment_text_controller.h"
#include "pages/circle/emoji/circle_comment_emoji_catalog.h"
#include "pages/circle/composer/circle_comment_text_binding.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTextCursor>
#include <QTextEdit>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace {

void BM_CircleCommentKeystroke(benchmark::State &state)
{
    CircleCommentTextController controller;
    QTextEdit field;
    field.resize(520, 200);
    CircleCommentTextBinding::bind(&field, controller);
    for (int i = 0; i < 20; ++i) {
        controller.insertText(QStringLiteral("这一段写得真好，节奏也很稳定，期待下一章"));
        CircleAuthorEntity author;
        author.id = i + 1;
        author.nick = QStringLiteral("读者%1").arg(i + 1);
        controller.insertMention(author);
    }
    while (controller.text().size() < 1000) controller.insertText(QStringLiteral("字"));
    std::vector<qint64> samples;
    samples.reserve(100000);
    QElapsedTimer timer;
    bool insert = true;
    for (auto _ : state) {
        // Type in the middle, then take it back: every keystroke moves the later mentions.
        QTextCursor cursor = field.textCursor();
        cursor.setPosition(500);
        timer.start();
        if (insert) cursor.insertText(QStringLiteral("好"));
        else cursor.deleteChar();
        samples.push_back(timer.nsecsElapsed());
        insert = !insert;
    }
    std::sort(samples.begin(), samples.end());
    if (!samples.empty()) state.counters["p99_us"] = samples[samples.size() * 99 / 100] / 1000.0;
    state.counters["target_p99_us"] = 500;
    state.counters["mentions"] = double(controller.mentionRanges().size());
}
BENCHMARK(BM_CircleCommentKeystroke)->Unit(benchmark::kMicrosecond);

// What the catalogue builds on first use, built again each time.
void BM_CircleCommentCatalogueBuild(benchmark::State &state)
{
    for (auto _ : state) {
        QList<CircleCommentEmojiPack> packs = CircleCommentEmojiCatalog::packs();
        QHash<QString, qsizetype> byCode;
        QHash<QString, qsizetype> byToken;
        QStringList alternatives;
        qsizetype i = 0;
        for (const CircleCommentEmojiPack &pack : packs) {
            // The packs themselves are rebuilt from their label tables.
            const CircleCommentEmojiPack copy(pack.id(), pack.label(), [&] {
                QList<CircleCommentEmoji> emojis;
                for (const CircleCommentEmoji &e : pack.emojis())
                    emojis.append(CircleCommentEmoji(e.name(), e.label(), e.packId(), e.packLabel(), e.asset(), e.format(),
                                                     e.presentation()));
                return emojis;
            }());
            for (const CircleCommentEmoji &e : copy.emojis()) {
                byCode.insert(e.code(), i);
                byToken.insert(e.token(), i);
                alternatives << QRegularExpression::escape(e.token());
                ++i;
            }
        }
        QRegularExpression pattern(alternatives.join(QLatin1Char('|')));
        pattern.optimize();
        // The first match compiles the pattern.
        benchmark::DoNotOptimize(pattern.match(QStringLiteral("好[基础表情·微笑]")).hasMatch());
    }
    state.counters["target_ms"] = 5;
}
BENCHMARK(BM_CircleCommentCatalogueBuild)->Unit(benchmark::kMillisecond);

} // namespace
