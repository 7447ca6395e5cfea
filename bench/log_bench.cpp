// Cost of logging on the UI thread: redaction of a typical line and of a message at
// the length limit, and a whole info line (redaction, JSON, console filter, buffering;
// the file writes happen on the writer's own thread).

#include "utils/local_log_writer.h"
#include "utils/log_sanitizer.h"
#include "utils/log_util.h"

#include <QString>

#include <benchmark/benchmark.h>

namespace {

// About 200 characters with something for most rules.
QString typicalLine()
{
    return QStringLiteral(
        "HTTP请求 method=POST, route=/app/book/save?bookId=1024&page=2, token=abcdEF12, "
        "user=alice.smith@example.com, phone=13812345678, file=/home/ann/书稿/第1章.docx, "
        "result=ok elapsed=35ms, retry=0 queue=idle");
}

// 32,768 code points of Chinese prose with a few things to redact in it.
QString longMessage()
{
    QString text;
    const QString prose = QStringLiteral("她推开窗，夜色里的城市安静得像一页还没写完的稿纸。");
    const QString noise = QStringLiteral(" token=abc123 13812345678 /tmp/x.txt ");
    while (text.size() < 32768) text += prose + (text.size() % 4000 < prose.size() ? noise : QString());
    return text.left(32768);
}

void BM_SanitizeTypicalLine(benchmark::State &state)
{
    const QString line = typicalLine();
    for (auto _ : state) benchmark::DoNotOptimize(LogSanitizer::sanitizeText(line));
    state.SetLabel(QStringLiteral("%1 chars").arg(line.size()).toStdString());
}
BENCHMARK(BM_SanitizeTypicalLine)->Unit(benchmark::kMicrosecond);

void BM_SanitizeLongMessage(benchmark::State &state)
{
    const QString message = longMessage();
    for (auto _ : state) benchmark::DoNotOptimize(LogSanitizer::sanitizeText(message));
}
BENCHMARK(BM_SanitizeLongMessage)->Unit(benchmark::kMicrosecond);

void discardConsole(QtMsgType, const QMessageLogContext &, const QString &) {}

// 10,000 info lines per run with file output on; the time per item is what one line
// costs the UI thread. The console itself is a discarding sink behind the redaction
// filter, so terminal speed does not count.
void BM_InfoLinesOnTheUiThread(benchmark::State &state)
{
    static const bool configured = [] {
        qInstallMessageHandler(discardConsole);
        LogUtil::installGlobalConsoleSanitizer();
        LogUtil::setMinimumLevel(LogUtil::Info);
        LogUtil::setFileOutputEnabled(true);
        return true;
    }();
    benchmark::DoNotOptimize(configured);
    const QString line = typicalLine();
    for (auto _ : state) {
        for (int i = 0; i < 10000; ++i) LogUtil::i(line);
    }
    // Outside the timed loop: let the writer catch up before the next run.
    LogUtil::flushBeforeExit(60000);
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_InfoLinesOnTheUiThread)->Unit(benchmark::kMillisecond);

} // namespace
