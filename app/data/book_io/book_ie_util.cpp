#include "data/book_io/book_ie_util.h"

#include "core/singletons.h"
#include "data/book_io/book_archive_exporter.h"

#include "core/worker_task.h"

#include <utility>

namespace {

std::shared_ptr<BookArchiveExporter> &archiveExporterSlot()
{
    static std::shared_ptr<BookArchiveExporter> exporter;
    return exporter;
}

const bool kArchiveExporterReset = core::registerSingletonReset([] { archiveExporterSlot().reset(); });

} // namespace

std::shared_ptr<BookArchiveExporter> BookArchiveExporter::installed()
{
    return archiveExporterSlot();
}

void BookArchiveExporter::install(std::shared_ptr<BookArchiveExporter> exporter)
{
    archiveExporterSlot() = std::move(exporter);
}

QCoro::Task<QString> BookIEUtil::generateExportBookContent(BookEntity book, bool archive, WriterSession session,
                                                           BookExportScope scope)
{
    if (archive) {
        const std::shared_ptr<BookArchiveExporter> exporter = BookArchiveExporter::installed();
        if (!exporter) throw BookArchiveUnavailableError();
        QCoro::Task<QString> encoding = exporter->encode(std::move(book), session);
        co_return co_await encoding;
    }
    // The book was read for this call alone: the worker is its only user meanwhile.
    QString text;
    auto work = [&text, book = std::move(book), scope]() { text = CommonBookTextCodec::encode(book, scope); };
    QCoro::Task<void> encoding = core::runInWorker(std::move(work));
    co_await encoding;
    co_return text;
}
