#pragma once

// Tells a logged-in user how the merge of the guest's data ended when it did not end
// cleanly, and offers a retry: backup failed (A), imported but the sealed copy not
// archived (B), not yet restored (C). One dialog at a time; a retry only runs in the
// account session it was offered in.

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>

// The guest state as the account session derives it from a merge outcome.
struct GuestDataFeedbackState {
    bool loggedIn = false;
    qint64 generation = 0;
    std::optional<QString> failureMessage;
    std::optional<QString> archiveNotice;
    bool backupFailed = false;
    bool accountDataMaySync = false;
};

class GuestMigrationFeedback {
public:
    static constexpr const char *kDialogTag = "guest-data-recovery";

    enum class Case { BackupFailed, ArchivePending, NotRestored };

    struct Texts {
        QString title;
        QString content;
        QString confirm;
        QString cancel;
    };

    // Where the state comes from and how a pending merge is resumed: the account
    // session, unless tests put their own in (an empty source puts it back).
    struct Source {
        std::function<GuestDataFeedbackState()> state;
        std::function<QCoro::Task<>()> restorePendingGuestData;
    };
    static void setSource(Source source);

    // Shows the dialog when the guest state calls for it; returns at once.
    static void showIfNeeded();
    // The confirm button: resumes the merge when the session is still `generation`.
    static QCoro::Task<void> _retry(qint64 generation);
    // Resumes a pending merge, then shows the dialog if needed.
    static QCoro::Task<void> restoreAtStartup();

    static bool dialogShown();
    static Case caseFor(const GuestDataFeedbackState &state);
    static Texts textsFor(const GuestDataFeedbackState &state);
};
