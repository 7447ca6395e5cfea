// The catalogue's character tab at a large cast: 2,000 characters in 40 groups.
// Targets: loading them into the tab and laying the sections out < 100 ms; one search
// keystroke re-filtering and laying out the flat list < 16 ms; painting the rows in sight
// again (as under each frame of a dialog's fade) < 2 ms.

#include "pages/book/characters/list/book_character_list_widget.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QListView>

#include <benchmark/benchmark.h>

namespace {

struct CharacterListBenchCast {
    QList<BookCharacterEntity> characters;
    QList<BookCharacterGroupEntity> groups;
};

const CharacterListBenchCast &characterListBenchCast()
{
    static const CharacterListBenchCast cast = [] {
        CharacterListBenchCast c;
        static const QString surnames = QStringLiteral("林苏陈李王张赵周吴郑孙钱冯沈韩杨朱秦许何");
        static const QString given = QStringLiteral("远晴风云山月雪明清宁安星辰夜青竹白墨秋霜");
        for (int g = 0; g < 40; ++g) {
            BookCharacterGroupEntity group;
            group.id = QStringLiteral("g%1").arg(g);
            group.bookId = QStringLiteral("b1");
            group.name = QStringLiteral("第%1组").arg(g + 1);
            group.sort = g + 1;
            c.groups.append(group);
        }
        for (int i = 0; i < 2000; ++i) {
            BookCharacterEntity ch;
            ch.id = QStringLiteral("c%1").arg(i);
            ch.bookId = QStringLiteral("b1");
            ch.groupId = QStringLiteral("g%1").arg(i % 40);
            ch.name = QString(surnames[i % surnames.size()]) + given[(i / 20) % given.size()] + QString::number(i);
            ch.summary = QStringLiteral("第%1位登场的人物，性情%2").arg(i).arg(given[i % given.size()]);
            ch.setTags({QStringLiteral("标签%1").arg(i % 7), QStringLiteral("阵营%1").arg(i % 3)});
            ch.aliasesJson = QStringLiteral(R"([{"id":"a%1","name":"别名%1","enableMatch":true}])").arg(i);
            ch.highlightColor = QStringLiteral("#5B8FF9");
            ch.sort = i + 1;
            ch.mentionCount = i;
            ch.chapterCount = i % 50;
            ch.characterScanStatus = 0;
            c.characters.append(ch);
        }
        return c;
    }();
    return cast;
}

BookCharacterListLogic::Reader characterListBenchReader()
{
    BookCharacterListLogic::Reader reader;
    reader.characters = [](QString) -> QCoro::Task<QList<BookCharacterEntity>> { co_return characterListBenchCast().characters; };
    reader.groups = [](QString) -> QCoro::Task<QList<BookCharacterGroupEntity>> { co_return characterListBenchCast().groups; };
    reader.outlines = [](QString) -> QCoro::Task<QList<ChapterEntity>> { co_return {}; };
    return reader;
}

void BM_CharacterListLoadAndLayOut(benchmark::State &state)
{
    characterListBenchCast();
    for (auto _ : state) {
        BookCharacterListWidget panel(nullptr, QStringLiteral("b1"), false, nullptr, characterListBenchReader());
        panel.resize(300, 800);
        panel.show();
        panel.listView()->doItemsLayout();
        benchmark::DoNotOptimize(panel.model()->rowCount());
        if (panel.model()->rowCount() != 2040) state.SkipWithError("unexpected rows");
    }
}
BENCHMARK(BM_CharacterListLoadAndLayOut)->Unit(benchmark::kMillisecond);

void BM_CharacterListSearchKeystroke(benchmark::State &state)
{
    BookCharacterListWidget panel(nullptr, QStringLiteral("b1"), false, nullptr, characterListBenchReader());
    panel.resize(300, 800);
    panel.show();
    panel.listView()->doItemsLayout();
    int i = 0;
    for (auto _ : state) {
        // Typing one more character of a query that many rows match, then taking it back.
        panel.searchField()->setText((i++ % 2) ? QStringLiteral("林") : QStringLiteral("林远"));
        panel.listView()->doItemsLayout();
        benchmark::DoNotOptimize(panel.model()->rowCount());
    }
}
BENCHMARK(BM_CharacterListSearchKeystroke)->Unit(benchmark::kMillisecond);

// The rows in sight painted: at a new width each time (every row's layout and shortened
// texts worked out), or again at the same width.
void BM_CharacterListPaint(benchmark::State &state)
{
    BookCharacterListWidget panel(nullptr, QStringLiteral("b1"), false, nullptr, characterListBenchReader());
    panel.resize(300, 800);
    panel.show();
    panel.listView()->doItemsLayout();
    QWidget *rows = panel.listView()->viewport();
    QImage image(rows->size() + QSize(2, 0), QImage::Format_ARGB32_Premultiplied);
    const bool again = state.range(0) != 0;
    int i = 0;
    for (auto _ : state) {
        if (!again) {
            panel.resize(300 + (++i % 2), 800);
            QCoreApplication::sendPostedEvents();
        }
        rows->render(&image);
        benchmark::DoNotOptimize(image.bits());
    }
}
BENCHMARK(BM_CharacterListPaint)->Arg(0)->Arg(1)->ArgName("again")->Unit(benchmark::kMillisecond);

} // namespace
