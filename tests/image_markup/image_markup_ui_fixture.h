/*
 * Drives the markup editor as a user would and lets a test read what came of it. A picture is
 * written to disk, the dialog is shown as a detached coroutine, and its result lands in a shared
 * Answer once the dialog closes. The tests then find the live editor through the dialog layer by
 * tag, turn image points into view points and send mouse events there. Two clocks are at work:
 * animations move only as virtual time is advanced, while loading ends in real time, so waiting
 * has to step the one while polling the other.
 */
#pragma once

// The markup editor in a real window on the offscreen platform: opened through its
// dialog entry, driven with the mouse and keys, with virtual time for the dialog layer
// and real time for the worker pool.

#include "circle/circle_ui_fixture.h"
#include "image_markup_fixture.h"
#include "test_env.h"

#include "pages/circle/image_markup/circle_image_markup_editor_dialog.h"
#include "pages/circle/image_markup/image_markup_canvas_widget.h"
#include "pages/circle/image_markup/image_markup_controls.h"
#include "pages/circle/image_markup/image_markup_text_input_dialog.h"
#include "utils/file_util.h"
#include "utils/pc_screen_util.h"
#include "widget/dialog_layer/app_hud.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTest>

#include <cmath>

namespace markuptest {

class MarkupUiTest : public circletest::CircleUiFixture {
protected:
    // `done` tells a closed dialog from one still open. An empty `value` means nothing by itself
    // until `done` is true; then it means that the dialog gave no result.
    struct Answer {
        bool done = false;
        std::optional<QString> value;
    };

    // The base set-up comes first, since resizing needs its window and host.
    void SetUp() override
    {
        CircleUiFixture::SetUp();
        resizeWindow(QSize(1000, 700));
    }

    // Window, dialog host and PcScreenUtil must agree on the size, or layout and dialog placement
    // would work from different numbers. Posted events are delivered at once so that the next line
    // of a test sees the new layout.
    void resizeWindow(QSize size)
    {
        window->resize(size);
        host->resize(size);
        PcScreenUtil::instance().setWindowSize(size);
        QCoreApplication::sendPostedEvents();
    }

    // Both parameters are taken by value, so the coroutine owns the task and shares the Answer
    // even if the test drops its own pointer. `value` is stored before `done`, so whoever sees
    // `done` can read the value.
    static QCoro::Task<> track(QCoro::Task<std::optional<QString>> task, std::shared_ptr<Answer> answer)
    {
        answer->value = co_await std::move(task);
        answer->done = true;
    }

    // Without a name the file is called after its format, such as picture.png, so a second call
    // with the same format overwrites the first picture.
    QString pictureFile(const QImage &image, const char *format = "png", const QString &name = {})
    {
        const QString path = testenv::testRoot() + QStringLiteral("/pictures/")
                           + (name.isEmpty() ? QStringLiteral("picture.") + QString::fromLatin1(format) : name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(encoded(image, format));
        return path;
    }

    // Returns at once while the dialog is still up; the Answer is filled in later by track().
    std::shared_ptr<Answer> open(std::optional<QString> file, const QString &key = {})
    {
        auto answer = std::make_shared<Answer>();
        core::spawnDetached(track(CircleImageMarkupEditorDialog::show(file, key), answer), QStringLiteral("test"));
        return answer;
    }

    // Null when no editor is open, which is also how tests check that it has closed.
    CircleImageMarkupEditorView *editor() const
    {
        const DialogHandle h = DialogLayer::find(QString::fromLatin1(CircleImageMarkupEditorDialog::kTag));
        return h.isOpen() ? dynamic_cast<CircleImageMarkupEditorView *>(h.content()) : nullptr;
    }

    // Runs time on until `done` holds (workers finish in real time).
    bool until(const std::function<bool()> &done, int timeoutMs = 20000)
    {
        // Each poll first moves virtual time by 16 ms, about one frame, and then asks `done`. The
        // timeout is handed to the real-time wait.
        return testenv::waitUntil(
            [&] {
                advance(16);
                return done();
            },
            timeoutMs);
    }

    // Opens the editor on `image` and waits until it has loaded and faded in.
    CircleImageMarkupEditorView *openLoaded(const QImage &image)
    {
        // Keeps the Answer in the fixture's member, where a plain open() only returns it. The load
        // check does not stop the test, and the result can be null, so callers assert on it.
        answer = open(pictureFile(image));
        EXPECT_TRUE(until([&] { return editor() && !editor()->document()->state().loading; }));
        advance(300);
        return editor();
    }

    // This and state() go straight through editor(), so they may be called only while an editor is
    // open.
    ImageMarkupCanvasWidget *canvas() const { return editor()->canvas(); }
    const ImageMarkupState &state() const { return editor()->document()->state(); }

    // The view point of an image point.
    QPoint at(QPointF imagePoint) const
    {
        // Scales by the share of the picture: if a picture 1200 wide is shown 600 wide from x =
        // 100, image x 150 lands at 100 + 150 / 1200 × 600 = 175. The result is rounded to whole
        // pixels.
        const QRectF r = canvas()->imageRect();
        const QSizeF size = state().imageSize();
        return QPointF(r.left() + imagePoint.x() / size.width() * r.width(),
                       r.top() + imagePoint.y() / size.height() * r.height())
            .toPoint();
    }

    // A real mouse drag through view points; the drag is recognised 3 pixels from the
    // press, towards the second point.
    void drag(const QList<QPoint> &points)
    {
        // Needs at least two points, as the second gives the direction.
        QWidget *c = canvas();
        QTest::mousePress(c, Qt::LeftButton, {}, points.first());
        const QPointF towards = QPointF(points[1] - points[0]);
        const double length = std::hypot(towards.x(), towards.y());
        // A first short step gets the drag recognised close to the press: from (0, 0) towards (40,
        // 0) it goes to (3, 0). Two equal points have no direction, and the test on `length`
        // avoids dividing by zero.
        if (length > 0) QTest::mouseMove(c, (QPointF(points[0]) + towards / length * 3).toPoint());
        for (qsizetype i = 1; i < points.size(); ++i) QTest::mouseMove(c, points[i]);
        QTest::mouseRelease(c, Qt::LeftButton, {}, points.last());
        QCoreApplication::sendPostedEvents();
    }

    // QPoint(0, 0) counts as null, so asking for the very corner clicks the centre instead.
    void click(QWidget *w, QPoint pos = {})
    {
        QTest::mouseClick(w, Qt::LeftButton, {}, pos.isNull() ? w->rect().center() : pos);
        QCoreApplication::sendPostedEvents();
    }

    // Null while the label dialog is closed, so tests assert on it before typing.
    QLineEdit *textField() const
    {
        const DialogHandle h = DialogLayer::find(QString::fromLatin1(ImageMarkupTextInputDialog::kTag));
        return h.isOpen() && h.content() ? h.content()->findChild<QLineEdit *>(QStringLiteral("imageMarkupTextField"))
                                         : nullptr;
    }

    QString currentToast()
    {
        // One millisecond of virtual time lets a toast that was just asked for come up. With none
        // showing, the cast gives null and the text is empty.
        advance(1);
        auto *toast = dynamic_cast<AppHudToast *>(DialogLayer::currentToast().content());
        return toast ? toast->message() : QString();
    }

    // File names only, without the folder; the list is empty when the folder does not exist.
    QStringList resultFiles() const
    {
        const QString dir = FileUtil::directoryPath(DirectoryType::temporary) + QStringLiteral("/image_markup");
        return QDir(dir).entryList(QDir::Files);
    }

    std::shared_ptr<Answer> answer;
};

} // namespace markuptest
