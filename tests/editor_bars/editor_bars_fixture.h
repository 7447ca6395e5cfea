/*
 * Prepares an editor page that bar tests can drive step by step, with the kiosk, the sound player
 * and the speech engine replaced by doubles. SetUp installs the first two and seeds the book; a
 * test then calls openEditor, and after that the finders reach the page's widgets and the shared
 * logic objects. Speech is replaced on request through useFakeSpeech, whose opens stay suspended
 * on a gate until the test completes it. Waiting mixes two clocks: pump lets real work such as
 * database answers arrive, while advance moves virtual time for animations and toasts.
 */
#pragma once

// The editor page with its bars and side bar on a seeded guest database: one book of
// three chapters, virtual time, a willing kiosk for the writing lock, and a speech
// engine double whose opens wait until the test lets them finish.

#include "../editor_page/editor_page_fixture.h"

#include "core/async.h"
#include "core/channels/desktop_kiosk_mode.h"
#include "pages/book/bars/editor_top_bar_logic.h"
#include "pages/book/bars/right_sidebar_logic.h"
#include "pages/book/bars/editor_title_bar_widget.h"
#include "pages/book/switching/editor_book_switch_widget.h"
#include "pages/book/bars/editor_top_bar_widget.h"
#include "pages/book/bars/right_sidebar_widget.h"
#include "platform/audio_util.h"
#include "utils/motion_preferences.h"
#include "utils/state_error.h"

#include <QDir>
#include <QTest>

namespace editorbars {

using namespace editorpage;

class BarsKiosk final : public core::DesktopKioskModePlatform {
public:
    // Both switches report success at once, so a writing lock can start and end without touching
    // the real desktop.
    QCoro::Task<QVariant> enableKioskMode() override { co_return QVariant(true); }
    QCoro::Task<QVariant> disableKioskMode() override { co_return QVariant(true); }
};

class FakeSpeechSession final : public ReadAloudSession {
public:
    explicit FakeSpeechSession(const RichTextEditingController *controller) : controller(controller) {}
    const RichTextEditingController *textController() const override { return controller; }
    bool isAuthorized() const override { return authorized; }
    void setCloseCallback(std::function<void()> callback) override { onClose = std::move(callback); }
    // Closing is just counted and does not call onClose; a test that wants the callback has to
    // invoke it. The count also tells the source that this session can no longer be reused.
    void closeSession() override { ++closes; }

    // Not owned: the controller belongs to the editor and has to outlive the use of this pointer.
    const RichTextEditingController *controller;
    bool authorized = true;
    int closes = 0;
    std::function<void()> onClose;
};

// Opens wait for `finishOpen` (or fail with `failOpen`); a shown session stays retained.
class FakeSpeechSource final : public SpeechSessionSource {
public:
    // A session is handed back just for the same controller and while it has not been closed;
    // otherwise the answer is null and the caller has to open a new one.
    std::shared_ptr<ReadAloudSession> retainedFor(const RichTextEditingController *controller) override
    {
        return retained && retained->controller == controller && retained->closes == 0 ? retained : nullptr;
    }
    QCoro::Task<std::shared_ptr<ReadAloudSession>> open(RichTextEditingController *controller,
                                                     std::function<bool()> isCurrent) override
    {
        ++opens;
        // Kept so that a test can ask later whether the request still counts; the double itself
        // does not consult it.
        lastIsCurrent = isCurrent;
        // A fresh gate for each open means finishOpen and failOpen act on the latest one, so call
        // them after the open has begun. The local copy keeps an earlier open tied to its own
        // gate.
        gate = core::Completer<bool>();
        core::Completer<bool> waiting = gate;
        const bool ok = co_await waiting;
        if (!ok) throw StateError(QStringLiteral("语音包下载失败，请检查网络"));
        auto session = std::make_shared<FakeSpeechSession>(controller);
        // Retained before it is returned, so retainedFor finds it as soon as the caller goes on.
        retained = session;
        sessions << session;
        co_return session;
    }
    void finishOpen() { gate.complete(true); }
    void failOpen() { gate.complete(false); }

    int opens = 0;
    core::Completer<bool> gate;
    std::function<bool()> lastIsCurrent;
    std::shared_ptr<FakeSpeechSession> retained;
    QList<std::shared_ptr<FakeSpeechSession>> sessions;
};

class EditorBarsTest : public EditorPageTest {
protected:
    void SetUp() override
    {
        // The base comes first because it provides the window and host that are resized next, and
        // the database that is seeded below.
        EditorPageTest::SetUp();
        window->resize(1280, 800);
        host->setGeometry(0, 0, 1280, 800);
        core::DesktopKioskModePlatform::setInstance(std::make_shared<BarsKiosk>());
        AudioUtil::setPlayer([](const QString &) {});
        seedBook(QStringLiteral("b1"), QStringLiteral("长夜行"), QStringLiteral("c1"));
        seedVolume(QStringLiteral("v1"), QStringLiteral("b1"), QStringLiteral("第一卷 风起"));
        const QStringList titles = {QStringLiteral("第一章 雨夜客栈"), QStringLiteral("第二章 青色玉佩"),
                                    QStringLiteral("第三章 故人来信")};
        for (int i = 0; i < titles.size(); ++i) {
            // Chapters c1 to c3 share one volume. The first gets a much longer text (120 against
            // 20), enough for tests that cut or select large parts.
            ChapterEntity c = chapterRecord(QStringLiteral("c%1").arg(i + 1), QStringLiteral("b1"), titles[i],
                                            longChapterText(i == 0 ? 120 : 20), -1, i);
            c.volumeId = QStringLiteral("v1");
            seedChapter(c);
        }
    }
    void TearDown() override
    {
        // Lifts an animation override that a test may have set, so it does not carry over to the
        // next.
        MotionPreferences::overrideDisableAnimations(std::nullopt);
        EditorPageTest::TearDown();
    }

    void openEditor()
    {
        openPage(QStringLiteral("b1"));
        // A failed ASSERT leaves just this helper, not the calling test, so callers still check
        // the widgets they look up.
        ASSERT_TRUE(pump([&] { return showsChapter(QStringLiteral("c1")); }));
        advance(100);
    }

    // The kit's widgets have no meta-object of their own: found by their type.
    template<typename T>
    T *pageWidget() const
    {
        // Goes through all descendants and takes the first match; null means that the page has no
        // such widget.
        for (QWidget *w : page->findChildren<QWidget *>())
            if (auto *typed = dynamic_cast<T *>(w)) return typed;
        return nullptr;
    }
    EditorTopBarWidget *topBar() const { return pageWidget<EditorTopBarWidget>(); }
    RightSidebarWidget *sidebarView() const { return pageWidget<RightSidebarWidget>(); }
    std::shared_ptr<RightSidebarLogic> sidebar() const { return Get::find<RightSidebarLogic>(); }
    std::shared_ptr<EditorTopBarLogic> lockLogic() const { return Get::find<EditorTopBarLogic>(); }

    std::shared_ptr<FakeSpeechSource> useFakeSpeech()
    {
        auto source = std::make_shared<FakeSpeechSource>();
        // Has to happen before speech is opened, or the request would go to the source set
        // earlier.
        sidebar()->setSpeechSource(source);
        return source;
    }
    void lockFor(int words)
    {
        lockLogic()->startLock({LockAppType::wordCount, words});
        advance(100);
    }

    // Lets virtual time run (a toast waits for the one before it) until `text` is shown.
    bool toastShows(const QString &text)
    {
        // At most 300 rounds of 50 ms, which is 15 s of virtual time, before giving up; the check
        // after the loop covers the last step.
        for (int i = 0; i < 300; ++i) {
            // The database threads answer in real time, the toasts move on virtual time.
            if (pump([&] { return toastText() == text; }, 50)) return true;
            advance(50);
        }
        return toastText() == text;
    }

    static QString shotPath(const QString &name)
    {
        const QString dir = QStringLiteral(SORV_SHOTS_DIR);
        QDir().mkpath(dir);
        // The appearance is part of the name, so the two rounds do not overwrite each other:
        // "page" becomes editor_bars_page_light.png or editor_bars_page_dark.png.
        const QString suffix = ThemeUtil::isDarkMode() ? QStringLiteral("dark") : QStringLiteral("light");
        return dir + QStringLiteral("/editor_bars_%1_%2.png").arg(name, suffix);
    }
};

} // namespace editorbars
