#pragma once

// Toasts and the blocking loading indicator, shown on the dialog layer.

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>

// A delayed loading request: the indicator appears only when the operation takes longer
// than 250 ms, and then stays at least 350 ms so that it never flashes. Copies share the
// request; when the last copy goes before the indicator appeared, it never appears.
class HUDLoadingController {
public:
    static constexpr qint64 kShowDelayMs = 250;
    static constexpr qint64 kMinVisibleMs = 350;

    HUDLoadingController(const QString &message, qint64 displayTimeMs);

    // Ends the request: cancels a pending show, or keeps a shown indicator up for the
    // rest of its 350 ms and then closes it. Every call completes with the first one.
    QCoro::Task<> dismiss();

    bool isShown() const;
    bool isDismissed() const;

private:
    struct State;
    static QCoro::Task<> runShow(std::shared_ptr<State> state);
    static QCoro::Task<> runDismiss(std::shared_ptr<State> state);
    std::shared_ptr<State> m_state;
};

class HUDUtil {
public:
    static constexpr qint64 kDefaultLoadingMs = 15000;

    // The dialog layer's application-wide defaults.
    static void init();

    // Shows a toast after the ones already queued (closing a visible loading indicator
    // first); completes when it has disappeared.
    static QCoro::Task<> showToast(QString message);

    // Shows the loading indicator; completes once it is on its way to the screen (with
    // `waitForFrame`, after the current frame too). It closes itself after `displayTimeMs`.
    static QCoro::Task<> showLoading(QString msg = QStringLiteral("加载中"),
                                     qint64 displayTimeMs = kDefaultLoadingMs, bool waitForFrame = false);

    // Closes the loading indicator; completes when it has closed.
    static QCoro::Task<> dismiss();

    [[nodiscard]] static HUDLoadingController showDelayedLoading(const QString &message,
                                                                 qint64 displayTimeMs = kDefaultLoadingMs);
};
