/*
 * Runs the loading steps of a courtyard's first frame side by side and returns only when what was
 * loaded still matches what is wanted. Each round takes a snapshot of the wished scene and the
 * look, waits for all the steps and two more frames, then compares the snapshot with the present
 * wish and starts over if they differ. The caller's element and its current() test are checked
 * again after the waits, because either may have ended meanwhile. File reading and picture
 * decoding happen on the worker pool.
 */
#include "pages/pet/courtyard/pet_scene_preparation.h"

#include "core/async.h"
#include "core/clock.h"
#include "core/worker_task.h"
#include "pages/pet/art/pet_assets.h"
#include "pages/pet/art/pet_nests.h"
#include "utils/motion_preferences.h"
#include "utils/state_error.h"
#include "utils/theme_util.h"

#include <QBuffer>
#include <QImageReader>

#include <cmath>
#include <memory>

namespace {

constexpr const char *kPetSceneGone = "请返回后重新进入小院。";
constexpr const char *kPetScenePicture = "场景图片暂未准备好，请重试。";

// Reads and decodes one picture of the pack on the worker pool (at `width` when given).
QCoro::Task<> petPreparePicture(QString path, int width)
{
    // The flag is shared with the worker and the other captures are copies, so the job refers to
    // nothing in the coroutine's frame. The decoded image is dropped; only whether it decoded
    // comes back.
    auto ok = std::make_shared<bool>(false);
    std::function<void()> work = [ok, path, width] {
        const std::optional<QByteArray> bytes = PetAssets::read(path);
        if (!bytes) return;
        QByteArray data = *bytes;
        QBuffer buffer(&data);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        const QSize full = reader.size();
        // Scales down only, keeping the proportions: 1772 x 1000 at width 886 becomes 886 x 500. A
        // width of 0, or a picture already narrow enough, is decoded at full size.
        if (width > 0 && full.isValid() && full.width() > width)
            reader.setScaledSize(QSize(width, int(std::lround(full.height() * double(width) / full.width()))));
        *ok = !reader.read().isNull();
    };
    QCoro::Task<void> decoding = core::runInWorker(work, "preparePetScene.picture");
    co_await std::move(decoding);
    if (!*ok) throw StateError(QString::fromUtf8(kPetScenePicture));
}

QCoro::Task<> petPrepareBreeze(QString path)
{
    auto ok = std::make_shared<bool>(false);
    std::function<void()> work = [ok, path] { *ok = PetAssets::read(path).has_value(); };
    QCoro::Task<void> reading = core::runInWorker(work, "preparePetScene.breeze");
    co_await std::move(reading);
    // A breeze that cannot be read is simply not drawn.
}

QCoro::Task<> petPrepareArt(QString animation, QString head, QString chest)
{
    QCoro::Task<PetComposition> loading = PetAssets::load(animation, head, chest);
    co_await std::move(loading);
}

QCoro::Task<> petTwoFrames()
{
    core::Completer<void> done;
    // The second frame is requested only from inside the first one's callback, so the wait spans
    // two frames in a row and not two callbacks of the same frame.
    core::Scheduler::instance().nextFrame([done] {
        core::Scheduler::instance().nextFrame([done]() mutable { done.complete(); });
    });
    const core::Completer<void> waiting = done;
    co_await waiting;
}

} // namespace

QString PetSceneVisual::identity() const
{
    // An empty part keeps its slash, so head "a" without a chest ("x/a//n") differs from chest "a"
    // without a head ("x//a/n").
    return animation + QLatin1Char('/') + head + QLatin1Char('/') + chest + QLatin1Char('/') + nest;
}

QString petPreparedNest(const QString &code)
{
    if (code.isEmpty()) return {};
    return PetNests::codes().contains(code) ? code : QString::fromLatin1(PetNests::kDefault);
}

QCoro::Task<> preparePetScene(QPointer<QWidget> element, std::function<PetSceneVisual()> visual,
                              std::function<bool()> current)
{
    const auto gone = [] { return StateError(QString::fromUtf8(kPetSceneGone)); };
    while (true) {
        if (!element || !current()) throw gone();
        // One snapshot serves the whole round: every step loads from it, and the test at the end
        // compares against it.
        const PetSceneVisual v = visual();
        const bool dark = ThemeUtil::isDarkMode();
        const bool reduced = MotionPreferences::disableAnimations() || MotionPreferences::accessibleNavigation();
        const QString nest = petPreparedNest(v.nest);

        // All at once; the first failure fails the preparation.
        std::vector<QCoro::Task<>> steps;
        steps.push_back(petPreparePicture(QStringLiteral("assets/pet/courtyard/") + (dark ? "night" : "day") + ".webp", 886));
        if (!nest.isEmpty()) {
            steps.push_back(petPreparePicture(PetNests::image(nest, false), 0));
            steps.push_back(petPreparePicture(PetNests::image(nest, true), 0));
        }
        steps.push_back(petPrepareArt(v.animation, v.head, v.chest));
        if (!reduced)
            steps.push_back(petPrepareBreeze(QStringLiteral("assets/pet/courtyard/") + (dark ? "night-breeze" : "breeze")
                                             + ".json"));
        std::exception_ptr failure;
        // QCoro tasks start when called, so the steps are already under way here. The loop goes on
        // after a failure so that none is left running when the error is thrown; the error kept is
        // the first in list order, not in time.
        for (QCoro::Task<> &step : steps) {
            try {
                co_await std::move(step);
            } catch (...) {
                if (!failure) failure = std::current_exception();
            }
        }
        if (failure) std::rethrow_exception(failure);

        if (!element || !current()) throw gone();
        QCoro::Task<> frames = petTwoFrames();
        co_await std::move(frames);
        if (!element || !current()) throw gone();
        // If an outfit or the look changed during the waits, this fails and the loop prepares the
        // new wish from the start.
        if (visual().identity() == v.identity() && ThemeUtil::isDarkMode() == dark) co_return;
    }
}
