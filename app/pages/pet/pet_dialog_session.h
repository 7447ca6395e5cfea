#pragma once

// One open courtyard dialog: the panels stacked inside it, the further dialogs and
// popups it shows on the dialog layer, its back handling and its single close. At most
// one session is current; the courtyard's opener makes a session current while its root
// dialog ("pet.root") is open and closes it when that dialog ends. UI thread only.
//
//   auto session = PetDialogSession::create();
//   PetDialogSession::setCurrent(session);
//   std::optional<QVariant> picked = co_await session->present("shop", build);
//   DialogLayer::show({.builder = ..., .tag = session->own("hint", PetDialogSession::EntryKind::popup)});
//   co_await session->close();   // owned dialogs newest first, the panels, then "pet.root"

#include "core/async.h"
#include "data/pet/pet_change_notifier.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPair>
#include <QRect>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

// A panel shown inside the courtyard dialog. Its back handler answers true to keep the
// panel (it handled the request itself).
struct PetDialogPanel {
    QString tag;
    std::function<QWidget *()> builder;
    std::function<QCoro::Task<bool>()> onBack;
    core::Completer<std::optional<QVariant>> result;
    quint64 serial = 0;
};

class PetDialogSession : public std::enable_shared_from_this<PetDialogSession> {
public:
    // A normal dialog ("custom" on the dialog layer) or a popup attached to an anchor
    // ("attach"): menus and hints.
    enum class EntryKind { dialog, popup };
    static constexpr const char *kRootTag = "pet.root";

    static std::shared_ptr<PetDialogSession> create();
    PetDialogSession(const PetDialogSession &) = delete;
    PetDialogSession &operator=(const PetDialogSession &) = delete;

    // Unique within the process; the prefix of the tags it owns.
    const QString &id() const { return m_id; }
    bool isClosed() const { return m_closed; }
    const QList<PetDialogPanel> &panels() const { return m_panels; }
    bool contains(const QString &tag) const;
    // The owned full tags with their kinds, oldest first.
    const QList<QPair<QString, EntryKind>> &owned() const { return m_owned; }

    // Shows a panel on top and waits for its result; none at once when the session is
    // closed or a panel with the tag is open.
    QCoro::Task<std::optional<QVariant>> present(QString tag, std::function<QWidget *()> builder,
                                                 std::function<QCoro::Task<bool>()> onBack = {});
    // "<id>.<tag>": the tag under which the caller shows its dialog on the dialog layer.
    QString own(const QString &tag, EntryKind kind = EntryKind::dialog);
    // Closes the lowest panel with the tag (with `result`) and every panel above it (with
    // none); nothing when no panel has the tag.
    void dismiss(const QString &tag, std::optional<QVariant> result = std::nullopt);
    // A back request (key or button): true when handled. Simultaneous requests share one
    // answer.
    QCoro::Task<bool> back();
    // Closes everything the session holds, once.
    QCoro::Task<> close();

    // What `back` does when no panel is open (e.g. leaving a friend's courtyard).
    void setRootBackAction(std::function<void()> action) { m_rootBackAction = std::move(action); }
    // The dialog host's box in window coordinates, measured after layout.
    QRect rect() const { return m_rect; }
    void setRect(const QRect &rect) { m_rect = rect; }

    [[nodiscard]] PetChangeNotifier::Subscription listen(std::function<void()> listener)
    {
        return m_changes.listen(std::move(listener));
    }

    // The current session (none at first); setting it tells `currentListenable`.
    static std::shared_ptr<PetDialogSession> current();
    static void setCurrent(std::shared_ptr<PetDialogSession> session);
    static PetChangeNotifier &currentListenable();

private:
    PetDialogSession();
    QCoro::Task<bool> runBack();
    static QCoro::Task<> closeOnLayer(QString tag, EntryKind kind);

    QString m_id;
    QList<PetDialogPanel> m_panels;
    QList<QPair<QString, EntryKind>> m_owned;
    QRect m_rect;
    bool m_closed = false;
    quint64 m_nextSerial = 0;
    std::function<void()> m_rootBackAction;
    core::SharedOperation<bool> m_back;
    PetChangeNotifier m_changes;
};
