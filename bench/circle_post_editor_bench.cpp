// The post editor's screen with nine images:
//
//   one frame of a tile dragged over the others (pointer move, drop target, the
//   editor's state re-applied, the image box repainted)                      <= 8 ms
//   the editor built, laid out and first painted                            <= 100 ms
//
// The images are 2400 × 1800 JPEG copies such as an upload leaves in the temporary
// folder; tiles decode them narrow. Google Benchmark reports wall ("Time") and CPU time
// per iteration; the counters name the target.

#include "bench_support.h"

#include "pages/circle/post_editor/circle_post_editor_logic.h"
#include "pages/circle/post_editor/circle_post_editor_dialog.h"
#include "pages/circle/post_editor/circle_post_editor_images.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

QList<CircleEditorImage> editorBenchImages(const QTemporaryDir &dir)
{
    QList<CircleEditorImage> images;
    for (int i = 0; i < 9; ++i) {
        QImage picture(2400, 1800, QImage::Format_RGB32);
        for (int y = 0; y < picture.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(picture.scanLine(y));
            for (int x = 0; x < picture.width(); ++x) line[x] = qRgb((x + i * 29) % 256, (y * 3) % 256, (x ^ y) % 256);
        }
        const QString path = dir.filePath(QStringLiteral("circle_%1.jpg").arg(i));
        picture.save(path, "jpg", 85);
        CircleEditorImage image;
        image.file = path;
        image.qiniuKey = QStringLiteral("circle_image/bench_%1.jpg").arg(i);
        image.width = picture.width();
        image.height = picture.height();
        images << image;
    }
    return images;
}

std::shared_ptr<CirclePostEditorLogic> editorBenchLogic(const QList<CircleEditorImage> &images)
{
    auto logic = CirclePostEditorLogic::create(std::nullopt, {});
    for (const CircleEditorImage &image : images) logic->_appendImage(image);
    return logic;
}

void editorBenchMouse(QWidget *w, QEvent::Type type, QPoint at, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, QPointF(at), w->mapToGlobal(QPointF(at)), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

void BM_CirclePostEditorDragFrame(benchmark::State &state)
{
    QTemporaryDir dir;
    const QList<CircleEditorImage> images = editorBenchImages(dir);
    auto logic = editorBenchLogic(images);
    CirclePostEditorContent content(logic);
    content.show();
    QCoreApplication::processEvents();
    CirclePostEditorImageStrip *strip = content.imageStrip();
    const QPoint start = strip->tileGeometry(8).center();
    editorBenchMouse(strip, QEvent::MouseButtonPress, start, Qt::LeftButton);
    editorBenchMouse(strip, QEvent::MouseMove, start + QPoint(8, 0), Qt::LeftButton);
    // What a frame repaints: the image box, where the tiles and the dragged copy are.
    const QRect box(strip->mapTo(&content, QPoint(0, 0)), strip->size());
    QImage canvas(content.size(), QImage::Format_ARGB32_Premultiplied);
    int target = 0;
    for (auto _ : state) {
        const QPoint over = strip->tileGeometry(target).center() + QPoint(target % 3, 0);
        target = (target + 1) % 8;
        editorBenchMouse(strip, QEvent::MouseMove, over, Qt::LeftButton);
        QPainter p(&canvas);
        content.render(&p, box.topLeft(), QRegion(box));
    }
    editorBenchMouse(strip, QEvent::MouseButtonRelease, start, Qt::NoButton);
    state.counters["tiles"] = double(strip->tiles().size());
    state.counters["target_ms"] = 8;
}
BENCHMARK(BM_CirclePostEditorDragFrame)->Unit(benchmark::kMillisecond);

void BM_CirclePostEditorFirstPaint(benchmark::State &state)
{
    QTemporaryDir dir;
    const QList<CircleEditorImage> images = editorBenchImages(dir);
    for (auto _ : state) {
        auto logic = editorBenchLogic(images);
        CirclePostEditorContent content(logic);
        content.ensurePolished();
        content.show();
        QImage canvas(content.size(), QImage::Format_ARGB32_Premultiplied);
        QPainter p(&canvas);
        content.render(&p);
    }
    state.counters["images"] = 9;
    state.counters["target_ms"] = 100;
}
BENCHMARK(BM_CirclePostEditorFirstPaint)->Unit(benchmark::kMillisecond);

} // namespace
