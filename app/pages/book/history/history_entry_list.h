#pragma once

// The list of one view of the chapter history dialog: the versions (or replay segments)
// newest first, under a header for each local day, with a "加载更早记录" row while more
// can be loaded. A click selects through the controller; the selection is kept in sight.
//
// Rows and day headers have fixed heights taken from the text scale, so the selected
// row's offset, the list's height and the opening scroll position are arithmetic over
// the loaded entries (`HistoryEntryGeometry`), never a layout of the rows.

#include "entity/history/history_entity.h"
#include "pages/book/history/chapter_history_request.h"
#include "pages/book/editor/editor_change_notifier.h"

#include <QList>
#include <QListView>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class ChapterHistoryController;
class HistoryEntryModel;
class HistoryTextButton;

struct HistoryEntryGeometry {
    static constexpr int kLoadMoreHeight = 42;

    // Two text lines (13 and 11 px at line height 1.25), 6 px between them and 18 px of
    // room; a day header is an 11 px line and 18 px.
    int rowHeight = 0;
    int headerHeight = 0;
    // Per entry, in list order: whether a day header comes first, and the top of its row.
    QList<bool> newDay;
    QList<int> rowTops;
    int total = 0;

    // Entries by creation time (ms), newest first as listed.
    static HistoryEntryGeometry build(const QList<qint64> &times, bool hasMore, double textScale);
    static int rowHeightFor(double textScale);
    static int headerHeightFor(double textScale);

    // The top of row `index`, or 0 when there is none.
    int rowTop(qsizetype index) const;
    // The scroll position that centres a row at `rowTop` in a viewport `viewport` high.
    int centredScroll(int rowTop, int viewport) const;
    // The least movement from `current` that shows the row at `rowTop` whole.
    int revealScroll(int current, int rowTop, int viewport) const;
};

class HistoryEntryList : public QListView {
public:
    // `afterSelection` runs after a click selected an entry without an error (the picker
    // closes itself with it).
    HistoryEntryList(std::shared_ptr<ChapterHistoryController> controller, std::function<void()> afterSelection,
                     QWidget *parent = nullptr);
    ~HistoryEntryList() override;

    // The view this list shows; a list never changes view.
    ChapterHistoryView view() const { return m_view; }
    const HistoryEntryGeometry &geometry() const { return m_geometry; }
    // The text shown while there are no entries ("正在读取…", "暂无记录"); empty otherwise.
    QString placeholderText() const;
    HistoryTextButton *loadMoreButton() const;
    // The row of the entry with `id` (a version's number or a segment's id); -1 if none.
    int rowOf(const QString &id) const;
    QString selectedId() const { return m_selectedId; }
    // What a click on entry `row` does.
    void activateRow(int row);
    int scrollPosition() const;

    // Reads the controller again (it also does so on every notification).
    void apply();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // The entry row under a viewport point (not its day header); -1 if none.
    int entryRowAt(QPoint point) const;
    void applyInitialScroll();
    void scheduleReveal();
    void placeLoadMore();

    std::shared_ptr<ChapterHistoryController> m_controller;
    const ChapterHistoryView m_view;
    std::function<void()> m_afterSelection;
    HistoryEntryModel *m_model = nullptr;
    QPointer<HistoryTextButton> m_loadMore;
    HistoryEntryGeometry m_geometry;
    QString m_selectedId;
    bool m_seenEntries = false;
    bool m_initialScrollPending = false;
    quint64 m_scrollRequest = 0;
    int m_hoverRow = -1;
    int m_pressRow = -1;
    // The lists the rows were made from.
    bool m_builtOnce = false;
    double m_builtScale = 1.0;
    bool m_builtHasMore = false;
    QList<HistoryEntity> m_builtBackups;
    QList<ReplaySegment> m_builtSegments;
    EditorChangeNotifier::Subscription m_subscription;
};
