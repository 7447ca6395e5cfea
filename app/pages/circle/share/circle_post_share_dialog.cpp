/*
 * Turns a post into a poster image and shows it in a dialog that can copy a share text or save the
 * picture. `show()` generates the poster file behind a loading overlay and opens the dialog only
 * when a path came back. The content widget then works from that file and the shared post. Copying
 * the text also reports the share to the server, and a confirmed report raises the post's share
 * count and calls `onShared`.
 */
#include "pages/circle/share/circle_post_share_dialog.h"

#include "core/async.h"
#include "data/account/account.h"
#include "data/http/api.h"
#include "pages/circle/kit/circle_layout.h"
#include "pages/circle/kit/circle_dialog_kit.h"
#include "pages/circle/share/circle_post_share_poster.h"
#include "pages/circle/kit/circle_send.h"
#include "pages/circle/kit/circle_style.h"
#include "pages/circle/kit/circle_action_button.h"
#include "pages/circle/kit/circle_svg_icon.h"
#include "pages/main/utils/app_links.h"
#include "utils/log_util.h"
#include "utils/theme_util.h"
#include "widget/dialog_layer/dialog_layer.h"
#include "widget/hud_util.h"
#include "widget/plain_text_label.h"
#include "widget/poster/poster_kit.h"
#include "widget/separator_line.h"

#include <QClipboard>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

void shareToast(const QString &message)
{
    core::spawnDetached(HUDUtil::showToast(message), QStringLiteral("CirclePostShareDialog.toast"));
}


} // namespace

// Takes the post as a shared pointer by value, so it survives the waits even if the caller drops
// it. A null post returns before the overlay appears.
QCoro::Task<> CirclePostShareDialog::show(std::shared_ptr<CirclePostEntity> post, std::function<void()> onShared)
{
    if (!post) co_return;
    QCoro::Task<> loading = HUDUtil::showLoading(QStringLiteral("生成分享图片中"), HUDUtil::kDefaultLoadingMs, true);
    co_await std::move(loading);
    QString path;
    // Failures are stored as text and handled further down, because C++ does not allow `co_await`
    // inside a catch handler and the overlay must be dismissed first.
    QString failure;
    try {
        QCoro::Task<QString> generating = CirclePostSharePosterGenerator::generate(*post);
        path = co_await std::move(generating);
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    } catch (...) {
        failure = QStringLiteral("unknown");
    }
    // Reached after success and failure alike; returning from the handlers instead would leave the
    // loading overlay up.
    QCoro::Task<> dismissing = HUDUtil::dismiss();
    co_await std::move(dismissing);
    // An empty path counts as a failure even without an exception, and it also covers an exception
    // whose text is empty.
    if (!failure.isEmpty() || path.isEmpty()) {
        LogUtil::w(QStringLiteral("分享图片生成失败: ") + failure);
        shareToast(QStringLiteral("生成分享图片失败"));
        co_return;
    }
    // The builder captures the post, path and callback by value, since it must not rely on locals
    // of this coroutine. The tag is what the close button later uses to find the dialog.
    DialogLayer::show({
        .builder = [post, path, onShared](const DialogHandle &) -> QWidget * {
            return new CirclePostShareDialogContent(post, path, onShared);
        },
        .alignment = Qt::AlignCenter,
        .maskColor = QColor(0, 0, 0, 107), // black at 42 %
        .tag = QString::fromLatin1(kTag),
        .clickMaskDismiss = true,
    });
}

QString CirclePostShareDialog::shareText(const CirclePostEntity &post)
{
    return CirclePostSharePosterGenerator::shareText(post, AppLinks::downloadPageUrl());
}

// Stacks the top bar, the poster and the action bar with separator lines between them. The bars
// have fixed heights of 54 and 68, so the stretch of 1 gives the poster the remaining height.
CirclePostShareDialogContent::CirclePostShareDialogContent(std::shared_ptr<CirclePostEntity> post, QString posterPath,
                                                           std::function<void()> onShared, QWidget *parent)
    : QWidget(parent), m_post(std::move(post)), m_posterPath(std::move(posterPath)), m_onShared(std::move(onShared))
{
    setObjectName(QStringLiteral("circlePostShareDialog"));
    setFixedSize(CircleDialogKit::panelSize(CirclePostShareDialog::kWidth, 760, 0.86, 0.86));
    QVBoxLayout *column = circlePanelColumn(this, 8, QMargins(0, 0, 0, 0), 0);
    column->addWidget(_topBarWidget());
    column->addWidget(separatorLine(nullptr));

    auto *middle = new QVBoxLayout;
    middle->setContentsMargins(18, 18, 18, 18);
    QImage poster;
    // Reads `m_posterPath`, since the parameter `posterPath` was moved from in the initializer
    // list and no longer holds the path.
    poster.load(m_posterPath);
    auto *view = new PosterKit::PosterImageView(poster);
    view->setObjectName(QStringLiteral("circleSharePoster"));
    view->setAccessibleName(QStringLiteral("分享图片"));
    middle->addWidget(view, 1);
    column->addLayout(middle, 1);

    column->addWidget(separatorLine(nullptr));
    column->addWidget(_actionBarWidget());
}

QWidget *CirclePostShareDialogContent::_topBarWidget()
{
    auto *titleBar = new QWidget;
    titleBar->setFixedHeight(54);
    QHBoxLayout *bar = circleRow(titleBar, QMargins(18, 0, 12, 0), 8);
    auto *icon = CircleSvgIcon::squared(QStringLiteral("assets/svgs/circle_share.svg"), 20, CircleDialogKit::accentBlue());
    bar->addWidget(icon);
    bar->addWidget(PlainTextLabel::create(QStringLiteral("分享帖子"), ThemeUtil::uiFont(17, QFont::DemiBold),
                                          ThemeUtil::titleColor()),
                   1);
    auto *close = new CircleDialogIconButton(QStringLiteral("assets/svgs/close.svg"), QStringLiteral("关闭"));
    close->setObjectName(QStringLiteral("circleShareClose"));
    // Captures nothing and closes by tag, so the handler does not touch the widget that goes away
    // with the dialog.
    connect(close, &QAbstractButton::clicked, this, [] {
        core::spawnDetached(DialogLayer::dismiss(QString::fromLatin1(CirclePostShareDialog::kTag)),
                            QStringLiteral("CirclePostShareDialog"));
    });
    bar->addWidget(close);
    return titleBar;
}

QWidget *CirclePostShareDialogContent::_actionBarWidget()
{
    auto *actionBar = new QWidget;
    actionBar->setFixedHeight(68);
    QHBoxLayout *row = circleRow(actionBar, QMargins(18, 0, 18, 0), 10);
    QLabel *hint = CircleDialogKit::mutedLabel(QStringLiteral("可复制分享文案，也可以保存海报图片后发送给好友。"), 13);
    // With the `Ignored` policy below, the hint's text width makes no demand on the row: the hint
    // takes what is left and shrinks first, and the buttons keep their size.
    hint->setMinimumWidth(1);
    hint->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(hint, 1);
    auto *copy = new CircleActionButton(CircleActionButton::Kind::primary, QStringLiteral("复制分享文案"),
                                        QStringLiteral("assets/svgs/copy.svg"));
    copy->setObjectName(QStringLiteral("circleShareCopy"));
    copy->setFixedHeight(36);
    // Passing `this` as the context ends the connection together with the dialog content.
    connect(copy, &QAbstractButton::clicked, this,
            [this] { core::spawnDetached(_copyText(), QStringLiteral("CirclePostShareDialog.copy")); });
    row->addWidget(copy);
    auto *save = new CircleActionButton(CircleActionButton::Kind::primary, QStringLiteral("保存图片"),
                                        QStringLiteral("assets/svgs/image.svg"));
    save->setObjectName(QStringLiteral("circleShareSave"));
    save->setFixedHeight(36);
    connect(save, &QAbstractButton::clicked, this,
            [this] { core::spawnDetached(_saveImage(), QStringLiteral("CirclePostShareDialog.save")); });
    row->addWidget(save);
    return actionBar;
}

// The clipboard and the message come first and do not depend on the report: without a login, or
// when the server refuses, the text is still copied.
QCoro::Task<> CirclePostShareDialogContent::_copyText()
{
    QGuiApplication::clipboard()->setText(CirclePostShareDialog::shareText(*m_post));
    shareToast(QStringLiteral("已复制分享文案"));
    QCoro::Task<> recording = _recordShare();
    co_await std::move(recording);
}

// Reports the share only for a post with an id and a signed-in user. After the wait it uses only
// its locals and no member, because the widget may be gone by then.
QCoro::Task<> CirclePostShareDialogContent::_recordShare()
{
    if (!m_post->id || !Account::instance().isLogin()) co_return;
    // The record and the callback outlive the dialog: a reply after it closed still counts.
    const std::shared_ptr<CirclePostEntity> post = m_post;
    const std::function<void()> onShared = m_onShared;
    QCoro::Task<std::optional<ResponseEntity>> sending = circleSend(API::recordCirclePostShare(*post->id));
    const std::optional<ResponseEntity> reply = co_await std::move(sending);
    if (!reply) co_return; // another account by now
    if (reply->status != 200) {
        shareToast(circleReplyText(*reply));
        co_return;
    }
    // A success status alone is not enough; the reply must be the boolean true. A count of 4 then
    // becomes 5 and an unset one becomes 1, while false leaves the count unchanged and does not
    // call `onShared`.
    if (reply->data.is_boolean() && reply->data.get<bool>()) {
        post->shareCount = post->shareCount.value_or(0) + 1;
        if (onShared) onShared();
    }
}

// Copies the poster file already generated, so the saved picture is the one on display and nothing
// is drawn again. Saving does not go through `_recordShare()`, so only copying the text counts as
// a share.
QCoro::Task<> CirclePostShareDialogContent::_saveImage()
{
    const QString suggested = CirclePostSharePosterGenerator::fileName(*m_post) + QStringLiteral(".png");
    QCoro::Task<QString> saving = PosterKit::saveCopy(suggested, m_posterPath);
    co_await std::move(saving);
}
