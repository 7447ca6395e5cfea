#pragma once

// The memo page's left panel pieces: the group chips, the note list (rows or two-column
// cards, under pinned and date headers) and the strip that resizes the panel.
//
// The list is one QListView over flat lines (a header, a row, or a line of up to two
// cards) painted by a delegate, so thousands of notes cost one pass of sectioning and the
// paint of what is on screen. Thumbnails of cards are read in the background when first
// painted and kept per note until the next data load.

#include "data/local/mapper/tb_memo_note.h"
#include "entity/memo/memo_group_entity.h"
#include "entity/memo/memo_note_entity.h"
#include "pages/memo/memo_page_state.h"
#include "core/clock.h"

#include <QAbstractListModel>
#include <QHash>
#include <QImage>
#include <QListView>
#include <QScrollArea>
#include <QSet>
#include <QStyledItemDelegate>

#include <functional>
#include <optional>
#include <vector>

class EmptyDataPlaceholder;
class QHBoxLayout;

// One line of the list.
struct MemoListLine {
    enum class Kind { header, note, cards };
    Kind kind = Kind::note;
    QString label;
    // Indexes into the model's notes; -1 for none (the second card of an odd line).
    int first = -1;
    int second = -1;
};

// What the delegate draws besides the notes.
struct MemoListDisplay {
    bool trash = false;
    bool batch = false;
    bool gallery = false;
    QSet<QString> selected;
    QString currentId;
    MemoNoteSortField sortField = MemoNoteSortField::updatedAt;
};

class MemoNoteListModel : public QAbstractListModel {
public:
    enum Role { kindRole = Qt::UserRole + 1, noteIdRole, secondNoteIdRole };

    // Lines for the sections: in the gallery each section's notes two to a line.
    void setSections(const QList<MemoNoteSection> &sections, bool gallery);
    static std::vector<MemoListLine> linesFor(const QList<MemoNoteSection> &sections, bool gallery);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    const MemoListLine &line(int row) const { return m_lines[size_t(row)]; }
    const MemoNoteEntity &note(int index) const { return m_notes[size_t(index)]; }
    int noteCount() const { return int(m_notes.size()); }
    // The line that shows the note, or -1.
    int rowOf(const QString &noteId) const;
    // Replaces a listed note's copy (a save changed its title or text).
    void updateNote(const MemoNoteEntity &note);

private:
    std::vector<MemoListLine> m_lines;
    std::vector<MemoNoteEntity> m_notes;
    QHash<QString, int> m_noteIndex;
    QHash<QString, int> m_rowIndex;
};

class MemoNoteListView;

class MemoNoteListDelegate : public QStyledItemDelegate {
public:
    static constexpr int kHeaderHeight = 36;
    static constexpr int kRowHeight = 64;
    static constexpr int kTrashRowHeight = 84;
    static constexpr int kCardHeight = 176;
    static constexpr int kCardGap = 10;
    static constexpr int kThumbnailHeight = 106;

    explicit MemoNoteListDelegate(MemoNoteListView *view);
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // The card rectangles of a card line.
    static QRect cardRect(const QRect &line, int slot);

private:
    void paintHeader(QPainter &p, const QRect &rect, const QString &label) const;
    void paintRow(QPainter &p, const QRect &rect, const MemoNoteEntity &note) const;
    void paintCard(QPainter &p, const QRect &rect, const MemoNoteEntity &note) const;

    MemoNoteListView *m_view;
};

class MemoNoteListView : public QListView {
public:
    static constexpr qint64 kLongPressMs = 500;

    explicit MemoNoteListView(QWidget *parent = nullptr);

    // The notes as the page lists them now (nowMs: the date sections' "today").
    void setContent(const QList<MemoNoteEntity> &notes, const MemoListDisplay &display, bool dateGrouping,
                    qint64 nowMs, qint64 loadGeneration);
    // The marks only (selection, open note, batch mode): no new lines.
    void setDisplay(const MemoListDisplay &display);
    void updateNote(const MemoNoteEntity &note);

    const MemoListDisplay &display() const { return m_display; }
    MemoNoteListModel *listModel() const { return m_model; }
    QString hoveredId() const { return m_hovered; }
    // The note under a point of the viewport, or nothing.
    QString noteIdAt(const QPoint &viewportPos) const;
    // Where a note is drawn, in viewport coordinates (empty when not listed).
    QRect noteRect(const QString &noteId) const;
    // The section headers in order (tests and screens).
    QStringList headers() const;
    EmptyDataPlaceholder *emptyPlaceholder() const { return m_empty; }

    std::function<void(const QString &)> onTap;
    std::function<void(const QString &, QPoint windowPos)> onContextMenu;
    std::function<void(const QString &)> onLongPress;

    // The card's thumbnail when read (a null image: none); nothing while it is read. A
    // body not read yet (or changed) starts a read off the UI thread and answers nothing.
    std::optional<QImage> thumbnail(const MemoNoteEntity &note) const;
    // Thumbnail reads started so far (one per card and body).
    qint64 thumbnailReads() const { return m_thumbnailReads; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    QCoro::Task<> readThumbnail(QString noteId, QString body, qint64 generation, qint64 read) const;

    MemoNoteListModel *m_model = nullptr;
    MemoListDisplay m_display;
    QString m_hovered;
    QString m_pressed;
    QPoint m_pressPos;
    bool m_longPressed = false;
    core::TimerHandle m_longPress;
    qint64 m_loadGeneration = 0;
    EmptyDataPlaceholder *m_empty = nullptr;
    struct Thumb {
        qint64 generation = 0;
        qint64 read = 0; // which read answers for it
        QString body;    // the body it was read from
        bool done = false;
        QImage image;
    };
    mutable QHash<QString, Thumb> m_thumbs;
    mutable qint64 m_thumbnailReads = 0;
};

// The chips that filter the list, in a row that scrolls sideways (the wheel too).
class MemoGroupBar : public QScrollArea {
public:
    static constexpr int kHeight = 52;
    static constexpr int kChipMaxWidth = 150;

    explicit MemoGroupBar(QWidget *parent = nullptr);
    // Chips "全部", "未分组" and the groups; the one whose filter is `selected` is lit.
    void setGroups(const QList<MemoGroupEntity> &groups, qint64 allCount, qint64 ungroupedCount,
                   const std::optional<QString> &selected);
    // The chip texts in order.
    QStringList chipTexts() const;
    QWidget *chipAt(int index) const;
    // The offset after a wheel turn: the larger axis of `delta` (the vertical on a tie)
    // added to `offset`, kept within 0..maximum.
    static int scrolledOffset(int offset, int maximum, QPoint delta);

    std::function<void(const std::optional<QString> &)> onChipTapped;

protected:
    void wheelEvent(QWheelEvent *event) override;

private:
    QWidget *m_row = nullptr;
    QHBoxLayout *m_layout = nullptr;
    QList<QWidget *> m_chips;
    QString m_key;
};

// The 4-pixel strip on the list panel's right edge; dragging it resizes the panel.
class MemoResizeHandle : public QWidget {
public:
    static constexpr int kWidth = 4;
    explicit MemoResizeHandle(QWidget *parent = nullptr);

    // The panel's width now; during the drag each move reports the clamped width.
    std::function<int()> currentWidth;
    std::function<void(int)> onResize;
    std::function<void(int)> onResizeEnd;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    std::optional<double> m_startX;
    int m_startWidth = 0;
    int m_width = 0;
};
