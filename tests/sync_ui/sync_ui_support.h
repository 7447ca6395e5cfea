#pragma once

// Shared set-up of the sync screens' tests: a main window with the dialog layer on
// virtual time (the kit's fixture), a settings store whose API address is a fake
// service on a loopback socket, and an account the test drives. The sync engine is the
// real one, built with these neighbours.

#include "uikit/ui_fixture.h"

#include "fake_service/fake_service.h"
#include "sync_neighbours_double.h"

#include "data/local/account_session_source.h"
#include "data/sync/sync_engine_neighbours.h"
#include "data/sync/sync_util.h"
#include "event/app_events.h"
#include "widget/dialog/standard_dialog_frame.h"

#include <QAbstractButton>
#include <QList>

#include <memory>

namespace syncui {

using UiNeighbours = testenv::SyncNeighboursDouble;

class SyncUiTest : public uitest::UiFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    SyncUtil &engine() { return SyncUtil::instance(); }

    // A login (or a switch) to `userId`, announced as the account announces it.
    void login(qint64 userId);
    void logout();
    // Fires `event` and lets the bus deliver it.
    template<typename E>
    void fire(const E &event)
    {
        eventBus.fire(event);
        advance(0);
    }
    // A statement on the current database (the account's while logged in).
    void exec(const QString &sql);
    // Runs the event loop (real time) until `predicate` holds; for socket replies.
    void waitFor(const std::function<bool()> &predicate, const char *what);

    // The open dialog with `tag` (the topmost without one), as its frame.
    StandardDialogFrame *frame(const QString &tag = {}) const;
    static QString titleOf(StandardDialogFrame *f);
    static QAbstractButton *button(QWidget *f, const char *name);
    void click(QWidget *w);
    void closeAll();
    // Saves the window to build/shots/sync_ui_<name>_<light|dark>.png.
    void shoot(const QString &name, QWidget *what = nullptr);
    // Switches the appearance when it is not `dark` yet.
    void useDarkMode(bool dark);

    std::unique_ptr<fake::Service> service;
    std::shared_ptr<UiNeighbours> neighbours = std::make_shared<UiNeighbours>();
    // Sync runs the widgets asked for, in place of real runs.
    QList<SyncTriggerSource> runs;
};

} // namespace syncui
