/*
 * Shows panels and dialogs above the pet scene and turns the way each one closes into an awaited
 * result. An inline tag goes to the open session; other requests reach showDialog, which files a
 * completer in a shared table under the full layer tag. Closing such a dialog first writes the
 * result into its table entry and then asks the layer to dismiss it, and the layer's onDismiss
 * passes the result to the waiting coroutine. The table and the serial counter have no lock, so
 * all of this must stay on one thread.
 */
#include "pages/pet/kit/pet_scene_dialogs.h"

#include "pages/pet/kit/pet_panel_text.h"
#include "pages/pet/kit/pet_scene_prompts.h"

#include "core/async.h"
#include "pages/pet/pet_dialog_session.h"
#include "pages/pet/kit/pet_kit_controls.h"
#include "pages/pet/kit/pet_panel_frame.h"
#include "pages/pet/kit/pet_scene_kit.h"
#include "utils/theme_util.h"
#include "widget/dialog_layer/dialog_layer.h"

#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The result each dialog shown here is waiting for, by its layer tag. A dialog shown
// again under the same tag replaces the old one; the serial keeps the old one's close
// from taking the new one's result.
struct PetPendingDialog {
    quint64 serial = 0;
    // Copied into the table, the awaiting coroutine and onDismiss; the code relies on every copy
    // finishing the same wait.
    core::Completer<std::optional<QVariant>> result;
    // Empty until close() stores a result, so a dialog that goes away by another path reports
    // none.
    std::optional<QVariant> closingWith;
};

QHash<QString, PetPendingDialog> &petPendingDialogs()
{
    static QHash<QString, PetPendingDialog> pending;
    return pending;
}

quint64 &petDialogSerial()
{
    static quint64 serial = 0;
    return serial;
}

QWidget *petDialogWindow()
{
    // Null while the layer has no host, so callers must check it.
    DialogLayerHost *host = DialogLayer::host();
    return host ? host->window() : nullptr;
}

// The naming sheet's card: paper with rounded corners, its size set by the window.
class PetSheetCard : public QWidget {
public:
    // The limits are read once, here; resizing the window later does not change a card that is
    // already open.
    explicit PetSheetCard(QWidget *sheet)
    {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        if (sheet) layout->addWidget(sheet);
        const QWidget *window = petDialogWindow();
        const QSize limit = PetSceneDialogs::sheetSize(window ? window->size() : QSize(0, 0));
        setFixedWidth(limit.width());
        setMaximumHeight(limit.height());
    }

protected:
    void paintEvent(QPaintEvent *) override { petPaintPaper(this, 8); }
};

} // namespace

bool PetSceneDialogs::isInlineTag(const QString &tag)
{
    // Exact matches only. The hatch and name tags are not listed, so they open as dialogs even
    // while a courtyard is open.
    return tag == QLatin1String(kPanelTag) || tag == QLatin1String(kStoryTag) || tag == QLatin1String(kFriendsTag);
}

QString PetSceneDialogs::layerTag(const QString &tag)
{
    // With a session id of "s1", "pet.scene.name" becomes "s1.pet.scene.name". The answer follows
    // the session current at the call, so the same short tag points to another dialog once the
    // session changes.
    const std::shared_ptr<PetDialogSession> session = PetDialogSession::current();
    return session ? session->id() + QLatin1Char('.') + tag : tag;
}

// The arguments are taken by value because a coroutine outlives the call that started it;
// references could dangle after the first suspension.
QCoro::Task<std::optional<QVariant>> PetSceneDialogs::showPanel(Builder builder, QString tag, BackHandler onBack)
{
    const std::shared_ptr<PetDialogSession> session = PetDialogSession::current();
    if (session && session->isClosed()) co_return std::nullopt;
    if (session && isInlineTag(tag)) {
        QCoro::Task<std::optional<QVariant>> presented = session->present(tag, std::move(builder), std::move(onBack));
        co_return co_await std::move(presented);
    }
    QCoro::Task<std::optional<QVariant>> shown = showDialog(std::move(builder), tag, std::move(onBack));
    co_return co_await std::move(shown);
}

QCoro::Task<std::optional<QVariant>> PetSceneDialogs::showDialog(Builder builder, QString tag, BackHandler onBack)
{
    const std::shared_ptr<PetDialogSession> session = PetDialogSession::current();
    // The name from own() has to equal the one layerTag() builds, because close() looks the
    // pending entry up under that one.
    const QString full = session ? session->own(tag) : tag;
    const quint64 serial = ++petDialogSerial();
    PetPendingDialog pending;
    pending.serial = serial;
    const core::Completer<std::optional<QVariant>> result = pending.result;
    // A dialog already open under this tag is replaced: it closes with none.
    if (petPendingDialogs().contains(full)) {
        // The old entry leaves the table before its waiter is completed. If dialog 7 is replaced
        // by dialog 8, a late onDismiss from 7 finds serial 8 under the tag and leaves that entry
        // alone.
        PetPendingDialog old = petPendingDialogs().take(full);
        old.result.complete(std::nullopt);
    }
    petPendingDialogs().insert(full, pending);

    DialogOptions options;
    options.tag = full;
    // The layer needs a widget to show, so an empty builder yields a blank one.
    options.builder = [builder](const DialogHandle &) { return builder ? builder() : new QWidget; };
    options.alignment = Qt::AlignCenter;
    options.maskColor = ThemeUtil::nestedDialogMaskColor();
    options.clickMaskDismiss = false;
    options.animation = DialogAnimation::Fade;
    options.animationMs = kFadeMs;
    if (onBack) {
        // The panel decides first; when it does not handle the key the dialog closes.
        options.onBackRequest = [onBack, tag] {
            // The handler and tag are parameters, not captures: a coroutine keeps its parameters
            // in its own frame, while captures live in the lambda object, which is gone once this
            // callback returns.
            auto decide = [](BackHandler handler, QString ownTag) -> QCoro::Task<> {
                QCoro::Task<bool> asked = handler();
                const bool handled = co_await std::move(asked);
                if (!handled) PetSceneDialogs::dismiss(ownTag);
            };
            // The callback is an ordinary function that cannot await, so the question runs on by
            // itself.
            core::spawnDetached(decide(onBack, tag), QStringLiteral("PetSceneDialogs.back"));
        };
    }
    options.onDismiss = [full, serial, done = pending.result]() mutable {
        std::optional<QVariant> value;
        auto it = petPendingDialogs().find(full);
        if (it != petPendingDialogs().end() && it->serial == serial) {
            value = it->closingWith;
            // Erased before the waiter is completed, so a caller that reopens the same tag on
            // resuming does not meet this finished entry.
            petPendingDialogs().erase(it);
        }
        done.complete(value);
    };
    DialogLayer::show(std::move(options));
    co_return co_await result;
}

QCoro::Task<bool> PetSceneDialogs::confirm(QString confirmLabel, QString message, QString tag, QString title,
                                           QString cancel)
{
    // Everything is captured by value since the layer or session may run the builder after this
    // function has suspended.
    Builder builder = [confirmLabel, message, tag, title, cancel]() -> QWidget * {
        const PetScenePalette palette = PetScenePalette::current();
        auto *body = new QWidget;
        auto *column = new QVBoxLayout(body);
        column->setContentsMargins(20, 16, 20, 20);
        column->setSpacing(10);
        // The message may carry the service's names: plain text, character for character.
        auto *text = new QLabel(message);
        text->setTextFormat(Qt::PlainText);
        text->setAlignment(Qt::AlignCenter);
        text->setWordWrap(true);
        text->setFont(ThemeUtil::uiFont(14));
        QPalette textPalette = text->palette();
        textPalette.setColor(QPalette::WindowText, palette.ink());
        text->setPalette(textPalette);
        column->addWidget(text);
        column->addSpacing(6);
        auto *confirmButton = new PetGameButton(confirmLabel, [tag] { PetSceneDialogs::dismissWith(tag, QVariant(true)); }, true);
        column->addWidget(confirmButton);
        column->addWidget(new PetGameButton(cancel, [tag] { PetSceneDialogs::dismissWith(tag, QVariant(false)); }));
        QScrollArea *scroll = petpanel::paperScroll(body);
        // Keeps a short message fully visible and lets a long one scroll: a body 180 px high asks
        // for 180, one 600 px high for 420.
        scroll->setMinimumHeight(std::min(body->sizeHint().height(), 420));
        PetPanelFrame::Params params;
        params.title = title;
        params.compact = true;
        params.onClose = [tag] { PetSceneDialogs::dismissWith(tag, QVariant(false)); };
        auto *frame = new PetPanelFrame(std::move(params), scroll);
        // Enter confirms: the layer focuses the prompt, which hands the focus to its
        // confirm button.
        frame->setFocusProxy(confirmButton->pressable());
        return frame;
    };
    QCoro::Task<std::optional<QVariant>> shown = showPanel(std::move(builder), tag);
    const std::optional<QVariant> result = co_await std::move(shown);
    // Another caller can close this tag with any value, and QVariant(3).toBool() would be true.
    // Only a stored bool counts; none, as after the back key, reads as no.
    co_return result && result->typeId() == QMetaType::Bool && result->toBool();
}

void PetSceneDialogs::dismissWith(const QString &tag, std::optional<QVariant> result)
{
    core::spawnDetached(close(tag, std::move(result)), QStringLiteral("PetSceneDialogs.close"));
}

QCoro::Task<> PetSceneDialogs::close(QString tag, std::optional<QVariant> result)
{
    const std::shared_ptr<PetDialogSession> session = PetDialogSession::current();
    // The session is asked first, as its inline panels have no entry in the table or on the layer.
    if (session && session->contains(tag)) {
        session->dismiss(tag, std::move(result));
        co_return;
    }
    const QString full = layerTag(tag);
    auto it = petPendingDialogs().find(full);
    // The first stored result wins: true from the confirm button, then false from a second tap
    // before onDismiss runs, still gives true. The iterator is not used past this point, because
    // the table can change during the await below.
    if (it != petPendingDialogs().end() && !it->closingWith) it->closingWith = std::move(result);
    QCoro::Task<> closing = DialogLayer::dismiss(full);
    co_await std::move(closing);
}

void PetSceneDialogs::dismiss(const QString &tag)
{
    dismissWith(tag, std::nullopt);
}

bool PetSceneDialogs::exists(const QString &tag)
{
    const std::shared_ptr<PetDialogSession> session = PetDialogSession::current();
    // An inline panel is known only to the session, so the layer is asked just for the rest.
    if (session && session->contains(tag)) return true;
    return DialogLayer::isShowing(layerTag(tag));
}

QCoro::Task<> PetSceneDialogs::dismissOwned(std::shared_ptr<PetDialogSession> session)
{
    if (!session) co_return;
    QCoro::Task<> closing = session->close();
    co_await std::move(closing);
}

QSize PetSceneDialogs::sheetSize(QSize window)
{
    // An 800 × 600 window gives 360 × 552. A window 300 × 40 gives 252 × 0; the inner max stops
    // the height from becoming -8, which Qt's size setters do not accept.
    return {std::min(kSheetWidth, std::max(0, window.width() - PetPanelFrame::kWindowMargin)),
            std::min(kSheetHeight, std::max(0, window.height() - PetPanelFrame::kWindowMargin))};
}

QCoro::Task<std::optional<QString>> PetSceneDialogs::name(QString tag, std::function<QWidget *()> sheet)
{
    Builder builder = [sheet]() -> QWidget * { return new PetSheetCard(sheet ? sheet() : nullptr); };
    QCoro::Task<std::optional<QVariant>> shown = showPanel(std::move(builder), tag);
    const std::optional<QVariant> result = co_await std::move(shown);
    // Checked by type because toString() would also turn a number or a bool into a name.
    if (!result || result->typeId() != QMetaType::QString) co_return std::nullopt;
    co_return result->toString();
}

void PetScenePrompts::dismiss(const QString &tag)
{
    PetSceneDialogs::dismiss(tag);
}

PetSceneLogic::Services PetScenePrompts::sceneServices()
{
    PetSceneLogic::Services services;
    // Hands the scene logic its prompts as plain callables. The cancel text is passed on
    // explicitly, so the default wording in confirm() does not apply here.
    services.confirm = [](QString confirmLabel, QString message, QString tag, QString title, QString cancel) {
        return PetSceneDialogs::confirm(std::move(confirmLabel), std::move(message), std::move(tag), std::move(title),
                                        std::move(cancel));
    };
    services.dismissPrompt = &PetScenePrompts::dismiss;
    return services;
}
