#pragma once

// A scrolling column of a header, keyed rows and a footer that keeps the reader's place.
// Rows come from a CircleRetainedRows source; only the rows within the viewport and one
// viewport above and below have widgets, taken from a pool per kind; row heights are
// cached per (key, row revision, width), measured by the source where it can, else by a
// bound widget.
//
// The owner raises the revision before a change whose rows should stay put and passes
// it with the new keys to configure(): the list then moves the scroll value, in the same
// layout pass and before anything is painted, so that the first visible keyed row that
// did not move stands where it stood. A new identity (another sort, filter or account)
// never corrects; neither does a change while the user scrolls (the slider held, a wheel
// turn in the last 100 ms, or a scroll animation). Without retention (the feed) the
// list only lays out.

#include "pages/circle/kit/circle_list_anchor.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QList>
#include <QMargins>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>
#include <vector>

class CircleRetainedRows {
public:
    virtual ~CircleRetainedRows() = default;
    virtual int rowCount() const = 0;
    // The row's identity; none for a row that never anchors.
    virtual std::optional<QString> rowKey(int row) const = 0;
    // Widgets are pooled per kind.
    virtual QString rowKind(int row) const { return QString(); }
    // Raised by the source when the row's content changed (its height may differ).
    virtual qint64 rowRevision(int row) const { return 0; }
    virtual QWidget *createRow(const QString &kind) = 0;
    virtual void bindRow(QWidget *widget, int row) = 0;
    // The height at `width` without a widget; -1 to measure a bound widget instead.
    virtual int measureRow(int row, int width) { return -1; }
};

class CircleRetainedSliverList : public QAbstractScrollArea {
public:
    using Key = QString;
    static constexpr qint64 kWheelScrollingMs = 100;

    explicit CircleRetainedSliverList(QWidget *parent = nullptr);
    ~CircleRetainedSliverList() override;

    void setRows(CircleRetainedRows *rows); // not owned
    // Owned; null removes.
    void setHeader(QWidget *header);
    void setFooter(QWidget *footer);
    QWidget *header() const { return m_header; }
    QWidget *footer() const { return m_footer; }
    void setInsets(const QMargins &header, const QMargins &rows, const QMargins &footer);
    void setRetention(bool retain) { m_retain = retain; }
    bool retention() const { return m_retain; }

    // A new configuration: revision, identity, the row keys in row order (none for a row
    // without key) and the rows the owner may have moved. Lays out at once.
    void configure(qint64 revision, const QVariant &identity, const QList<std::optional<Key>> &keys,
                   const QSet<Key> &candidates = {});
    // Lays out again with the keys of the source (no retention step): for row changes
    // that need no place keeping, a header or footer that changed, or the feed.
    void relayout();
    // Forgets the cached heights (a change of look that changes every row).
    void invalidateHeights();

    void setScrollAnimating(bool animating) { m_animating = animating; }
    bool isUserScrolling() const;
    void scrollToTop();
    // Called after every change of the scroll value with the value and its maximum.
    std::function<void(int value, int maximum)> onScrolled;

    // ---- introspection (tests, benchmarks) ----
    const QList<CircleListAnchor<Key>> &anchors() const { return m_anchors; }
    bool hasPendingAnchors() const { return m_pending.has_value(); }
    // The widget bound to `row` now, or null.
    QWidget *rowWidget(int row) const;
    int liveRowWidgetCount() const;
    int pooledRowWidgetCount() const;
    // The row's box in viewport coordinates (also for rows without a widget).
    QRect rowRect(int row) const;
    int contentHeight() const { return m_contentHeight; }
    int rowsTop() const { return m_rowsTop; }
    int layoutCount() const { return m_layoutCount; }
    int correctionCount() const { return m_correctionCount; }
    // Clears anchors and pending work (also done when the list goes).
    void dispose();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void wheelEvent(QWheelEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool viewportEvent(QEvent *event) override;

private:
    struct Live {
        QWidget *widget = nullptr;
        QString kind;
        QString identity; // key, or "#<row>" for a row without key
        qint64 revision = 0;
    };
    void layoutNow(bool allowCorrection);
    int heightOf(int row, int width);
    QString identityOf(int row) const;
    QList<Key> flatKeys(const QList<std::optional<Key>> &keys) const;
    void placeRows(int value, int viewportHeight, int rowsWidth);
    void captureAnchors(int value, int viewportHeight);

    CircleRetainedRows *m_rows = nullptr;
    QPointer<QWidget> m_header;
    QPointer<QWidget> m_footer;
    QMargins m_headerInsets;
    QMargins m_rowInsets;
    QMargins m_footerInsets;
    bool m_retain = true;

    qint64 m_revision = 0;
    QVariant m_identity;
    QList<std::optional<Key>> m_keys;
    QList<CircleListAnchor<Key>> m_anchors;
    std::optional<QList<CircleListAnchor<Key>>> m_pending;
    std::optional<double> m_removedAnchorOffset;
    QSet<Key> m_relocated;
    double m_lastSegmentOffset = 0;

    std::vector<int> m_offsets; // leading edge of each row within the rows segment
    std::vector<int> m_heights;
    int m_rowsTop = 0;
    int m_layoutWidth = -1;  // the viewport the last full layout was made for
    int m_layoutHeight = -1;
    int m_rowsHeight = 0;
    int m_contentHeight = 0;
    int m_headerHeight = 0;
    int m_footerHeight = 0;
    QHash<QString, int> m_heightCache;
    QHash<QString, Live> m_live; // by row identity
    QHash<QString, QList<QWidget *>> m_pool;
    QHash<QString, QWidget *> m_measurers;

    qint64 m_lastWheelMs = -1'000'000;
    bool m_animating = false;
    bool m_inLayout = false;
    int m_layoutCount = 0;
    int m_correctionCount = 0;
};

// The scroll view of the post detail: the post above, the comment rows, the footer
// below; header insets 28/22/28/0, rows 28 left and right, footer 28/0/28/26.
class CirclePostDetailScrollView : public CircleRetainedSliverList {
public:
    explicit CirclePostDetailScrollView(QWidget *parent = nullptr);
};
