#pragma once

// A video of an article, played in place. Nothing is fetched before the reader clicks;
// the click resolves the embed into playable addresses (asked afresh every time) and
// opens them in a player of the video layer. A result that arrives after the embed
// changed or the view went is dropped. The video can go full screen (the same player in
// a full-window dialog while the window is in full screen) and, when it cannot play
// here, be opened outside.

#include "pages/learning/article/learning_article_html_parser.h"
#include "pages/learning/article/learning_article_embed_builder.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class LearningVideoView;
class QStackedLayout;
class VideoPlayer;
struct LearningArticleVideoSource;

class LearningArticleVideoPlayer : public QWidget {
    Q_OBJECT
public:
    using Resolver = std::function<QCoro::Task<std::optional<LearningArticleVideoSource>>(LearningArticleEmbedData)>;

    LearningArticleVideoPlayer(const LearningArticleEmbedData &embed, bool compact, Resolver resolver,
                               QWidget *parent = nullptr);
    ~LearningArticleVideoPlayer() override;

    static constexpr const char *kKeyPrefix = "learning-article-video-";
    // The block's height (10 px above and below) and the player's box in a column.
    static double blockHeight(double width, bool compact);
    static QRectF playerRect(double width, bool compact);

    // Another embed: a different address starts over (idle); the same keeps everything.
    void setEmbed(const LearningArticleEmbedData &embed);

    enum class Shown { idle, loading, error, video, fullscreenBox };
    Shown shown() const;
    QString errorText() const { return m_errorText.value_or(QString()); }
    QString externalUrl() const { return m_externalUrl; }
    VideoPlayer *player() const { return m_player.get(); }
    LearningVideoView *videoView() const { return m_videoView; }
    QString fullscreenTag() const { return m_fullscreenTag; }
    bool isFullscreen() const { return m_fullscreen; }

    // What a click does on the idle view and "重新加载".
    void load();
    // "外部打开".
    void openExternally();
    // The controls' full-screen button.
    void openFullscreen();

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    friend struct LearningArticleVideoPlayerRuns;
    void disposePlayer();
    void refresh();

    LearningArticleEmbedData m_embed;
    bool m_compact;
    Resolver m_resolver;
    std::unique_ptr<VideoPlayer> m_player;
    bool m_started = false;
    bool m_loading = false;
    std::optional<QString> m_errorText;
    QString m_externalUrl;
    quint64 m_generation = 0;
    bool m_fullscreen = false;
    QString m_fullscreenTag;

    QWidget *m_box = nullptr;
    QStackedLayout *m_stack = nullptr;
    QWidget *m_idle = nullptr;
    QWidget *m_loadingView = nullptr;
    QWidget *m_errorView = nullptr;
    QWidget *m_emptyBox = nullptr;
    LearningVideoView *m_videoView = nullptr;
};

// The full-window dialog of a playing video. `show` completes once the dialog closed and
// the window was restored (full screen is left only when this dialog entered it).
class LearningArticleVideoFullscreen {
public:
    static QCoro::Task<> show(QPointer<VideoPlayer> player, QString title, QString fullscreenTag);
    static QCoro::Task<> dismiss(QString fullscreenTag);
};

// The in-app player the article views hand their bodies: it takes the embeds the shared
// resolver supports and plays what that resolver finds.
LearningArticleVideoBuilder buildLearningArticleVideoPlayer();
