/*
 * Puts real widgets on screen for composer tests: a window holding a dialog layer, with fake
 * pictures and topics behind it. SetUp wraps the default toast builder, so a toast's text joins
 * `toasts` when its widget is built, and shownToasts() returns that list after moving virtual time
 * on. The paths registered by servePicture() are the ones servedAuthor() writes into an author.
 * TearDown closes the dialogs while the window still exists, then lets the window go before the
 * base fixture.
 */
#pragma once

// The composer's screens on top of the composer fixture: a window with the dialog layer,
// toasts noted as they are built, the friends of the mention panel, pictures served by
// the fake service (avatars, frames, badges), and shots in both appearances.

#include "composer_fixture.h"

#include "fake_service/fake_circle_topics.h"

#include "utils/theme_util.h"
#include "widget/dialog_layer/dialog_layer.h"
#include "widget/hud_util.h"

#include <QApplication>
#include <QBuffer>
#include <QPainter>

namespace composertest {

class ComposerViewFixture : public ComposerFixture {
protected:
    void SetUp() override
    {
        ComposerFixture::SetUp();
        // Needs the service and accounts that the base SetUp has just made, so the base call has
        // to stay first.
        topics = std::make_unique<fake::CircleTopicWorld>(*service, *accounts);
        window = std::make_unique<QWidget>();
        window->resize(1150, 800);
        layer = new DialogLayerHost(window.get());
        layer->resize(window->size());
        page = new QWidget;
        layer->setPage(page);
        window->show();
        QApplication::setActiveWindow(window.get());
        HUDUtil::init();
        DialogLayerDefaults defaults = DialogLayer::defaults();
        // Copied before the member is replaced: the new builder still calls this one to make the
        // actual widget.
        const auto toastBuilder = defaults.toastBuilder;
        defaults.toastBuilder = [this, toastBuilder](const QString &message) {
            toasts << message;
            return toastBuilder(message);
        };
        DialogLayer::setDefaults(std::move(defaults));
        servePicture(QStringLiteral("/pic/avatar.png"), QColor(0x7a, 0xa6, 0xd8), false);
        servePicture(QStringLiteral("/pic/frame.png"), QColor(0xf2, 0xb1, 0x34), true);
        servePicture(QStringLiteral("/pic/badge.png"), QColor(0xe0, 0x55, 0x6b), false);
        servePicture(QStringLiteral("/pic/vip.png"), QColor(0xf5, 0xa6, 0x23), false);
    }
    void TearDown() override
    {
        testenv::await(DialogLayer::dismissAll(false));
        advance(0);
        window.reset();
        ComposerFixture::TearDown();
        topics.reset();
    }

    QString pictureUrl(const QString &path) const { return service->baseUrl() + path; }

    // A community author whose pictures the fake service serves.
    fake::CircleWorld::Json servedAuthor(qint64 id, const QString &nick, bool frame, bool badge, int vipLevel) const
    {
        // Frame and badge addresses are written first and erased again when unwanted, so an author
        // without a frame has no "avatar_frame" entry at all rather than an empty address.
        auto a = fake::CircleWorld::author(id, nick, true);
        a["avatar"] = pictureUrl(QStringLiteral("/pic/avatar.png")).toStdString();
        a["vip"]["iconUrl"] = pictureUrl(QStringLiteral("/pic/vip.png")).toStdString();
        a["vip"]["level"] = vipLevel;
        a["decorationMap"]["avatar_frame"]["resourceUrl"] = pictureUrl(QStringLiteral("/pic/frame.png")).toStdString();
        a["decorationMap"]["badge"]["resourceUrl"] = pictureUrl(QStringLiteral("/pic/badge.png")).toStdString();
        if (!frame) a["decorationMap"].erase("avatar_frame");
        if (!badge) a["decorationMap"].erase("badge");
        return a;
    }

    void shoot(const QString &name, QWidget *what = nullptr)
    {
        // The second advance gives virtual time to whatever the replies that arrived in settle()
        // have started. With `what` null the whole window is saved.
        advance(400);
        settle();
        advance(400);
        const QString dir = QStringLiteral(SORV_SHOTS_DIR);
        QDir().mkpath(dir);
        (what ? what : window.get())->grab().toImage().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
    }
    static void setDark(bool dark)
    {
        // switchThemeMode() takes no target, so calling it while the mode already matches would
        // flip to the wrong one.
        if (ThemeUtil::isDarkMode() != dark) testenv::await(ThemeUtil::switchThemeMode());
        ThemeUtil::applyTheme();
    }
    // Waits until every toast so far has been built.
    QStringList shownToasts()
    {
        advance(3000);
        settle();
        advance(3000);
        return toasts;
    }

    std::unique_ptr<fake::CircleTopicWorld> topics;
    std::unique_ptr<QWidget> window;
    DialogLayerHost *layer = nullptr;
    QWidget *page = nullptr;

private:
    void servePicture(const QString &path, QColor colour, bool ring)
    {
        QImage image(96, 96, QImage::Format_ARGB32);
        image.fill(ring ? Qt::transparent : colour);
        if (ring) {
            // The painter lives in this block so that it has finished with the image before the
            // image is encoded.
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(colour, 8));
            // The 8 wide stroke is centred on the edge of a circle from 6 to 90, so it covers 2 to
            // 94 and stays inside the 96 pixels.
            p.drawEllipse(QRectF(6, 6, 84, 84));
            // Set after the ring is drawn, so the small dot is filled and the ring's middle stays
            // transparent.
            p.setBrush(colour);
            p.drawEllipse(QRectF(70, 2, 22, 22));
        }
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "png");
        service->route("GET", path, fake::Reply::bytes(200, bytes, "image/png"));
    }
};

} // namespace composertest
