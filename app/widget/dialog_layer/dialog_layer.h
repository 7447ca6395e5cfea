#pragma once

// The dialog layer: dialogs, attached panels (menus), toasts and the loading indicator
// are overlays inside the main window, stacked above the page by a DialogLayerHost.
//
//   auto h = DialogLayer::show({.builder = [](DialogHandle) { return new MyCard; },
//                               .tag = "confirm", .clickMaskDismiss = false,
//                               .onDismiss = [] { ... }});
//   DialogLayer::attach(button, {.builder = ..., .targetAdjust = fn});
//   co_await DialogLayer::dismiss("confirm");   // or dismiss() for the topmost dialog
//
// Showing returns at once; closing (by the mask, Escape, a tag, the handle) fades out,
// then runs the dismissal callback, then completes every awaiter of the close.
// All of it runs on the UI thread; fades and timers go through core::Scheduler.

#include "core/async.h"

#include <QColor>
#include <QPoint>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class DialogLayerHost;
class DialogHandle;
class QRegion;

namespace dialog_layer_detail {
struct Entry;
}

enum class DialogAnimation {
    Default, // fade when centred, slide in from the nearest edge otherwise
    Fade,
    Slide,
    None,
};

// Receives the anchor's top-left position (host coordinates) and size, both zero when
// there is no anchor, and returns the position the panel hangs from.
using DialogTargetAdjust = std::function<QPoint(QPoint targetPos, QSize targetSize)>;

struct DialogOptions {
    // Builds the content; the layer owns it from then on. The handle lets the content
    // close itself (`handle.close()`).
    std::function<QWidget *(const DialogHandle &)> builder{};
    // Unset: the defaults (centred for dialogs; below the anchor for attached panels).
    std::optional<Qt::Alignment> alignment{};
    // Unset: ThemeUtil::dialogMaskColor(), or ThemeUtil::nestedDialogMaskColor() for a
    // tagged dialog opened above another dialog; transparent for attached panels.
    std::optional<QColor> maskColor{};
    // Names the dialog. A tag is unique: showing a tag that is open replaces that dialog
    // in place (its dismissal callback runs).
    QString tag{};
    // A click on the mask closes the dialog.
    std::optional<bool> clickMaskDismiss{};
    // A back request (Escape) closes the dialog; otherwise it is swallowed.
    std::optional<bool> backDismiss{};
    // When set, a back request on this dialog runs it instead (the dialog decides whether
    // and how to close, e.g. not while it is saving).
    std::function<void()> onBackRequest{};
    // At most one keep-single dialog without a tag exists: a new one takes the open one's
    // place instead of stacking.
    bool keepSingle = false;
    // Runs after the dialog has closed, whatever closed it.
    std::function<void()> onDismiss{};
    std::optional<int> animationMs{};
    DialogAnimation animation = DialogAnimation::Default;
    // Belongs to the host's current page: hidden while another page is current, closed
    // without animation when that page goes.
    std::optional<bool> bindPage{};
    // Pointer events pass through the overlay to the page (no mask input).
    bool usePenetrate = false;
    // A long-lived overlay that sits beside the author's work (a floating entry button,
    // passing comments) rather than a dialog waiting for an answer; reported as such to
    // those who ask what covers the page. It belongs to no page (it stays over every
    // route), is left by dismissAll and by an untagged dismiss, and closes only through
    // its handle or a forced dismiss of its tag.
    bool permanent = false;
    // For attached panels: where the panel hangs from (see DialogTargetAdjust).
    DialogTargetAdjust targetAdjust{};
    // A rectangle in global coordinates that the mask leaves open, asked again at every
    // layout: pointer events there reach the widgets below (a popover over a panel that
    // stays usable), while the rest of the mask keeps its click behaviour and the content
    // stays pressable wherever it lies. An empty rectangle: the mask covers everything.
    std::function<QRect()> maskHole{};
    // A maskHole over `widget` where it is now, while it is shown (gone: none).
    static std::function<QRect()> holeOver(QWidget *widget);
    // Opens with the animation above but closes at once, whatever closes it.
    bool instantClose = false;
};

// Application-wide defaults (set once at start-up by HUDUtil::init).
struct DialogLayerDefaults {
    struct Kind {
        Qt::Alignment alignment;
        int animationMs;
        bool clickMaskDismiss;
        bool backDismiss;
        bool bindPage;
        std::optional<QColor> maskColor;
    };
    Kind custom{Qt::AlignCenter, 200, true, true, true, std::nullopt};
    Kind attach{Qt::AlignBottom | Qt::AlignHCenter, 200, true, true, true, QColor(Qt::transparent)};

    int toastDisplayMs = 2000;
    int toastIntervalMs = 500;
    int toastAnimationMs = 200;
    std::function<QWidget *(const QString &message)> toastBuilder;

    QColor loadingMaskColor = QColor(0, 0, 0, 117); // black at 46 %
    int loadingDisplayMs = 15000;
    int loadingAnimationMs = 200;
    std::function<QWidget *(const QString &message)> loadingBuilder;

    // Escape is the back request.
    bool escapeIsBackRequest = true;
};

// A shown overlay. Copies share the same overlay; a default handle is closed.
class DialogHandle {
public:
    DialogHandle() = default;

    bool isOpen() const;    // shown and not closing
    bool isClosed() const;  // fully closed (or never shown)
    QString tag() const;
    // The built content (null once closed).
    QWidget *content() const;
    // The full-size overlay that holds the mask and the content (null once closed).
    QWidget *overlay() const;
    // Current fade opacity, 0..1.
    double opacity() const;
    // The mask colour at full opacity.
    QColor maskColor() const;
    // What kind of overlay it is: "custom" for a dialog, "attach" for an attached panel,
    // "toast", "loading".
    QString kindName() const;
    // Shown with DialogOptions::permanent.
    bool isPermanent() const;
    // Open and on screen now (a dialog of a page that is not current is hidden).
    bool isVisible() const;

    // Starts closing (fade) without waiting.
    void close() const;
    // For a pointer pass-through overlay: the part of it (overlay coordinates) that still
    // takes the pointer, such as a floating button; everything else passes through. An
    // empty region lets everything through again.
    void setHitRegion(const QRegion &region) const;
    // Closes and completes when closed; joins a close already running.
    QCoro::Task<> dismiss() const;
    // Completes when closed.
    QCoro::Task<> closed() const;

    bool operator==(const DialogHandle &other) const { return m_entry == other.m_entry; }

    // Made by the layer.
    explicit DialogHandle(std::shared_ptr<dialog_layer_detail::Entry> entry) : m_entry(std::move(entry)) {}

private:
    std::shared_ptr<dialog_layer_detail::Entry> m_entry;
};

class DialogLayer {
public:
    // A dialog (centred unless told otherwise).
    static DialogHandle show(DialogOptions options);
    // A panel hanging below `anchor`, centred on it and kept inside the window sideways.
    // A null anchor means position and size zero (the target adjuster decides).
    static DialogHandle attach(QWidget *anchor, DialogOptions options);

    // Closes the dialog with `tag`, or without a tag the topmost visible dialog that is
    // not permanent; completes when it has closed (at once when there is none). A
    // permanent overlay closes by its tag only with `force`.
    static QCoro::Task<> dismiss(QString tag = {}, bool force = false);
    // Closes every dialog but the permanent overlays (not toasts or the loading indicator).
    static QCoro::Task<> dismissAll(bool animate = true);
    // The open dialogs, bottom first.
    static QList<DialogHandle> dialogs();
    static DialogHandle find(const QString &tag);
    // Without a tag: whether a dialog other than the permanent overlays is open.
    static bool isShowing(const QString &tag = {});

    // Queues a toast; completes when it has disappeared.
    static QCoro::Task<> showToast(QString message);
    // Shows (or re-labels) the one loading indicator; closes itself after `displayMs`.
    static DialogHandle showLoading(const QString &message, std::optional<int> displayMs = std::nullopt);
    // Closes the loading indicator; completes when closed (at once when none is shown).
    static QCoro::Task<> dismissLoading();
    static DialogHandle loading();
    static DialogHandle currentToast();

    // A back request: closes the topmost input-taking overlay when it allows that.
    // Returns whether an overlay took the request (closed or blocked it).
    static bool backRequest();

    static void setDefaults(DialogLayerDefaults defaults);
    static const DialogLayerDefaults &defaults();

    // The host that shows overlays (the most recently created one alive).
    static DialogLayerHost *host();
};

// The overlay host: fills its parent (the main window), keeps the page at the bottom
// and stacks overlays above it. One host wraps the route container.
class DialogLayerHost : public QWidget {
public:
    explicit DialogLayerHost(QWidget *parent = nullptr);
    ~DialogLayerHost() override;

    // The wrapped page; it fills the host below every overlay.
    void setPage(QWidget *page);
    QWidget *page() const { return m_page; }

    // The page that new page-bound dialogs belong to (the router sets it on every route
    // change). Dialogs of other pages are hidden until their page is current again.
    void setCurrentPage(QWidget *page);
    QWidget *currentPage() const { return m_currentPage; }
    // Closes the dialogs of `page` without animation (the page is going away).
    void closePageDialogs(QWidget *page);

    static DialogLayerHost *current();

    // Internals used by DialogLayer.
    DialogHandle showEntry(DialogOptions options, bool attached, QWidget *anchor);
    QCoro::Task<> dismissTag(QString tag, bool force = false);
    QCoro::Task<> dismissAllDialogs(bool animate);
    QList<DialogHandle> openDialogs() const;
    DialogHandle findTag(const QString &tag) const;
    QCoro::Task<> queueToast(QString message);
    DialogHandle showLoadingEntry(const QString &message, int displayMs);
    DialogHandle loadingEntry() const;
    DialogHandle toastEntry() const;
    bool handleBackRequest();

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Impl;
    friend struct Impl;
    friend class DialogHandle;
    std::unique_ptr<Impl> d;
    QPointer<QWidget> m_page;
    QPointer<QWidget> m_currentPage;
};
