#pragma once

// The room screens over the controller and the fake service: a window with the dialog
// layer, the room controller opening the real room dialog, and helpers to put user 7
// into a room on this device ("dev-A") and to find the screens in the layer.

#include "spelling_fixture.h"

#include "pages/spelling/floating_entry/spelling_global_entry.h"
#include "pages/spelling/room/spelling_room_dialog.h"
#include "pages/spelling/room/spelling_room_dialog_logic.h"
#include "utils/pc_screen_util.h"
#include "utils/theme_util.h"
#include "widget/dialog_layer/dialog_layer.h"
#include "widget/hud_util.h"

#include <QApplication>
#include <QDir>

namespace spellingtest {

class SpellingRoomFixture : public SpellingFixture {
protected:
    void SetUp() override
    {
        SpellingFixture::SetUp();
        window = std::make_unique<QWidget>();
        host = new DialogLayerHost(window.get());
        page = new QWidget;
        host->setPage(page);
        resizeWindow(1150, 800);
        window->show();
        QApplication::setActiveWindow(window.get());
        HUDUtil::init();
        SpellingLogic::Hooks &hooks = SpellingLogic::hooks();
        hooks.openRoomDialog = [this] {
            ++roomDialogs;
            SpellingRoomDialog::show();
        };
        hooks.setGlobalEntryVisible = [](bool visible) {
            if (visible) SpellingGlobalEntry::instance().show();
            else SpellingGlobalEntry::instance().dismiss();
        };
    }
    void TearDown() override
    {
        window.reset();
        setDark(false);
        SpellingFixture::TearDown();
    }
    void resizeWindow(int width, int height)
    {
        window->resize(width, height);
        host->setGeometry(0, 0, width, height);
        // As the main window's size watcher tells it.
        PcScreenUtil::instance().setWindowSize(QSize(width, height));
        advance(0);
    }
    static void setDark(bool dark)
    {
        if (ThemeUtil::isDarkMode() != dark) testenv::await(ThemeUtil::switchThemeMode());
        ThemeUtil::applyTheme();
    }
    void shoot(const QString &name)
    {
        // Lists lay out on the event loop; their corrections follow a frame later.
        QCoreApplication::processEvents();
        advance(400);
        QCoreApplication::processEvents();
        advance(20);
        const QString dir = QStringLiteral(SORV_SHOTS_DIR);
        ASSERT_TRUE(QDir().mkpath(dir));
        const QString suffix = ThemeUtil::isDarkMode() ? QStringLiteral("dark") : QStringLiteral("light");
        EXPECT_TRUE(window->grab().toImage().save(dir + QStringLiteral("/spelling_%1_%2.png").arg(name, suffix)));
    }

    // A waiting room of `max` places: user 7 (status `myStatus`) and the others by id and
    // status; `owner` owns it. The controller takes it as the joined room.
    void joinWaitingRoom(qint64 roomId, qint64 max, qint64 owner, const QString &myStatus,
                         const QList<QPair<qint64, QString>> &others, const Json &extra = Json::object())
    {
        Json fields{{"status", "1"}, {"maxUserCount", max}, {"ownerUserId", owner}, {"name", "晨写"},
                    {"createdAt", "2026-12-18 08:00:00"}};
        for (auto it = extra.begin(); it != extra.end(); ++it) fields[it.key()] = it.value();
        rooms->addRoom(roomId, fields);
        rooms->addMember(roomId, kUserId, Json{{"status", myStatus.toStdString()}, {"deviceUuid", kDevice}, {"userNick", "青山"}});
        for (const auto &[id, status] : others)
            rooms->addMember(roomId, id, Json{{"status", status.toStdString()}, {"userNick", "作者" + std::to_string(id)}});
        takeRoom(roomId);
    }
    void takeRoom(qint64 roomId) { logic->updateRoomInfo(RoomEntity::fromResponseData(rooms->replyForm(roomId))); }

    SpellingRoomView *openDialog()
    {
        SpellingRoomDialog::show();
        advance(0);
        return roomView();
    }
    static SpellingRoomView *roomView()
    {
        QWidget *content = DialogLayer::find(QString::fromLatin1(SpellingRoomDialog::kTag)).content();
        if (!content) return nullptr;
        return dynamic_cast<SpellingRoomView *>(content->findChild<QWidget *>(QStringLiteral("spellingRoomDialog")));
    }
    static bool isOpen(const char *tag) { return DialogLayer::find(QString::fromLatin1(tag)).isOpen(); }

    std::unique_ptr<QWidget> window;
    DialogLayerHost *host = nullptr;
    QWidget *page = nullptr;
};

} // namespace spellingtest
