/*
 * Turns the home record into a poster image and shows it in a dialog with buttons to copy the
 * share text and save the file. Drawing happens on a worker thread behind a loading overlay, and
 * the preview opens only once a file path has come back. From then on the path is what links the
 * steps: the preview loads its picture from it and saving hands the same path on, so nothing is
 * drawn twice.
 */
#include "pages/invite/invite_poster_dialog.h"

#include "core/async.h"
#include "core/clock.h"
#include "core/later_turn.h"
#include "pages/invite/invite_poster_generator.h"
#include "pages/invite/invite_rules.h"
#include "pages/points/points_parts.h"
#include "platform/file_dialog_service.h"
#include "utils/log_util.h"
#include "utils/pc_screen_util.h"
#include "utils/theme_util.h"
#include "widget/dialog_layer/dialog_layer.h"
#include "widget/hud_util.h"
#include "widget/poster/poster_kit.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>


#include <algorithm>

namespace {

// Detached because the button callbacks that use it are plain functions and cannot await the
// toast.
void posterToast(const QString &message)
{
    core::spawnDetached(HUDUtil::showToast(message), QStringLiteral("InvitePosterDialog.toast"));
}

} // namespace

QCoro::Task<> InvitePosterDialog::show(InviteHomeEntity home)
{
    QCoro::Task<> loading = HUDUtil::showLoading(QStringLiteral("生成图片中"), HUDUtil::kDefaultLoadingMs, true);
    co_await std::move(loading);
    const InvitePosterGenerator::Input input = InvitePosterGenerator::inputFor(home);
    // Read before the worker starts and captured by value together with the input, so the worker
    // shares no data with this coroutine.
    const qint64 now = core::Clock::instance().nowMs();
    QString path;
    QString failure;
    {
        // Drawn off the UI thread; the worker reports its failure as text.
        QFuture<QPair<QString, QString>> making = QtConcurrent::run([input, now]() -> QPair<QString, QString> {
            try {
                return {InvitePosterGenerator::generate(input, now), QString()};
            } catch (const std::exception &e) {
                return {QString(), QString::fromUtf8(e.what())};
            } catch (...) {
                // The text only has to be non-empty, since the check after the wait takes any text
                // here as a failure.
                return {QString(), QStringLiteral("unknown")};
            }
        });
        const QPair<QString, QString> made = co_await core::laterTurn(making);
        path = made.first;
        failure = made.second;
    }
    // Done before the outcome is looked at, so the overlay is gone for both the failure toast and
    // the preview.
    QCoro::Task<> dismissing = HUDUtil::dismiss();
    co_await std::move(dismissing);
    // The path is tested too, because an exception may carry an empty message and would then leave
    // both strings empty.
    if (!failure.isEmpty() || path.isEmpty()) {
        LogUtil::w(QStringLiteral("邀请图片生成失败: ") + failure);
        posterToast(QStringLiteral("生成邀请图片失败"));
        co_return;
    }
    // The builder holds its own copies of the record and path, so it does not depend on this
    // coroutine's frame, which ends right after.
    DialogLayer::show({.builder = [home, path](const DialogHandle &) -> QWidget * { return new InvitePosterPreview(home, path); },
                       .alignment = Qt::AlignCenter,
                       .maskColor = QColor(0, 0, 0, 107),
                       .tag = QString::fromLatin1(kTag),
                       .clickMaskDismiss = true});
}

QCoro::Task<QString> InvitePosterDialog::save(InviteHomeEntity home, QString posterPath)
{
    // The suggested name takes the time of saving, not the time the poster was drawn, so two saves
    // of one poster can be offered different names.
    const QString suggested = InvitePosterGenerator::fileName(home, core::Clock::instance().nowMs()) + QStringLiteral(".png");
    QCoro::Task<QString> saving = PosterKit::saveCopy(suggested, posterPath);
    co_return co_await std::move(saving);
}

InvitePosterPreview::InvitePosterPreview(InviteHomeEntity home, QString posterPath, QWidget *parent)
    : DialogCard(InvitePosterDialog::kWidth, parent), m_home(std::move(home)), m_path(std::move(posterPath))
{
    setObjectName(QStringLiteral("invitePosterDialog"));
    const QSize window = PcScreenUtil::instance().windowSize();
    // A window 1000 wide allows a card of up to 820, less if kWidth is smaller; a window size not
    // above zero falls back to kWidth and a height of 700.
    const int width = window.width() > 0 ? std::min(InvitePosterDialog::kWidth, int(window.width() * 0.82)) : InvitePosterDialog::kWidth;
    const int height = window.height() > 0 ? int(window.height() * 0.88) : 700;
    setMaxCardWidth(width);
    // The shadow margin is added on both sides, so the card inside it keeps the computed width and
    // height.
    setFixedSize(width + 2 * shadowMargin(), height + 2 * shadowMargin());
    auto *column = new QVBoxLayout(this);
    column->setSpacing(0);
    const QString tag = QString::fromLatin1(InvitePosterDialog::kTag);
    // Uses the tag the dialog was shown under; with another one the close button would not address
    // this dialog.
    const DialogCloser close = closeOnceThen(tag, QStringLiteral("InvitePosterDialog"));
    column->addWidget(pointsTopBar(QStringLiteral("邀请图片"), [close] { close(nullptr); }));
    auto *body = new QVBoxLayout;
    body->setContentsMargins(24, 0, 24, 0);
    QImage image;
    image.load(m_path);
    auto *poster = new PosterKit::PosterImageView(image);
    poster->setObjectName(QStringLiteral("invitePosterImage"));
    // The stretch of 1 here and on the body layout gives the picture all spare height, while the
    // top bar and footer keep theirs.
    body->addWidget(poster, 1);
    column->addLayout(body, 1);
    auto *footer = new QHBoxLayout;
    footer->setContentsMargins(24, 14, 24, 20);
    footer->setSpacing(10);
    footer->addWidget(pointsLabel(QStringLiteral("保存 PNG 后即可发送给好友。"), 12, QFont::Normal, ThemeUtil::subtitleColor()), 1);
    // The button callbacks capture copies and not the widget, so they never reach into a preview
    // that is already destroyed.
    const InviteHomeEntity home2 = m_home;
    auto *copyText = new PointsActionButton(QStringLiteral("复制文案"), QSize(96, 30), PointsActionButton::Look::framed, [home2] {
        const QString url = home2.inviteUrl.value_or(QString());
        // Without a link the click does nothing: the clipboard keeps its content and no toast
        // claims a copy.
        if (url.isEmpty()) return;
        QApplication::clipboard()->setText(InviteRules::shareText(url));
        posterToast(QStringLiteral("已复制分享文案"));
    });
    copyText->setObjectName(QStringLiteral("invitePosterCopy"));
    footer->addWidget(copyText);
    const QString path = m_path;
    auto *saveButton = new PointsActionButton(QStringLiteral("保存图片"), QSize(96, 30), PointsActionButton::Look::tappable,
                                              [home2, path] {
                                                  // Runs detached with its own copies of the
                                                  // arguments, so a save still in progress outlives
                                                  // the closing of the preview.
                                                  core::spawnDetached(InvitePosterDialog::save(home2, path),
                                                                      QStringLiteral("InvitePosterDialog.save"));
                                              });
    saveButton->setObjectName(QStringLiteral("invitePosterSave"));
    footer->addWidget(saveButton);
    column->addLayout(footer);
}
