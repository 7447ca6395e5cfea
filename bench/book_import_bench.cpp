// Importing a 10,000,000-character archive (3,000 chapters, 20 outlines, 200 characters
// with relations, 100 foreshadows and 50 mind maps of 200 bound nodes) into the guest
// database: parsing the archive text in the worker, the validator in the worker, and the
// whole import write (its preparation in the worker, then the rows as one database job).
// Reported: wall time, CPU time (the worker thread's for parse and validate; the
// process's, all threads, for the write) and the longest stall of this thread's event
// loop (a 1 ms timer). Targets: parse and validate together under 3 s, the write under
// 2 s, no stall of 16 ms or more.
// The same archive (its chapters drawn from 500 characters, so that the file stays under
// the import's 20 MiB) as a ".vrekbook" file picked in the bookshelf's "导入书籍": from the
// click (the open dialog answers at once) until the book is on the shelf, through the
// whole pipeline (the file read and decoded in a worker, told apart and parsed in
// workers, the write); wall time, the process's CPU time and the longest stall of this
// thread's event loop. Target: under 6 s.
// A hostile archive holds as many tiny chapters as the size limits let through (about
// 2,200,000 in 100 MiB of JSON, under 1 MiB compressed): it is refused for its count
// before it is parsed; its time and the process's peak memory growth are reported.

#include "book_io_bench_support.h"

#include "data/book_io/book_ie_util.h"
#include "data/book_io/book_import_writer.h"
#include "platform/file_dialog_service.h"
#include "utils/book_io/book_archive_codec.h"
#include "utils/book_io/book_archive_import_parser.h"
#include "utils/book_io/book_import_normalizer.h"
#include "utils/format_error.h"
#include "utils/hive_util.h"

#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <random>
#include <string>

namespace {

constexpr int kImportBenchChapters = 3000;
constexpr int kImportBenchOutlines = 20;
constexpr int kImportBenchCharacters = 200;
constexpr int kImportBenchMindMaps = 50;
constexpr int kImportBenchNodesPerMap = 200;

QCoro::Task<int> prepareImportStores()
{
    if (!HiveUtil::isOpen()) co_await HiveUtil::init();
    co_await TBBase(WriterSession::capture()).rawQuery(QStringLiteral("SELECT 1"));
    co_return 0;
}

// The characters the texts are drawn from.
constexpr int kImportBenchAlphabet = 3000;

QString importBenchText(std::mt19937 &random, qint64 length, int alphabet = kImportBenchAlphabet)
{
    QString text(length, Qt::Uninitialized);
    for (QChar &c : text) c = QChar(char16_t(0x4E00 + random() % alphabet));
    for (qint64 at = 300; at < length; at += 300) text[at] = u'\n';
    return text;
}

// A mind map whose nodes (a root and two levels) bind to chapters and outlines in turn.
QString importBenchMindMap(int map)
{
    QString children;
    for (int i = 1; i < kImportBenchNodesPerMap; ++i) {
        const QString target = i % 4 == 0 ? QStringLiteral(R"("type":"outline","targetRef":"o%1")").arg(i % kImportBenchOutlines)
                                          : QStringLiteral(R"("type":"chapter","targetRef":"c%1")").arg((map * 31 + i) % 1500);
        if (!children.isEmpty()) children += u',';
        children += QStringLiteral(R"({"id":"n%1","topic":"情节%1","binding":{%2}})").arg(i).arg(target);
    }
    return QStringLiteral(R"({"schemaVersion":1,"template":"logical","data":{"nodeData":{"id":"root","topic":"主线%1","children":[%2]}}})")
        .arg(map)
        .arg(children);
}

BookArchiveData largeImportArchive(qint64 characters, int alphabet = kImportBenchAlphabet)
{
    std::mt19937 random(11);
    BookArchiveData data;
    data.coverPreset = QStringLiteral("book_cover_02");
    data.name = QStringLiteral("长篇");
    data.author = QStringLiteral("某人");
    data.quickInput = QStringLiteral("他说;她说");
    for (int i = 0; i < kImportBenchOutlines; ++i) {
        BookArchiveChapterData outline;
        outline.title = QStringLiteral("大纲%1").arg(i + 1);
        outline.content = importBenchText(random, 500);
        outline.type = 1 + i % 6;
        outline.sort = i + 1;
        data.outlines << outline;
    }
    const qint64 perChapter = characters / kImportBenchChapters;
    BookArchiveVolumeData volume;
    volume.title = QStringLiteral("第一卷");
    volume.sort = 1;
    for (int i = 0; i < kImportBenchChapters; ++i) {
        BookArchiveChapterData chapter;
        chapter.title = QStringLiteral("第%1章").arg(i + 1);
        chapter.content = importBenchText(random, perChapter, alphabet);
        chapter.sort = i + 1;
        (i % 2 == 0 ? volume.chapters : data.chapters) << chapter;
    }
    data.volumes << volume;

    BookArchiveCharacterData &cast = data.characterData;
    for (int g = 0; g < 10; ++g) cast.groups << BookArchiveCharacterGroupData{QStringLiteral("g%1").arg(g), QStringLiteral("分组%1").arg(g), g + 1};
    for (int i = 0; i < kImportBenchCharacters; ++i) {
        BookArchiveCharacterItemData character;
        character.ref = QStringLiteral("c%1").arg(i);
        character.groupRef = QStringLiteral("g%1").arg(i % 10);
        character.name = QStringLiteral("角色%1").arg(i);
        character.aliases << core::Json{{"id", "a1"}, {"name", QStringLiteral("别名%1").arg(i).toStdString()}, {"enableMatch", true}};
        character.summary = importBenchText(random, 200);
        character.tags << QStringLiteral("主角") << QStringLiteral("剑客");
        character.attributes << core::Json{{"id", "t1"}, {"name", "年龄"}, {"value", "十八"}, {"inputType", "single"}, {"sort", 0}};
        character.outlineIndex = i % (kImportBenchOutlines + 1) - 1;
        character.highlightColor = QStringLiteral("#FF0000");
        character.sort = i + 1;
        cast.characters << character;
        if (i > 0)
            cast.relations << BookArchiveCharacterRelationData{QStringLiteral("c%1").arg(i - 1), character.ref, QStringLiteral("师兄"),
                                                                QStringLiteral("师妹"), QStringLiteral("同门"), QStringLiteral("#00FF00")};
    }
    for (int i = 0; i < 100; ++i) {
        BookArchiveForeshadowItemData f;
        f.title = QStringLiteral("伏笔%1").arg(i);
        f.note = QStringLiteral("揭晓");
        f.status = i % 3;
        if (f.status != 0) {
            f.plantChapterRef = QStringLiteral("c%1").arg(i);
            f.plantText = QStringLiteral("乙");
            f.plantOffsetHint = 1;
        }
        if (f.status == 2) {
            f.payoffChapterRef = QStringLiteral("v0c%1").arg(i);
            f.payoffText = QStringLiteral("戊");
            f.payoffOffsetHint = 0;
            f.completedAt = 777;
        }
        data.foreshadowData.items << f;
    }
    for (int m = 0; m < kImportBenchMindMaps; ++m)
        data.mindMapData.items << BookArchiveMindMapItemData{QStringLiteral("脑图%1").arg(m), importBenchMindMap(m), m + 1};
    return data;
}

void BM_ImportOfTenMillionCharacters(benchmark::State &state)
{
    bench::runTask(prepareImportStores());
    const QString text = QLatin1String(BookArchiveCodec::kMagicLine) + u'\n'
                         + BookArchiveCodec::encode(largeImportArchive(state.range(0)));
    state.counters["archive_mib"] = double(text.size()) / 1048576.0;
    for (auto _ : state) {
        std::optional<BookImportData> data;
        const auto parse = [&data, &text]() { data = BookArchiveImportParser::parse(text); };
        bookiobench::reportRun(state, "parse", bookiobench::runInWorkerMeasured(parse));
        if (!data || data->book.chapterList.size() != kImportBenchChapters / 2) {
            state.SkipWithError("the archive did not parse");
            break;
        }
        bool valid = false;
        const auto validate = [&data, &valid]() {
            try {
                BookImportNormalizer::prepareForWrite(*data);
                valid = true;
            } catch (const std::exception &) {
            }
        };
        bookiobench::reportRun(state, "validate", bookiobench::runInWorkerMeasured(validate));
        if (!valid) state.SkipWithError("the archive did not validate");

        bookiobench::WorkerRun write;
        const qint64 cpu = bookiobench::processCpuNs();
        QElapsedTimer wall;
        wall.start();
        const qint64 uiStart = bench::threadCpuNs();
        bench::UiStallProbe probe;
        const BookImportWriteResult result = bench::runTask(BookImportWriter::save(std::move(*data)));
        write.maxStallMs = probe.stop();
        write.uiCpuMs = double(bench::threadCpuNs() - uiStart) / 1e6;
        write.wallMs = double(wall.nsecsElapsed()) / 1e6;
        write.cpuMs = double(bookiobench::processCpuNs() - cpu) / 1e6;
        bookiobench::reportRun(state, "write", write);
        if (result.status != BookImportWriteStatus::success) state.SkipWithError("the import write failed");
    }
}

// The open dialog answered with one path at once.
class ImportBenchFileDialogs final : public FileDialogService {
public:
    QString path;
    QCoro::Task<std::optional<QString>> getSaveLocation(QString, QList<FileTypeGroup>, QString) override
    {
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<QString>> openFile(QList<FileTypeGroup>, QString) override
    {
        std::optional<QString> picked = path;
        co_return picked;
    }
};

void BM_ArchiveFromTheClickToTheShelf(benchmark::State &state)
{
    bench::runTask(prepareImportStores());
    QTemporaryDir folder;
    const QString path = folder.path() + QStringLiteral("/长篇.vrekbook");
    {
        // The chapters' texts are drawn from fewer characters than above: the archive of
        // 3,000 characters is 24.5 MiB, over the 20 MiB a picked file may have.
        const QString text = QLatin1String(BookArchiveCodec::kMagicLine) + u'\n'
                             + BookArchiveCodec::encode(largeImportArchive(state.range(0), 500));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(text.toLatin1()) < 0) {
            state.SkipWithError("cannot write the archive file");
            return;
        }
        state.counters["file_mib"] = double(file.size()) / 1048576.0;
    }
    // The import above left a book of the same name on the shelf: this one would come in
    // as "长篇(2)".
    bench::runTask(TBBase(WriterSession::capture()).rawUpdate(QStringLiteral("DELETE FROM book WHERE name='长篇'")));
    auto dialogs = std::make_shared<ImportBenchFileDialogs>();
    dialogs->path = path;
    FileDialogService::setInstance(dialogs);
    for (auto _ : state) {
        QStringList toasts;
        BookImportFeedback feedback;
        feedback.showToast = [&toasts](const QString &message) { toasts << message; };
        bookiobench::WorkerRun click;
        const qint64 cpu = bookiobench::processCpuNs();
        QElapsedTimer wall;
        wall.start();
        const qint64 uiStart = bench::threadCpuNs();
        bench::UiStallProbe probe;
        bench::runTask(BookIEUtil::showSelectImportBookFileDialog(feedback));
        const core::SqlRows shelf = bench::runTask(
            TBBase(WriterSession::capture()).rawQuery(QStringLiteral("SELECT id FROM book WHERE name='长篇' AND deletedAt=0")));
        click.maxStallMs = probe.stop();
        click.uiCpuMs = double(bench::threadCpuNs() - uiStart) / 1e6;
        click.wallMs = double(wall.nsecsElapsed()) / 1e6;
        click.cpuMs = double(bookiobench::processCpuNs() - cpu) / 1e6;
        bookiobench::reportRun(state, "click_to_shelf", click);
        if (toasts != QStringList{QStringLiteral("导入《长篇》成功")} || shelf.empty()) {
            static std::string why;
            why = ("the book was not imported: " + toasts.join(u'|')).toStdString();
            state.SkipWithError(why.c_str());
        }
    }
    FileDialogService::setInstance(nullptr);
}

void BM_ArchiveOfTheMostChaptersTheLimitsAllow(benchmark::State &state)
{
    BookArchiveData shell;
    shell.name = QStringLiteral("多");
    std::string json = shell.toJson().dump();
    const std::string emptyList = "\"chapters\":[]";
    const std::string item = R"({"title":"a","content":"","type":0,"sort":0})";
    std::string chapters = "\"chapters\":[";
    const qint64 count = state.range(0);
    chapters.reserve(size_t(count) * (item.size() + 1) + 2);
    for (qint64 i = 0; i < count; ++i) {
        if (i > 0) chapters += ',';
        chapters += item;
    }
    chapters += ']';
    json.replace(json.find(emptyList), emptyList.size(), chapters);
    state.counters["payload_mib"] = double(json.size()) / 1048576.0;
    const QString text = QLatin1String(BookArchiveCodec::kMagicLine) + u'\n' + BookArchiveCodec::_encodePayload(json);
    json = std::string();
    chapters = std::string();
    state.counters["archive_mib"] = double(text.size()) / 1048576.0;
    for (auto _ : state) {
        const qint64 base = bookiobench::restartPeakMemory();
        QString error;
        qsizetype parsed = 0;
        const bookiobench::WorkerRun run = bookiobench::runInWorkerMeasured([&text, &error, &parsed]() {
            try {
                std::optional<BookImportData> data = BookArchiveImportParser::parse(text);
                if (data) parsed = data->book.chapterList.size();
            } catch (const FormatError &e) {
                error = e.message();
            }
        });
        bookiobench::reportRun(state, "parse", run);
        state.counters["peak_growth_mib"] = bookiobench::peakGrowthMiB(base);
        state.counters["chapters_read"] = double(parsed);
        if (!error.startsWith(QStringLiteral("书籍归档条目过多"))) state.SkipWithError("the archive was not refused");
    }
}

} // namespace

BENCHMARK(BM_ImportOfTenMillionCharacters)->Arg(10'000'000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArchiveFromTheClickToTheShelf)->Arg(10'000'000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArchiveOfTheMostChaptersTheLimitsAllow)->Arg(2'200'000)->Iterations(1)->Unit(benchmark::kMillisecond);
