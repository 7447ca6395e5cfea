#pragma once

// The friends view of the courtyard ("好友小院"): the tabs "好友" and "来访记录", the
// friend search (typing loads 350 ms after the last key, submitting at once), the
// button that opens the own courtyard to visits, the free-snack line, the rows, and the
// loading, empty, error ("重试") and "查看更多" lines. A pressable row calls `onVisit`
// with the friend's user id; the host then switches to that courtyard. Nicks, pet names
// and notes are shown as plain text. UI thread only.

#include "core/clock.h"
#include "data/pet/pet_change_notifier.h"
#include "pages/pet/friends/pet_social_list_logic.h"

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

class AccountRequestGuard;
class DialogHandle;
class PetFriendRowColumn;
class PetGameButton;
class PetPressable;
class QLabel;
class QLineEdit;
class QScrollArea;

class PetFriendsPanel : public QWidget {
public:
    static constexpr qint64 kSearchDebounceMs = 350;
    static constexpr int kAvatarSide = 38;

    struct Services {
        PetSocialListLogic::Services list;
        std::function<void(const QString &)> toast; // none: the application's toast
    };

    explicit PetFriendsPanel(std::function<void(qint64 userId)> onVisit);
    PetFriendsPanel(std::function<void(qint64 userId)> onVisit, Services services, QWidget *parent = nullptr);
    ~PetFriendsPanel() override;

    PetSocialListLogic &logic() const { return *m_logic; }
    QLineEdit *searchField() const { return m_search; }
    // The rows shown now, in order; each is pressable only when it can be visited.
    const QList<PetPressable *> &rows() const;
    // What row `index` shows, in reading order: the nick, the side text ("串门" or the
    // record's time), the body, a record's gift note as shown.
    QStringList rowTexts(qsizetype index) const;
    PetPressable *tab(bool history) const;
    PetGameButton *openButton() const { return m_open; }
    PetGameButton *retryButton() const { return m_retry; }
    PetGameButton *moreButton() const { return m_more; }
    QLabel *snackLine() const { return m_snack; }
    QLabel *noteLine() const { return m_note; }
    QScrollArea *scrollArea() const { return m_scroll; }

    void selectTab(bool history);
    void visit(qint64 userId);
    // The whole gift note of a record in a bubble by its row (one at a time).
    void showNote(QWidget *row, const QString &note);
    void closeNote();
    QString openNoteTag() const;

private:
    void rebuild();
    void rebuildRows();
    void searchChanged();
    void openCourtyard();

    std::function<void(qint64)> m_onVisit;
    Services m_services;
    std::shared_ptr<PetSocialListLogic> m_logic;
    std::unique_ptr<AccountRequestGuard> m_guard;
    core::TimerHandle m_debounce;
    QWidget *m_tabs = nullptr;
    QWidget *m_searchHeader = nullptr;
    QLineEdit *m_search = nullptr;
    QScrollArea *m_scroll = nullptr;
    PetFriendRowColumn *m_rowsColumn = nullptr;
    PetGameButton *m_open = nullptr;
    QLabel *m_snack = nullptr;
    QLabel *m_note = nullptr;
    PetGameButton *m_retry = nullptr;
    PetGameButton *m_more = nullptr;
    // What the rows show, to keep the rows whose entry did not change (compared field by
    // field: appending a page to a long list touches only the new rows; a changed entry
    // changes its row in place).
    QList<PetFriendEntity> m_shownFriends;
    QList<PetSocialRecordEntity> m_shownRecords;
    bool m_rowsHistory = false;
    QString m_noteTag;
    std::unique_ptr<DialogHandle> m_noteBubble;
    PetChangeNotifier::Subscription m_subscription;
};
