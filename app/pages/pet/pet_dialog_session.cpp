#include "pages/pet/pet_dialog_session.h"

#include "core/singletons.h"
#include "widget/dialog_layer/dialog_layer.h"

namespace {

struct CurrentSession {
    std::shared_ptr<PetDialogSession> session;
    PetChangeNotifier listeners;
};

std::unique_ptr<CurrentSession> &currentSlot()
{
    static std::unique_ptr<CurrentSession> slot;
    return slot;
}

CurrentSession &currentState()
{
    static const bool registered = core::registerSingletonReset([] { currentSlot().reset(); });
    Q_UNUSED(registered);
    auto &slot = currentSlot();
    if (!slot) slot = std::make_unique<CurrentSession>();
    return *slot;
}

quint64 &sessionCounter()
{
    static quint64 counter = 0;
    return counter;
}

} // namespace

PetDialogSession::PetDialogSession() : m_id(QStringLiteral("pet_dialog_%1").arg(++sessionCounter())) {}

std::shared_ptr<PetDialogSession> PetDialogSession::create()
{
    return std::shared_ptr<PetDialogSession>(new PetDialogSession());
}

bool PetDialogSession::contains(const QString &tag) const
{
    for (const PetDialogPanel &p : m_panels)
        if (p.tag == tag) return true;
    return false;
}

QCoro::Task<std::optional<QVariant>> PetDialogSession::present(QString tag, std::function<QWidget *()> builder,
                                                               std::function<QCoro::Task<bool>()> onBack)
{
    if (m_closed || contains(tag)) co_return std::nullopt;
    PetDialogPanel panel;
    panel.tag = tag;
    panel.builder = std::move(builder);
    panel.onBack = std::move(onBack);
    panel.serial = ++m_nextSerial;
    const core::Completer<std::optional<QVariant>> result = panel.result;
    m_panels.append(std::move(panel));
    m_changes.notify();
    // The result outlives the session's list: a dismissed or closed panel completes it.
    co_return co_await result;
}

QString PetDialogSession::own(const QString &tag, EntryKind kind)
{
    const QString full = m_id + QLatin1Char('.') + tag;
    for (auto &entry : m_owned) {
        if (entry.first == full) {
            entry.second = kind;
            return full;
        }
    }
    m_owned.append({full, kind});
    return full;
}

void PetDialogSession::dismiss(const QString &tag, std::optional<QVariant> result)
{
    qsizetype index = -1;
    for (qsizetype i = 0; i < m_panels.size(); ++i) {
        if (m_panels[i].tag == tag) {
            index = i;
            break;
        }
    }
    if (index < 0) return;
    const QList<PetDialogPanel> removed = m_panels.mid(index);
    m_panels.resize(index);
    // From the top down; a result completed already is left alone.
    for (qsizetype i = removed.size() - 1; i >= 0; --i) {
        core::Completer<std::optional<QVariant>> done = removed[i].result;
        if (done.isCompleted()) continue;
        done.complete(i == 0 ? result : std::nullopt);
    }
    if (!m_closed) m_changes.notify();
}

QCoro::Task<bool> PetDialogSession::back()
{
    auto self = shared_from_this();
    // The factory and the task are built in statements of their own: a temporary inside
    // a co_await expression can be destroyed twice by the compiler, and a second
    // release of `self` would free a session that is still in use.
    core::SharedOperation<bool>::Factory factory = [self] { return self->runBack(); };
    QCoro::Task<bool> running = m_back.run(std::move(factory));
    co_return co_await std::move(running);
}

QCoro::Task<bool> PetDialogSession::runBack()
{
    auto self = shared_from_this();
    if (m_closed) co_return true;
    if (!m_panels.isEmpty()) {
        const PetDialogPanel top = m_panels.last();
        bool handled = false;
        if (top.onBack) {
            QCoro::Task<bool> asking = top.onBack();
            handled = co_await std::move(asking);
        }
        // Only the panel that was asked goes, and only while it is still on top.
        if (!handled && !m_closed && !m_panels.isEmpty() && m_panels.last().serial == top.serial) dismiss(top.tag);
        co_return true;
    }
    if (!m_rootBackAction) co_return false;
    m_rootBackAction();
    co_return true;
}

QCoro::Task<> PetDialogSession::close()
{
    if (m_closed) co_return;
    m_closed = true; // before the first wait: a second close, a present or a dismiss does nothing
    auto self = shared_from_this();
    const QList<QPair<QString, EntryKind>> owned = m_owned;
    for (qsizetype i = owned.size() - 1; i >= 0; --i) {
        QCoro::Task<> closing = closeOnLayer(owned[i].first, owned[i].second);
        co_await std::move(closing);
    }
    const QList<PetDialogPanel> panels = m_panels;
    m_panels.clear();
    for (qsizetype i = panels.size() - 1; i >= 0; --i) {
        core::Completer<std::optional<QVariant>> done = panels[i].result;
        if (!done.isCompleted()) done.complete(std::nullopt);
    }
    QCoro::Task<> closingRoot = closeOnLayer(QString::fromLatin1(kRootTag), EntryKind::dialog);
    co_await std::move(closingRoot);
}

QCoro::Task<> PetDialogSession::closeOnLayer(QString tag, EntryKind kind)
{
    const DialogHandle handle = DialogLayer::find(tag);
    if (handle.isClosed()) co_return;
    // A tag shown as the other kind is not this session's entry.
    const QString kindName = kind == EntryKind::popup ? QStringLiteral("attach") : QStringLiteral("custom");
    if (handle.kindName() != kindName) co_return;
    QCoro::Task<> dismissing = handle.dismiss();
    co_await std::move(dismissing);
}

std::shared_ptr<PetDialogSession> PetDialogSession::current()
{
    return currentState().session;
}

void PetDialogSession::setCurrent(std::shared_ptr<PetDialogSession> session)
{
    CurrentSession &state = currentState();
    state.session = std::move(session);
    state.listeners.notify();
}

PetChangeNotifier &PetDialogSession::currentListenable()
{
    return currentState().listeners;
}
