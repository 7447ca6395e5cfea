#pragma once

// The content scope an export dialog has chosen for a book's general format (全部,
// 仅正文, 仅大纲), and the check that the dialog still belongs to the account session
// it was opened in. The check runs before every step of an export: an account change
// while the dialog is open (a logout after an expired login, another account) stops
// the export before anything is read or written. Listeners are told of every account
// event and of the application's return to the foreground, so that the dialog redraws
// and its next step sees the new state.

#include "pages/book/catalogue/account_state_watch.h"
#include "pages/book/editor/editor_change_notifier.h"
#include "utils/book_io/common_book_text_codec.h"

#include <QString>

#include <optional>

class BookExportScopeLogic {
public:
    static constexpr const char *kSessionChanged = "账号或书籍数据已变化，请关闭窗口后重新导出";

    BookExportScopeLogic();
    ~BookExportScopeLogic();
    BookExportScopeLogic(const BookExportScopeLogic &) = delete;
    BookExportScopeLogic &operator=(const BookExportScopeLogic &) = delete;

    BookExportScope scope() const { return m_scope; }
    qint64 sessionGeneration() const { return m_sessionGeneration; }
    bool isDisposed() const { return m_disposed; }
    bool isSelecting() const { return m_selecting; }

    // The label of a scope as the scope row shows it.
    static QString label(BookExportScope scope);

    // None while the dialog's session is still the current, ready one; else the text
    // that tells the author to export again. Every scope is allowed.
    std::optional<QString> validate(BookExportScope scope) const;
    // Takes the scope, or answers why not (the scope stays). Ignored (none) while a
    // choice runs or after dispose.
    std::optional<QString> select(BookExportScope scope);
    bool isCurrent() const;

    void onLifecycleChanged(bool resumed) { m_accountWatch.onLifecycleChanged(resumed); }
    void dispose();

    EditorChangeNotifier &changes() { return m_changes; }

private:
    void notify();

    BookExportScope m_scope = BookExportScope::all;
    qint64 m_sessionGeneration = 0;
    bool m_disposed = false;
    bool m_selecting = false;
    EditorChangeNotifier m_changes;
    AccountStateWatch m_accountWatch;
};
