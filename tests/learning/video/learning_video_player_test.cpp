// The article's video player over a fake player layer and a fake window: loading on the
// click only, playlists, stale results, retries, opening outside and full screen.

#include "learning/learning_fixture.h"

#include "fake_window_full_screen_control.h"

#include "core/async.h"
#include "pages/learning/video/learning_article_video_source_resolver.h"
#include "pages/learning/video/learning_article_video_player.h"
#include "pages/learning/video/learning_article_video_view.h"
#include "platform/external_url_opener.h"
#include "platform/video/video_player.h"
#include "widget/dialog_layer/app_hud.h"

#include <QGridLayout>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

namespace learningtest {
namespace {

// A player that opens when the test says so.
class ScriptedVideoPlayer final : public VideoPlayer {
public:
    // Records the call, then suspends until the test completes `opening`. The completer stored
    // there and the local one share their state, so completing the copy resumes this coroutine.
    // `playing` turns true after that, so a player whose opening is held back does not count as
    // playing.
    QCoro::Task<> open(QList<VideoMedia> list) override
    {
        playlist = list;
        ++opens;
        core::Completer<void> done;
        opening = done;
        co_await done;
        playing = true;
    }
    void play() override { playing = true; }
    void pause() override { playing = false; }
    bool isPlaying() const override { return playing; }
    void seek(qint64) override {}
    qint64 position() const override { return 12'000; }
    qint64 duration() const override { return 90'000; }
    bool isBuffering() const override { return false; }
    double volume() const override { return 1; }
    void setVolume(double) override {}
    QImage frame() const override { return picture; }
    int currentIndex() const override { return 0; }
    // The count goes up before the hook runs. The hook lets a test look at the rest of the world
    // at the moment of disposal, for example whether a dialog is still showing.
    void dispose() override
    {
        ++disposals;
        if (onDispose) onDispose();
    }
    std::function<void()> onDispose;

    QList<VideoMedia> playlist;
    // Empty until open() has been called, so tests wait for has_value() before they complete it.
    std::optional<core::Completer<void>> opening;
    QImage picture;
    bool playing = false;
    int opens = 0;
    int disposals = 0;
};

class LearningVideoPlayerTest : public LearningFixture {
protected:
    void SetUp() override
    {
        LearningFixture::SetUp();
        // Ownership goes to the caller of the factory; `players` keeps plain pointers in order of
        // creation, so first() and last() pick the oldest and the newest player. The title is
        // recorded separately because the player itself does not receive the config.
        VideoPlayerLayer::setFactoryForTesting([this](const VideoPlayerConfig &config) {
            auto player = std::make_unique<ScriptedVideoPlayer>();
            player->picture = QImage(160, 90, QImage::Format_RGB32);
            player->picture.fill(QColor(0x2D3047));
            players.append(player.get());
            titles.append(config.title);
            return player;
        });
        // Returning false plays the part of a system that refuses to open the address. The address
        // is recorded either way.
        ExternalUrlOpener::setOpener([this](const QUrl &url) {
            opened.append(url);
            return openerAnswer;
        });
    }

    // Both hooks are process-wide and capture this fixture, so they are taken out before the base
    // class tears down. Left in place, a later test would call into a destroyed object.
    void TearDown() override
    {
        VideoPlayerLayer::setFactoryForTesting({});
        ExternalUrlOpener::setOpener({});
        LearningFixture::TearDown();
    }

    // A resolver the test answers: each call waits for `answer`.
    LearningArticleVideoPlayer::Resolver scriptedResolver()
    {
        // The embed is taken by value because it has to live in the coroutine across the wait. The
        // completer is appended before the wait, so a test that sees `answers` grow knows that a
        // resolver call is pending and can complete it, with a source, with nullopt or with an
        // exception.
        return [this](LearningArticleEmbedData embed) -> QCoro::Task<std::optional<LearningArticleVideoSource>> {
            resolved.append(embed.url);
            core::Completer<std::optional<LearningArticleVideoSource>> answer;
            answers.append(answer);
            co_return co_await answer;
        };
    }

    // The stretch below the player keeps it at the top of the column at its fixed height instead
    // of letting the layout spread it. The height is the one computed for a column 800 wide, 470
    // when not compact.
    LearningArticleVideoPlayer *showPlayer(const LearningArticleEmbedData &embed, bool compact = false)
    {
        auto *holder = new QWidget;
        auto *column = new QVBoxLayout(holder);
        auto *player = new LearningArticleVideoPlayer(embed, compact, scriptedResolver(), holder);
        column->addWidget(player);
        column->addStretch(1);
        player->setFixedHeight(int(LearningArticleVideoPlayer::blockHeight(800, compact)));
        showPage(holder);
        return player;
    }

    static LearningArticleEmbedData embed(const QString &url, const QString &title = QStringLiteral("示范视频"))
    {
        return {LearningArticleEmbedKind::video, title, url};
    }

    // Builds numbered segments from zero: source(3, page) gives 0.flv, 1.flv and 2.flv, each with
    // the page as its Referer. The order lets a test check that playback starts with the first.
    static LearningArticleVideoSource source(int segments, const QString &external)
    {
        LearningArticleVideoSource s;
        for (int i = 0; i < segments; ++i)
            s.segments.append({QStringLiteral("https://cdn.video.test/%1.flv").arg(i), {{"Referer", external}}});
        s.externalUrl = external;
        return s;
    }

    // Gives the toast 50 ms to come up, then reads its message. No toast, or content of another
    // type, makes the cast yield null and the result an empty string, so a comparison fails
    // instead of crashing.
    QString currentToast()
    {
        advance(50);
        auto *toast = dynamic_cast<AppHudToast *>(DialogLayer::currentToast().content());
        return toast ? toast->message() : QString();
    }

    QList<ScriptedVideoPlayer *> players;
    QStringList titles;
    QStringList resolved;
    // One entry per resolver call, in call order: answers[1] belongs to the second call. Since a
    // retry must resolve again, the size also counts how often a source was asked for.
    QList<core::Completer<std::optional<LearningArticleVideoSource>>> answers;
    QList<QUrl> opened;
    bool openerAnswer = true;
};

using Shown = LearningArticleVideoPlayer::Shown;

TEST_F(LearningVideoPlayerTest, NothingIsFetchedBeforeTheClickAndAPlaylistStartsAtTheFirst)
{
    LearningArticleVideoPlayer *player = showPlayer(embed(QStringLiteral("https://player.video.test/player.html?bvid=BV1")));
    // Half a second of idle time would reveal a fetch started by merely showing the block.
    advance(500);
    EXPECT_EQ(player->shown(), Shown::idle);
    EXPECT_TRUE(resolved.isEmpty());
    EXPECT_EQ(player->objectName(), QStringLiteral("learning-article-video-https://player.video.test/player.html?bvid=BV1"));

    // QTest delivers the click to the widget it is given, not to the one under the point, so the
    // child covering the centre is looked up and the point mapped into its coordinates.
    QWidget *idle = player->childAt(player->rect().center());
    ASSERT_TRUE(idle);
    QTest::mouseClick(idle, Qt::LeftButton, {}, idle->mapFrom(player, player->rect().center()));
    // The state changes within the click itself; the resolver call may come in a later turn of the
    // event loop, hence the wait below.
    EXPECT_EQ(player->shown(), Shown::loading);
    ASSERT_TRUE(until([&] { return answers.size() == 1; }));
    answers.first().complete(source(3, QStringLiteral("https://www.video.test/video/BV1")));
    ASSERT_TRUE(until([&] { return players.size() == 1 && players.first()->opens == 1; }));
    EXPECT_EQ(titles.first(), QStringLiteral("示范视频"));
    ASSERT_EQ(players.first()->playlist.size(), 3);
    EXPECT_EQ(players.first()->playlist.first().url, QUrl(QStringLiteral("https://cdn.video.test/0.flv")));
    EXPECT_EQ(players.first()->playlist.first().headers.first().first, QStringLiteral("Referer"));
    // Having a source is not enough: the block stays in loading until the player's open() has
    // finished.
    EXPECT_EQ(player->shown(), Shown::loading);
    players.first()->opening->complete();
    ASSERT_TRUE(until([&] { return player->shown() == Shown::video; }));
    ASSERT_TRUE(player->videoView());
    EXPECT_EQ(player->videoView()->theme().toggleLabel, QStringLiteral("全屏播放"));
    // The player double reports 12'000 ms of 90'000 ms, which reads 00:12 / 01:30.
    EXPECT_EQ(player->videoView()->positionText(), QStringLiteral("00:12 / 01:30"));

    // The controls hide 2 s after the pointer stops, a click on the picture pauses.
    EXPECT_TRUE(player->videoView()->controlsVisible());
    // 100 ms past the delay the fade is still running, but the visible flag already says no.
    advance(2100);
    EXPECT_FALSE(player->videoView()->controlsVisible());
    // One click does both: it pauses the player and brings the controls back.
    QTest::mouseClick(player->videoView(), Qt::LeftButton, {}, player->videoView()->rect().center());
    EXPECT_FALSE(players.first()->playing);
    EXPECT_TRUE(player->videoView()->controlsVisible());
}

TEST_F(LearningVideoPlayerTest, ALateResultAfterTheEmbedChangedIsDropped)
{
    LearningArticleVideoPlayer *player = showPlayer(embed(QStringLiteral("https://cdn.video.test/a.mp4")));
    player->load();
    ASSERT_TRUE(until([&] { return answers.size() == 1; }));
    // Another address ends the load in progress and returns the block to idle while the first
    // answer is still pending.
    player->setEmbed(embed(QStringLiteral("https://cdn.video.test/b.mp4")));
    EXPECT_EQ(player->shown(), Shown::idle);
    // The answer for a.mp4 arrives after the switch to b.mp4. It must neither create a player nor
    // touch the state, or the old video would play under the new embed.
    answers.first().complete(source(1, QStringLiteral("https://cdn.video.test/a.mp4")));
    advance(100);
    EXPECT_TRUE(players.isEmpty());
    EXPECT_EQ(player->shown(), Shown::idle);
    // The outside address follows the new embed too, not the source that came too late.
    EXPECT_EQ(player->externalUrl(), QStringLiteral("https://cdn.video.test/b.mp4"));

    // The same address keeps everything.
    player->load();
    ASSERT_TRUE(until([&] { return answers.size() == 2; }));
    // The title differs but the address does not, so the running load goes on; a reset here would
    // throw away a load each time a title changes.
    player->setEmbed(embed(QStringLiteral("https://cdn.video.test/b.mp4"), QStringLiteral("新标题")));
    EXPECT_EQ(player->shown(), Shown::loading);
}

TEST_F(LearningVideoPlayerTest, FailuresOfferARetryThatResolvesAfreshAndTheSourcesPage)
{
    const QString address = QStringLiteral("https://player.video.test/player.html?bvid=BV1");
    LearningArticleVideoPlayer *player = showPlayer(embed(address));

    // No source: cannot play here; "外部打开" opens the embed's own address.
    player->load();
    ASSERT_TRUE(until([&] { return answers.size() == 1; }));
    // nullopt means that the source was looked up and cannot play here. It has its own message,
    // unlike the failures further down, which ask the reader to try again.
    answers.first().complete(std::nullopt);
    ASSERT_TRUE(until([&] { return player->shown() == Shown::error; }));
    EXPECT_EQ(player->errorText(), QStringLiteral("当前视频源暂不支持应用内播放"));
    // With no source there is no external address from the resolver, so the embed's address is the
    // fallback.
    player->openExternally();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first(), QUrl(address));

    // "重新加载" resolves again; the player fails while playing: the source's page opens.
    player->load();
    ASSERT_TRUE(until([&] { return answers.size() == 2; }));
    // The second answer exists because load() asked again rather than reusing the earlier nullopt.
    answers[1].complete(source(1, QStringLiteral("https://www.video.test/video/BV1")));
    ASSERT_TRUE(until([&] { return players.size() == 1 && players.first()->opening.has_value(); }));
    players.first()->opening->complete();
    ASSERT_TRUE(until([&] { return player->shown() == Shown::video; }));
    // The signal is handled directly, so the error state can be checked without waiting. The block
    // shows its own fixed text, not the decoder's message.
    emit players.first()->errorOccurred(QStringLiteral("decoder error"));
    EXPECT_EQ(player->shown(), Shown::error);
    EXPECT_EQ(player->errorText(), QStringLiteral("视频加载失败，请重试"));
    // A source was resolved this time, and its page address wins over the embed's address, even
    // though playback failed.
    player->openExternally();
    EXPECT_EQ(opened.last(), QUrl(QStringLiteral("https://www.video.test/video/BV1")));

    // A retry drops the old player.
    player->load();
    // Checked before any time passes: the old player is disposed of as the retry begins, not when
    // the new source arrives. Otherwise two players could be alive at once.
    EXPECT_EQ(players.first()->disposals, 1);
    ASSERT_TRUE(until([&] { return answers.size() == 3; }));
    // A resolver that throws ends in the same state and text as a playback failure, and the
    // exception's message is not shown.
    answers[2].fail(std::make_exception_ptr(std::runtime_error("Invalid video source response")));
    ASSERT_TRUE(until([&] { return player->shown() == Shown::error; }));
    EXPECT_EQ(player->errorText(), QStringLiteral("视频加载失败，请重试"));

    // Opening outside: refusals.
    openerAnswer = false;
    // The address is fine here and the opener is what refuses, so the toast says that opening
    // failed.
    player->openExternally();
    EXPECT_EQ(currentToast(), QStringLiteral("无法打开视频"));
}

TEST_F(LearningVideoPlayerTest, AnAddressThatIsNotTheWebIsNotOpenedOutside)
{
    LearningArticleVideoPlayer *player = showPlayer(embed(QStringLiteral("javascript:alert(1)")));
    // The address is rejected before the opener is called, which the empty list proves. The toast
    // differs from the one for a refusing opener, so the two cases can be told apart.
    player->openExternally();
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(currentToast(), QStringLiteral("视频地址不可用"));
}

TEST_F(LearningVideoPlayerTest, FullScreenEntersOnlyWhenNeededAndClosesOnce)
{
    // This local hides the fixture's member of the same name for the rest of the test.
    testenv::FakeWindowFullScreenControl window;
    LearningArticleVideoPlayer *player = showPlayer(embed(QStringLiteral("https://cdn.video.test/a.mp4")));
    // Runs one whole load up to a playing video. It waits for an answer that is not yet completed,
    // so an older, finished one cannot be taken for the new call. A failed ASSERT inside leaves
    // the lambda, not the test.
    const auto play = [&] {
        player->load();
        ASSERT_TRUE(until([&] { return !answers.isEmpty() && !answers.last().isCompleted(); }));
        answers.last().complete(source(1, QStringLiteral("https://cdn.video.test/a.mp4")));
        ASSERT_TRUE(until([&] { return !players.isEmpty() && players.last()->opening.has_value(); }));
        players.last()->opening->complete();
        ASSERT_TRUE(until([&] { return player->shown() == Shown::video; }));
    };
    play();

    // Entering: the dialog, then the window's full screen after a frame.
    player->openFullscreen();
    EXPECT_EQ(player->shown(), Shown::fullscreenBox);
    advance(50);
    // Read once and used for the later rounds as well, so it must stay the same for this player
    // across openings.
    const QString tag = player->fullscreenTag();
    EXPECT_TRUE(tag.startsWith(QStringLiteral("learning_article_video_fullscreen_")));
    EXPECT_TRUE(DialogLayer::isShowing(tag));
    EXPECT_TRUE(window.full);

    // The system leaves full screen: the dialog closes (once) and the video comes back.
    window.leaveBySystem();
    // The second notice comes while the dialog is already closing and must not start another
    // close.
    window.leaveBySystem();
    advance(400);
    EXPECT_FALSE(DialogLayer::isShowing(tag));
    ASSERT_TRUE(until([&] { return player->shown() == Shown::video; }));
    EXPECT_FALSE(window.full);
    // Full screen borrows the running player: going in and out neither disposes of it nor opens a
    // new one.
    EXPECT_EQ(players.last()->disposals, 0);

    // Already in full screen: it stays so after the dialog closes.
    window.full = true;
    // Remembers how often the window's state has been set. The count must be the same after
    // opening and after closing, since a window that was full screen beforehand is not this
    // dialog's to change.
    const int sets = window.sets;
    player->openFullscreen();
    advance(50);
    EXPECT_TRUE(DialogLayer::isShowing(tag));
    EXPECT_EQ(window.sets, sets);
    // Closes the dialog from the application's side this time, not through the window. The 400 ms
    // leave room for it to disappear and for the video to return to the block.
    core::spawnDetached(LearningArticleVideoFullscreen::dismiss(tag), QStringLiteral("test"));
    advance(400);
    ASSERT_TRUE(until([&] { return player->shown() == Shown::video; }));
    EXPECT_TRUE(window.full);
    EXPECT_EQ(window.sets, sets);

    // A window that cannot answer: the dialog still shows full-window.
    window.full = false;
    // The window control now fails; this must not keep the dialog from opening.
    window.failing = true;
    player->openFullscreen();
    advance(50);
    EXPECT_TRUE(DialogLayer::isShowing(tag));

    // Disposing during full screen closes the dialog first, then the player goes.
    ScriptedVideoPlayer *shown = players.last();
    // Starts as true so that the check below can pass only if the hook ran and found the dialog
    // gone.
    bool dialogOpenAtDispose = true;
    shown->onDispose = [&] { dialogOpenAtDispose = DialogLayer::isShowing(tag); };
    // A new address while in full screen forces the whole teardown. The dialog must close first,
    // because its view still draws from the player that is about to be disposed of.
    player->setEmbed(embed(QStringLiteral("https://cdn.video.test/other.mp4")));
    advance(400);
    ASSERT_TRUE(until([&] { return shown->disposals == 1; }));
    EXPECT_FALSE(dialogOpenAtDispose);
    EXPECT_FALSE(DialogLayer::isShowing(tag));
    window.failing = false;
}

TEST_F(LearningVideoPlayerTest, TheBlockIsSixteenByNineWithinItsColumn)
{
    // A compact block takes the column's width as it is. Otherwise the width is held between 320
    // and 960: a column of 250 gives 320 and one of 1400 gives 960.
    EXPECT_DOUBLE_EQ(LearningArticleVideoPlayer::playerRect(250, true).width(), 250);
    EXPECT_DOUBLE_EQ(LearningArticleVideoPlayer::playerRect(250, false).width(), 320);
    EXPECT_DOUBLE_EQ(LearningArticleVideoPlayer::playerRect(1400, false).width(), 960);
    // 800 * 9 / 16 = 450, and the block adds 20 around the picture, which makes 470.
    EXPECT_DOUBLE_EQ(LearningArticleVideoPlayer::playerRect(800, false).height(), 450);
    EXPECT_DOUBLE_EQ(LearningArticleVideoPlayer::blockHeight(800, false), 470);
    // The two flags are compact and full screen. Each layout has its own set of sizes, and full
    // screen uses the largest; the tuples compare three sizes in one check.
    const LearningVideoControlsTheme normal = buildLearningArticleVideoControlsTheme({}, false, false, {});
    const LearningVideoControlsTheme compact = buildLearningArticleVideoControlsTheme({}, true, false, {});
    const LearningVideoControlsTheme full = buildLearningArticleVideoControlsTheme({}, false, true, {}, QMargins(4, 4, 4, 4));
    EXPECT_EQ(std::tuple(normal.margin, normal.bottomRowHeight, normal.buttonSize), std::tuple(14.0, 50.0, 25.0));
    EXPECT_EQ(std::tuple(compact.margin, compact.bottomRowHeight, compact.buttonSize), std::tuple(10.0, 44.0, 22.0));
    EXPECT_EQ(std::tuple(full.margin, full.bottomRowHeight, full.buttonSize), std::tuple(16.0, 56.0, 28.0));
    // The same button leads both ways, so its label depends on the full-screen flag: the inline
    // theme offers to enter, this one to leave.
    EXPECT_EQ(full.toggleLabel, QStringLiteral("退出全屏"));
    EXPECT_EQ(full.padding, QMargins(4, 4, 4, 4));
}

TEST_F(LearningVideoPlayerTest, Shots)
{
    testenv::FakeWindowFullScreenControl window;
    // `this->` is needed because the fake control above hides the fixture's real window.
    this->window->resize(1000, 760);
    for (const bool dark : {false, true}) {
        // The theme is set before the page is built, since the palette below reads its colour
        // once.
        setDark(dark);
        auto *holder = new QWidget;
        holder->setAutoFillBackground(true);
        QPalette pal = holder->palette();
        pal.setColor(QPalette::Window, ThemeUtil::containerColor());
        holder->setPalette(pal);
        auto *grid = new QGridLayout(holder);
        QList<LearningArticleVideoPlayer *> shown;
        for (int i = 0; i < 4; ++i) {
            auto *p = new LearningArticleVideoPlayer(embed(QStringLiteral("https://cdn.video.test/%1.mp4").arg(i)), true,
                                                     scriptedResolver(), holder);
            p->setFixedSize(460, int(LearningArticleVideoPlayer::blockHeight(460, true)));
            // Fills two columns row by row: players 0 and 1 on top, 2 and 3 below.
            grid->addWidget(p, i / 2, i % 2);
            shown.append(p);
        }
        showPage(holder);
        // Starts the numbering afresh for this theme, so that indices 0 to 2 belong to the three
        // loads below.
        answers.clear();
        // idle, loading, error, playing
        shown.at(1)->load();
        shown.at(2)->load();
        shown.at(3)->load();
        ASSERT_TRUE(until([&] { return answers.size() == 3; }));
        // Player 0 is not loaded, so answer n belongs to player n + 1. Answer 0 is left pending to
        // keep player 1 loading, nullopt sends player 2 to the error state, and answer 2 gives
        // player 3 its source.
        answers[1].complete(std::nullopt);
        answers[2].complete(source(1, QStringLiteral("https://cdn.video.test/3.mp4")));
        ASSERT_TRUE(until([&] { return !players.isEmpty() && players.last()->opening.has_value(); }));
        QImage picture(320, 180, QImage::Format_RGB32);
        QPainter painter(&picture);
        painter.fillRect(0, 0, 160, 180, QColor(0xC8553D));
        painter.fillRect(160, 0, 160, 180, QColor(0x2D6A9F));
        // The painter has to let go of the image before it is copied into the player.
        painter.end();
        players.last()->picture = picture;
        players.last()->opening->complete();
        ASSERT_TRUE(until([&] { return shown.at(3)->shown() == Shown::video; }));
        EXPECT_EQ(shown.at(0)->shown(), Shown::idle);
        EXPECT_EQ(shown.at(1)->shown(), Shown::loading);
        EXPECT_EQ(shown.at(2)->shown(), Shown::error);
        // Restarts the controls, so the picture does not depend on how much of the 2 s hide delay
        // the waits above have used up.
        shown.at(3)->videoView()->showControls();
        shoot(dark ? QStringLiteral("learning_video_player_dark") : QStringLiteral("learning_video_player_light"));

        shown.at(3)->openFullscreen();
        advance(100);
        shoot(dark ? QStringLiteral("learning_video_fullscreen_dark") : QStringLiteral("learning_video_fullscreen_light"));
        // The dialog has to be gone before the next theme replaces the page beneath it.
        core::spawnDetached(LearningArticleVideoFullscreen::dismiss(shown.at(3)->fullscreenTag()), QStringLiteral("shots"));
        advance(400);
    }
}

} // namespace
} // namespace learningtest
