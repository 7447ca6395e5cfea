#pragma once

// The account forms on the offscreen platform: the account tests' set-up (virtual time,
// settings store, fake service, account session with recording hooks) plus a main
// window with a dialog layer, a record of every toast shown, and helpers for input.

#include "account/account_test_support.h"
#include "uikit/ui_fixture.h" // uitest::Tracked

#include "widget/dialog_layer/dialog_layer.h"

#include <QKeyEvent>
#include <QStringList>
#include <QTest>
#include <QWidget>

#include <functional>
#include <memory>

namespace accountui {

class AccountUiTest : public accounttest::AccountTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Advances virtual time and lets Qt deliver what it posted.
    void advance(qint64 ms);
    // Runs the event loop and virtual time (16 ms a turn) until `done` holds: replies of
    // the fake service come in real time, fades and timers in virtual time.
    bool pumpUntil(const std::function<bool()> &done, int realTimeoutMs = 5000);
    // Lets the requests now in flight come back and what they started settle.
    void settle(int turns = 40);
    // Runs `task` to its end while real and virtual time both move (fades, replies).
    void drive(QCoro::Task<> &&task, int realTimeoutMs = 5000);

    // The content of the open dialog with `tag`, as T.
    template<typename T>
    T *dialogContent(const QString &tag) const
    {
        return dynamic_cast<T *>(DialogLayer::find(tag).content());
    }

    static void click(QWidget *w, std::optional<QPoint> pos = std::nullopt);
    // Types `text` one character at a time as key presses carrying the text.
    static void type(QWidget *w, const QString &text);
    // Pastes `text` from the clipboard with Ctrl+V.
    static void paste(QWidget *w, const QString &text);

    // The requests the fake service received on `path`.
    QList<fake::Request> requestsTo(const QString &path) const;
    // A text field of a request body; empty when absent or of another type.
    static QString bodyText(const nlohmann::ordered_json &body, const char *key);
    // Waits until a toast with `message` was shown.
    bool toastShown(const QString &message);

    // Saves the window as build/shots/account_<name>_<light|dark>.png.
    void shoot(const QString &name);
    // Switches the appearance.
    void setDark(bool dark);

    std::unique_ptr<QWidget> window;
    DialogLayerHost *host = nullptr;
    QWidget *page = nullptr;
    // Every toast shown, in order.
    QStringList toasts;
    // How many times a loading indicator was shown.
    int loadingShown = 0;
};

} // namespace accountui
