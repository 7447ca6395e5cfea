#pragma once

// What the character dialogs that act on one whole book (sorting, group management)
// share: the book, the opener's change callback, the loading and closed flags, a
// listener for identity repairs of the sync while the dialog is open, the redraw hook
// and toasts (the dialog's own, or the app's).

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class SyncIdentityRepairResult;

class BookCharacterBookDialogLogic : public std::enable_shared_from_this<BookCharacterBookDialogLogic> {
public:
    // `name` names the dialog in the log lines of detached work.
    BookCharacterBookDialogLogic(QString bookId, std::function<void()> onChanged, QString name);
    virtual ~BookCharacterBookDialogLogic();

    // Listens for identity repairs and loads.
    void start();
    void close();
    bool isClosed() const { return m_closed; }

    const QString &bookId() const { return m_bookId; }
    bool isLoading() const { return m_loading; }

    virtual QCoro::Task<> load() = 0;
    virtual void handleIdentityRepair(const SyncIdentityRepairResult &result) = 0;

    std::function<void()> onRedraw;
    std::function<void(const QString &)> toast;

protected:
    void redraw();
    void showToast(const QString &message);

    QString m_bookId;
    std::function<void()> m_onChanged;
    bool m_loading = true;
    bool m_closed = false;

private:
    QString m_name;
    std::unique_ptr<QObject> m_repairOwner;
};
