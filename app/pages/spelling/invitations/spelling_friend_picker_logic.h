#pragma once

// The friend picker's state: the friends loaded page by page with their availability,
// the nickname search (reloaded 320 ms after the last change), and the chosen friends in
// the order they were chosen, at most `limit`. Only the reply to the newest request
// counts; a listed friend who cannot be invited now leaves the selection, one not
// listed stays. UI thread only; the dialog owns it.

#include "core/clock.h"
#include "entity/circle/circle_author_entity.h"
#include "entity/room/room_invitation_entity.h"

#include <QList>
#include <QString>

#include <functional>

class ResponseEntity;
#include <memory>

class SpellingFriendPickerLogic : public std::enable_shared_from_this<SpellingFriendPickerLogic> {
public:
    static constexpr int kPageSize = 20;
    static constexpr qint64 kDebounceMs = 320;

    struct Row {
        CircleAuthorEntity user;
        QString availability;
        bool selectable() const;
        // "在线，可邀请", "正在其他拼字房间", "当前不在线".
        QString availabilityText() const;
    };

    SpellingFriendPickerLogic(QList<CircleAuthorEntity> selected, int limit);
    ~SpellingFriendPickerLogic();

    int limit() const { return m_limit; }
    const QList<Row> &rows() const { return m_rows; }
    // Counts the times the rows were started over (a reset's reply): rows of an earlier
    // generation may have changed, rows of the same one were only appended to.
    quint64 rowsGeneration() const { return m_rowsGeneration; }
    const QList<CircleAuthorEntity> &selection() const { return m_selection; }
    bool isSelected(const CircleAuthorEntity &user) const;
    bool isLoading() const { return m_loading; }
    int currentPage() const { return m_currentPage; }
    int totalPages() const { return m_totalPages; }
    const QString &searchText() const { return m_search; }
    // "已选 n/limit".
    QString footerText() const;
    // The empty list's text.
    QString emptyText() const;

    void load(bool reset);
    void loadMoreIfNeeded(int remainingPixels);
    void setSearchText(const QString &text);
    void submitSearch();
    void toggle(const CircleAuthorEntity &user);
    // The dialog went: later replies and the debounce change nothing.
    void close();

    // The reply of the request that counts: its page appended (started over for a
    // reset) or its failure told.
    void _applyReply(const ResponseEntity &reply, bool reset);

    std::function<void()> onChanged;

private:
    void changed() const;

    int m_limit;
    QList<CircleAuthorEntity> m_selection;
    QList<Row> m_rows;
    QString m_search;
    int m_currentPage = 0;
    int m_totalPages = 1;
    bool m_loading = false;
    quint64 m_requestNumber = 0;
    quint64 m_rowsGeneration = 0;
    bool m_closed = false;
    core::TimerHandle m_debounce;
};
