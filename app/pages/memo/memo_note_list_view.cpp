/*
 * Shows the memo list as rows or as a two-column gallery, with the group chips and the width
 * handle beside it. setContent() groups the notes into sections, the model flattens these into
 * lines, and the delegate paints each line from the model's notes and the view's display state.
 * The view finds the note under the pointer itself and reports taps, long presses and context
 * menus through callbacks. Thumbnails are read on demand: painting a card starts the read, and its
 * end repaints the viewport. A load generation and a read number let late answers be recognised
 * and dropped.
 */
#include "pages/memo/memo_note_list_view.h"

#include "core/async.h"
#include "core/later_turn.h"
#include "core/worker_task.h"
#include "data/local/mapper/tb_memo_asset.h"
#include "data/local/writer_session.h"
#include "data/memo/memo_image_reference_util.h"
#include "data/memo/memo_image_util.h"
#include "data/trash_util.h"
#include "pages/memo/memo_date_group_util.h"
#include "pages/memo/memo_editor_components.h"
#include "utils/file_util.h"
#include "utils/image/image_decode.h"
#include "utils/theme_util.h"
#include "widget/empty_data_placeholder.h"
#include "widget/svg_asset_widget.h"
#include "widget/visibility/content_visibility_marks.h"

#include <QContextMenuEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollBar>
#include <QWheelEvent>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>

namespace {

const QColor kMemoListAccent(0x00, 0x99, 0xFF);
constexpr int kMemoListThumbnailEdge = 256;
constexpr int kMemoListSideInset = 6;

QString memoListCheckIcon(bool selected)
{
    return selected ? QStringLiteral("assets/svgs/checkbox_fill.svg") : QStringLiteral("assets/svgs/checkbox_stroke.svg");
}

QColor memoListFaint(QColor color, double alpha)
{
    color.setAlphaF(alpha);
    return color;
}

// The title, then the hidden badge right after it; gives nothing.
void paintMemoListTitle(QPainter &p, const QRectF &box, const QString &title, bool hidden, const QFont &font,
                const QColor &color)
{
    const QString badge = hidden ? QStringLiteral("已隐藏") : QString();
    // Room for the badge is taken off before the title is shortened. In a box of 200 with 50 for
    // badge and gap, the title gets 150; in a box narrower than the badge it gets 0, not a
    // negative width.
    const double badgeWidth = hidden ? ContentVisibilityBadge::sizeFor(badge).width() + ContentVisibilityTitle::kGap : 0;
    p.setFont(font);
    const QFontMetricsF metrics(font);
    const QString shown = metrics.elidedText(title, Qt::ElideRight, std::max(0.0, box.width() - badgeWidth));
    p.setPen(color);
    p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    if (hidden) {
        const QSizeF size = ContentVisibilityBadge::sizeFor(badge);
        // Measured from the shortened text, so the badge follows a short title directly and does
        // not stand at the box's right end.
        const double x = box.left() + metrics.horizontalAdvance(shown) + ContentVisibilityTitle::kGap;
        ContentVisibilityBadge::paint(p, QPointF(x, box.center().y() - size.height() / 2), badge);
    }
}

} // namespace

// ---- model ----------------------------------------------------------------------------

std::vector<MemoListLine> MemoNoteListModel::linesFor(const QList<MemoNoteSection> &sections, bool gallery)
{
    std::vector<MemoListLine> lines;
    // Counts notes across all sections, so that a line's numbers are positions in the model's flat
    // note list. In a gallery, sections of 3 and 2 notes give the card lines (0, 1), (2, -1) and
    // (3, 4): a line never mixes two sections, and -1 marks an empty second slot.
    int index = 0;
    for (const MemoNoteSection &section : sections) {
        if (section.label) lines.push_back(MemoListLine{MemoListLine::Kind::header, *section.label});
        const int count = int(section.notes.size());
        if (gallery) {
            for (int i = 0; i < count; i += 2) {
                lines.push_back(MemoListLine{MemoListLine::Kind::cards, {}, index + i, i + 1 < count ? index + i + 1 : -1});
            }
        } else {
            for (int i = 0; i < count; ++i) lines.push_back(MemoListLine{MemoListLine::Kind::note, {}, index + i});
        }
        index += count;
    }
    return lines;
}

void MemoNoteListModel::setSections(const QList<MemoNoteSection> &sections, bool gallery)
{
    // Notes, lines and both lookups are replaced between begin and end of the reset, so the view
    // never sees lines that point into an older note list.
    beginResetModel();
    m_notes.clear();
    m_noteIndex.clear();
    m_rowIndex.clear();
    for (const MemoNoteSection &section : sections) {
        for (const MemoNoteEntity &note : section.notes) {
            // The notes are laid out in the same order in which linesFor() counts them. The two
            // loops have to stay in step, or lines would show the wrong notes.
            m_noteIndex.insert(note.id, int(m_notes.size()));
            m_notes.push_back(note);
        }
    }
    m_lines = linesFor(sections, gallery);
    for (size_t row = 0; row < m_lines.size(); ++row) {
        const MemoListLine &l = m_lines[row];
        // Both notes of a card line lead to the same row.
        if (l.first >= 0) m_rowIndex.insert(m_notes[size_t(l.first)].id, int(row));
        if (l.second >= 0) m_rowIndex.insert(m_notes[size_t(l.second)].id, int(row));
    }
    endResetModel();
}

int MemoNoteListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_lines.size());
}

QVariant MemoNoteListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_lines.size())) return {};
    const MemoListLine &l = m_lines[size_t(index.row())];
    switch (role) {
    case kindRole:
        return int(l.kind);
    case noteIdRole:
        return l.first >= 0 ? m_notes[size_t(l.first)].id : QString();
    case secondNoteIdRole:
        return l.second >= 0 ? m_notes[size_t(l.second)].id : QString();
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        if (l.kind == MemoListLine::Kind::header) return l.label;
        return l.first >= 0 ? m_notes[size_t(l.first)].displayTitle() : QString();
    default:
        return {};
    }
}

int MemoNoteListModel::rowOf(const QString &noteId) const
{
    return m_rowIndex.value(noteId, -1);
}

void MemoNoteListModel::updateNote(const MemoNoteEntity &note)
{
    const int i = m_noteIndex.value(note.id, -1);
    // An id that is not in the list is ignored.
    if (i < 0) return;
    // Replaced in place: the note keeps its line even if its new values would sort it elsewhere.
    // Only setSections() moves notes.
    m_notes[size_t(i)] = note;
    const int row = rowOf(note.id);
    // The change is announced for the whole line, so a card's neighbour is painted again too.
    if (row >= 0) emit dataChanged(index(row), index(row));
}

// ---- delegate -------------------------------------------------------------------------

MemoNoteListDelegate::MemoNoteListDelegate(MemoNoteListView *view) : QStyledItemDelegate(view), m_view(view) {}

QSize MemoNoteListDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const
{
    const auto kind = MemoListLine::Kind(index.data(MemoNoteListModel::kindRole).toInt());
    const int width = m_view->viewport()->width();
    switch (kind) {
    case MemoListLine::Kind::header:
        return {width, kHeaderHeight};
    case MemoListLine::Kind::cards:
        // The gap is part of the line height. cardRect() begins half a gap down, which leaves half
        // above the cards and half below.
        return {width, kCardHeight + kCardGap};
    case MemoListLine::Kind::note:
        break;
    }
    // Rows in the trash are taller because paintRow() adds a third text line there.
    return {width, m_view->display().trash ? kTrashRowHeight : kRowHeight};
}

QRect MemoNoteListDelegate::cardRect(const QRect &line, int slot)
{
    // Both side insets and one gap come off the line, and the rest is halved: 301 pixels left give
    // two cards of 150, with one pixel unused at the right. The slot is 0 for the left card and 1
    // for the right one. Painting, hit testing and noteRect() share this function, so a card is
    // hit exactly where it is drawn.
    const int inner = line.width() - 2 * kMemoListSideInset - kCardGap;
    const int width = std::max(0, inner / 2);
    const int x = line.left() + kMemoListSideInset + slot * (width + kCardGap);
    return QRect(x, line.top() + kCardGap / 2, width, kCardHeight);
}

void MemoNoteListDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // Whole notes are needed here, which the roles do not give, so the line and its notes are read
    // straight from the model.
    const MemoNoteListModel *model = m_view->listModel();
    const MemoListLine &l = model->line(index.row());
    QPainter &p = *painter;
    // The view uses one painter for many items; without save and restore, fonts, pens and hints
    // would leak into the next one.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    switch (l.kind) {
    case MemoListLine::Kind::header:
        paintHeader(p, option.rect, l.label);
        break;
    case MemoListLine::Kind::note:
        paintRow(p, option.rect, model->note(l.first));
        break;
    case MemoListLine::Kind::cards:
        paintCard(p, cardRect(option.rect, 0), model->note(l.first));
        if (l.second >= 0) paintCard(p, cardRect(option.rect, 1), model->note(l.second));
        break;
    }
    p.restore();
}

void MemoNoteListDelegate::paintHeader(QPainter &p, const QRect &rect, const QString &label) const
{
    const QRectF text(rect.left() + 14, rect.top() + 8, rect.width() - 28, rect.height() - 12);
    p.setFont(ThemeUtil::uiFont(14, QFont::Bold));
    p.setPen(ThemeUtil::titleColor());
    p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, label);
    p.fillRect(QRectF(rect.left() + 14, rect.bottom() - 1, rect.width() - 28, 0.5),
               ThemeUtil::containerSeparatorColor());
}

void MemoNoteListDelegate::paintRow(QPainter &p, const QRect &rect, const MemoNoteEntity &note) const
{
    const MemoListDisplay &d = m_view->display();
    // The open note is tested before the hovered one, so hovering over it does not change its
    // background.
    const bool open = note.id == d.currentId;
    const QRectF box = QRectF(rect).adjusted(kMemoListSideInset, 2, -kMemoListSideInset, -2);
    if (open) {
        QPainterPath path;
        path.addRoundedRect(box, 6, 6);
        p.fillPath(path, memoListFaint(kMemoListAccent, 0.1));
    } else if (note.id == m_view->hoveredId()) {
        QPainterPath path;
        path.addRoundedRect(box, 6, 6);
        p.fillPath(path, ThemeUtil::pageBgColor());
    }
    double x = box.left() + 10;
    // The check box takes 16 pixels and a gap of 8. Moving x before the width is worked out makes
    // title and preview shorter by the same 24.
    if (d.batch) {
        SvgAssetWidget::paint(p, QRectF(x, box.top() + 10, 16, 16), memoListCheckIcon(d.selected.contains(note.id)), 16,
                              d.selected.contains(note.id) ? QColor() : ThemeUtil::subtitleColor());
        x += 24;
    }
    const double width = box.right() - 10 - x;
    paintMemoListTitle(p, QRectF(x, box.top() + 8, width, 20), note.displayTitle(), note.visibilityHidden,
               ThemeUtil::uiFont(14, QFont::Medium), open ? kMemoListAccent : ThemeUtil::titleColor());
    const qint64 now = core::Clock::instance().nowMs();
    p.setFont(ThemeUtil::uiFont(12));
    p.setPen(ThemeUtil::subtitleColor());
    const QFontMetricsF metrics(p.font());
    QString preview;
    if (d.trash) {
        preview = QStringLiteral("删除于 ") + MemoDateGroupUtil::listTimeLabel(note.deletedAt, now) +
                  QStringLiteral("  ") + MemoPageState::previewText(note);
    } else {
        preview = MemoPageState::listTimeLabel(note, d.sortField, now) + QStringLiteral("  ") +
                  MemoPageState::previewText(note);
    }
    const QRectF line(x, box.top() + 32, width, 18);
    p.drawText(line, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               metrics.elidedText(preview, Qt::ElideRight, width));
    // The time left sits 22 below the preview, at 54 from the top of the box.
    if (d.trash) {
        const QString left = QStringLiteral("剩余保留时间: ") + TrashUtil::instance().getRemainingTime(note.deletedAt);
        p.drawText(line.translated(0, 22), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   metrics.elidedText(left, Qt::ElideRight, width));
    }
}

void MemoNoteListDelegate::paintCard(QPainter &p, const QRect &rect, const MemoNoteEntity &note) const
{
    const MemoListDisplay &d = m_view->display();
    const QRectF box = QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath card;
    card.addRoundedRect(box, 8, 8);
    p.fillPath(card, ThemeUtil::containerColor());
    // Open above selected above hovered.
    std::optional<QColor> border;
    if (note.id == d.currentId) {
        border = memoListFaint(kMemoListAccent, 0.45);
    } else if (d.selected.contains(note.id)) {
        border = kMemoListAccent;
    } else if (note.id == m_view->hoveredId()) {
        border = ThemeUtil::containerSeparatorColor();
    }
    if (border) {
        p.setPen(QPen(*border, 1.5));
        p.drawPath(card);
    }
    const QRectF thumb(box.left() + 8, box.top() + 8, box.width() - 16, kThumbnailHeight);
    QPainterPath clip;
    clip.addRoundedRect(thumb, 6, 6);
    p.fillPath(clip, ThemeUtil::isDarkMode() ? QColor(0x2A, 0x2D, 0x33) : QColor(0xF2, 0xF3, 0xF5));
    // This call may start a read and give nothing at first. The card then shows its text, and it
    // is painted again when the read has ended.
    const std::optional<QImage> image = m_view->thumbnail(note);
    if (image && !image->isNull()) {
        // The clip has to be undone before the title and preview are drawn, as these lie outside
        // the thumbnail.
        p.save();
        p.setClipPath(clip);
        // The picture is scaled to cover the frame and centred, and the clip cuts off the rest. A
        // picture of 400 x 200 in a frame of 160 x 100 is drawn at 200 x 100 and loses 20 at each
        // side.
        const QSizeF size = QSizeF(image->size()).scaled(thumb.size(), Qt::KeepAspectRatioByExpanding);
        QRectF target(QPointF(), size);
        target.moveCenter(thumb.center());
        p.drawImage(target, *image);
        p.restore();
    } else {
        // The note's first words stand where it has no picture.
        p.setFont(ThemeUtil::uiFont(11));
        p.setPen(ThemeUtil::subtitleColor());
        // Cut to 120 characters before the white space is folded, so a long note costs no more
        // than a short one at each paint.
        const QString text = note.plainText.left(120).simplified();
        p.drawText(thumb.adjusted(8, 8, -8, -8), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                   text.isEmpty() ? QStringLiteral("无其他文本") : text);
    }
    if (note.visibilityHidden) {
        ContentVisibilityBadge::paint(p, thumb.topLeft() + QPointF(ContentVisibilityBadge::kInset, ContentVisibilityBadge::kInset),
                                      QStringLiteral("已隐藏"));
    }
    double x = box.left() + 10;
    const double titleTop = thumb.bottom() + 10;
    if (d.batch) {
        SvgAssetWidget::paint(p, QRectF(x, titleTop + 2, 14, 14), memoListCheckIcon(d.selected.contains(note.id)), 14,
                              d.selected.contains(note.id) ? QColor() : ThemeUtil::subtitleColor());
        x += 20;
    }
    const double width = box.right() - 10 - x;
    // The hidden flag is passed as false because the badge already stands on the thumbnail.
    paintMemoListTitle(p, QRectF(x, titleTop, width, 18), note.displayTitle(), false, ThemeUtil::uiFont(13, QFont::Medium),
               ThemeUtil::titleColor());
    const qint64 now = core::Clock::instance().nowMs();
    p.setFont(ThemeUtil::uiFont(11));
    p.setPen(ThemeUtil::subtitleColor());
    const QString preview = MemoPageState::listTimeLabel(note, d.sortField, now) + QStringLiteral("  ") +
                            MemoPageState::previewText(note);
    // The preview begins at the card's left edge in batch mode too: it runs below the check box,
    // not beside it.
    const double previewWidth = box.width() - 20;
    p.drawText(QRectF(box.left() + 10, titleTop + 24, previewWidth, 16), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               QFontMetricsF(p.font()).elidedText(preview, Qt::ElideRight, previewWidth));
}

// ---- view -----------------------------------------------------------------------------

MemoNoteListView::MemoNoteListView(QWidget *parent) : QListView(parent)
{
    m_model = new MemoNoteListModel;
    m_model->setParent(this);
    setModel(m_model);
    setItemDelegate(new MemoNoteListDelegate(this));
    // Headers, rows and card lines differ in height; uniform sizes would make the view take one
    // item's size for all.
    setUniformItemSizes(false);
    // The first screen is laid out at once, the rest of a long list in batches while idle.
    setLayoutMode(QListView::Batched);
    setBatchSize(100);
    // Which notes are open or ticked comes with MemoListDisplay and is painted by the delegate, so
    // Qt's own selection stays off.
    setSelectionMode(QAbstractItemView::NoSelection);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    // Needed for hovering: without tracking, move events come only while a button is held down.
    setMouseTracking(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    m_empty = new EmptyDataPlaceholder(QStringLiteral("暂无备忘录"), this);
    m_empty->hide();
}

void MemoNoteListView::setContent(const QList<MemoNoteEntity> &notes, const MemoListDisplay &display,
                                  bool dateGrouping, qint64 nowMs, qint64 loadGeneration)
{
    m_display = display;
    // A new generation empties the cache, and reads still under way compare their generation and
    // drop their answer. Within one generation the thumbnails are kept and matched by body.
    if (loadGeneration != m_loadGeneration) {
        m_loadGeneration = loadGeneration;
        m_thumbs.clear();
    }
    QList<MemoNoteSection> sections;
    if (display.trash) {
        // The trash is one section without a label, in the order given. An empty trash gives no
        // section at all.
        if (!notes.isEmpty()) sections.append(MemoNoteSection{std::nullopt, notes});
    } else {
        sections = MemoPageState::noteSectionList(notes, display.sortField, dateGrouping, nowMs);
    }
    // The trash is shown as rows even when the gallery is switched on.
    m_model->setSections(sections, display.gallery && !display.trash);
    // The placeholder gets its text when it is made, so switching between list and trash needs a
    // new one.
    delete m_empty;
    m_empty = new EmptyDataPlaceholder(display.trash ? QStringLiteral("回收站为空") : QStringLiteral("暂无备忘录"), this);
    m_empty->setGeometry(rect());
    m_empty->setVisible(notes.isEmpty());
}

void MemoNoteListView::setDisplay(const MemoListDisplay &display)
{
    // Only repaints. Lines and their heights stay as they were built, so a change of trash,
    // gallery, sorting or grouping has to come through setContent().
    m_display = display;
    viewport()->update();
}

void MemoNoteListView::updateNote(const MemoNoteEntity &note)
{
    m_model->updateNote(note);
}

QString MemoNoteListView::noteIdAt(const QPoint &viewportPos) const
{
    const QModelIndex index = indexAt(viewportPos);
    if (!index.isValid()) return {};
    const MemoListLine &l = m_model->line(index.row());
    if (l.kind == MemoListLine::Kind::note) return m_model->note(l.first).id;
    // Headers carry no note. On a card line the gaps, the side insets and an empty second slot
    // give an empty id too, so only a point on a card counts.
    if (l.kind != MemoListLine::Kind::cards) return {};
    const QRect line = visualRect(index);
    if (MemoNoteListDelegate::cardRect(line, 0).contains(viewportPos)) return m_model->note(l.first).id;
    if (l.second >= 0 && MemoNoteListDelegate::cardRect(line, 1).contains(viewportPos)) return m_model->note(l.second).id;
    return {};
}

QRect MemoNoteListView::noteRect(const QString &noteId) const
{
    const int row = m_model->rowOf(noteId);
    if (row < 0) return {};
    const QRect line = visualRect(m_model->index(row));
    const MemoListLine &l = m_model->line(row);
    if (l.kind == MemoListLine::Kind::cards) {
        // The row was found through this id, so if it is not the first card's it must be the
        // second's.
        return MemoNoteListDelegate::cardRect(line, m_model->note(l.first).id == noteId ? 0 : 1);
    }
    return line;
}

QStringList MemoNoteListView::headers() const
{
    QStringList labels;
    for (int row = 0; row < m_model->rowCount(); ++row) {
        if (m_model->line(row).kind == MemoListLine::Kind::header) labels << m_model->line(row).label;
    }
    return labels;
}

std::optional<QImage> MemoNoteListView::thumbnail(const MemoNoteEntity &note) const
{
    // Painting never reads a body: a card whose body is new (or changed) starts a read
    // and shows its text until the read has answered.
    auto it = m_thumbs.find(note.id);
    // Strings that share their data are recognised by the pointer alone, which spares comparing
    // long bodies at each paint. Only when the pointers differ is the text compared.
    if (it != m_thumbs.end() && (it->body.constData() == note.contentDelta.constData() || it->body == note.contentDelta)) {
        // A read for this very body is under way; no second one is started.
        if (!it->done) return std::nullopt;
        return it->image;
    }
    Thumb &entry = m_thumbs[note.id];
    // Drops the picture of the older body. The entry is filled before the read starts, because the
    // read later finds itself in it by number.
    entry = Thumb{};
    entry.generation = m_loadGeneration;
    entry.body = note.contentDelta;
    entry.read = ++m_thumbnailReads;
    core::spawnDetached(readThumbnail(note.id, note.contentDelta, m_loadGeneration, entry.read),
                        QStringLiteral("MemoNoteListView.thumbnail"));
    return std::nullopt;
}

QCoro::Task<> MemoNoteListView::readThumbnail(QString noteId, QString body, qint64 generation, qint64 read) const
{
    // The view may be deleted during an await. After one, `self` has to be tested before a member
    // is touched, and it stands first in each condition because m_loadGeneration is itself a
    // member.
    QPointer<const MemoNoteListView> self(this);
    QImage image;
    try {
        // The body is read once per change, in a worker.
        MemoImageReferenceParseResult parsed;
        auto work = [body, &parsed]() { parsed = MemoImageReferenceUtil::parse(body); };
        QCoro::Task<void> parsing = core::runInWorker(std::move(work));
        co_await parsing;
        if (!self || generation != m_loadGeneration) co_return;
        // Notes without a picture never reach the database.
        if (!parsed.imageValues.isEmpty()) {
            const TBMemoAsset table(WriterSession::capture());
            QCoro::Task<QList<MemoAssetEntity>> reading = table.findMemoAssetList(noteId, std::nullopt, false);
            const QList<MemoAssetEntity> assets = co_await reading;
            if (!self || generation != m_loadGeneration) co_return;
            const std::optional<MemoThumbnailSource> found = MemoThumbnail::sourceFor(parsed, assets);
            // Any other kind of source leaves the image empty, and the card keeps its text.
            if (found && std::holds_alternative<MemoAssetEntity>(*found)) {
                const std::optional<QString> relative = MemoImageUtil::ownLocalPath(std::get<MemoAssetEntity>(*found));
                std::optional<QString> path;
                if (relative) {
                    QCoro::Task<std::optional<QString>> locating = FileUtil::getFileFromSandBox(*relative);
                    path = co_await locating;
                }
                if (path) {
                    // Reading and decoding the file run on a pool thread, so the lambda holds its
                    // own copy of the path and uses nothing of the view.
                    QFuture<QImage> decoding = QtConcurrent::run([file = *path] {
                        QFile in(file);
                        if (!in.open(QIODevice::ReadOnly)) return QImage();
                        return imagedecode::decodeFirstFrame(in.readAll(), QSize(kMemoListThumbnailEdge, kMemoListThumbnailEdge));
                    });
                    image = co_await core::laterTurn(decoding);
                }
            }
        }
    } catch (const std::exception &) {
        // No thumbnail: the card shows its text instead.
    }
    if (!self || generation != m_loadGeneration) co_return;
    auto it = m_thumbs.find(noteId);
    // A later change of the body started a read of its own.
    if (it == m_thumbs.end() || it->read != read) co_return;
    // Set for an empty image as well. A note whose read failed or found nothing is then not read
    // again at each paint, only after a change of its body or a new generation.
    it->done = true;
    it->image = std::move(image);
    self->viewport()->update();
}

void MemoNoteListView::mousePressEvent(QMouseEvent *event)
{
    const QString id = noteIdAt(event->position().toPoint());
    // A left press on a note is handled here alone; other buttons and empty places go to the base
    // class.
    if (event->button() != Qt::LeftButton || id.isEmpty()) {
        QListView::mousePressEvent(event);
        return;
    }
    m_pressed = id;
    m_pressPos = event->position().toPoint();
    m_longPressed = false;
    QPointer<MemoNoteListView> self(this);
    m_longPress = core::Scheduler::instance().after(
        kLongPressMs,
        [self, id] {
            // The press may have ended or turned into a drag by now, and both clear m_pressed.
            if (!self || self->m_pressed != id) return;
            // Set before the callback, so that the release that follows does not count as a tap.
            self->m_longPressed = true;
            if (self->onLongPress) self->onLongPress(id);
        },
        this);
    event->accept();
}

void MemoNoteListView::mouseMoveEvent(QMouseEvent *event)
{
    const QString id = noteIdAt(event->position().toPoint());
    if (id != m_hovered) {
        m_hovered = id;
        viewport()->update();
    }
    // The distance is the sum of both directions: 5 across and 3 down is 8 and still a press,
    // while 5 and 4 is 9 and ends it. The long press is cancelled with it.
    if (!m_pressed.isEmpty() && (event->position().toPoint() - m_pressPos).manhattanLength() > 8) {
        m_pressed.clear();
        m_longPress.cancel();
    }
    QListView::mouseMoveEvent(event);
}

void MemoNoteListView::mouseReleaseEvent(QMouseEvent *event)
{
    m_longPress.cancel();
    // Cleared before onTap runs, so the callback never finds a press still open.
    const QString pressed = std::exchange(m_pressed, QString());
    // A tap needs the release on the note that was pressed and no long press in between.
    if (event->button() == Qt::LeftButton && !pressed.isEmpty() && !m_longPressed &&
        noteIdAt(event->position().toPoint()) == pressed) {
        if (onTap) onTap(pressed);
        event->accept();
        return;
    }
    QListView::mouseReleaseEvent(event);
}

void MemoNoteListView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // A double click is two taps: the second press starts like the first.
    mousePressEvent(event);
}

void MemoNoteListView::leaveEvent(QEvent *event)
{
    m_hovered.clear();
    viewport()->update();
    QListView::leaveEvent(event);
}

void MemoNoteListView::resizeEvent(QResizeEvent *event)
{
    QListView::resizeEvent(event);
    if (m_empty) m_empty->setGeometry(rect());
    // Row widths follow the viewport.
    scheduleDelayedItemsLayout();
}

void MemoNoteListView::contextMenuEvent(QContextMenuEvent *event)
{
    const QString id = noteIdAt(viewport()->mapFrom(this, event->pos()));
    if (id.isEmpty() || !onContextMenu) return;
    // The position is handed over in the coordinates of the window, not of the list.
    onContextMenu(id, window()->mapFromGlobal(event->globalPos()));
    event->accept();
}

// ---- group chips ----------------------------------------------------------------------

namespace {

class MemoGroupChip : public QWidget {
public:
    MemoGroupChip(QString text, bool selected, QWidget *parent = nullptr)
        : QWidget(parent), m_text(std::move(text)), m_selected(selected),
          m_font(ThemeUtil::uiFont(13, selected ? QFont::Medium : QFont::Normal))
    {
        setObjectName(QStringLiteral("memoGroupChip"));
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(m_text);
        // Measured and drawn with its own font: a style sheet may change the widget's.
        const int textWidth = int(std::ceil(QFontMetricsF(m_font).horizontalAdvance(m_text)));
        // The width has 2 pixels to spare: a text of 40 makes a chip of 64, and painting leaves it
        // 64 - 22 = 42, so rounding does not shorten it. A name that would pass the maximum is
        // shortened with dots.
        setFixedSize(std::min(MemoGroupBar::kChipMaxWidth, textWidth + 24), 30);
    }
    QString text() const { return m_text; }
    bool isSelected() const { return m_selected; }
    std::function<void()> onTap;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 15, 15);
        p.fillPath(path, m_selected ? memoListFaint(kMemoListAccent, 0.12) : ThemeUtil::pageBgColor());
        p.setPen(m_selected ? kMemoListAccent : ThemeUtil::titleColor());
        p.setFont(m_font);
        p.drawText(rect().adjusted(11, 0, -11, 0), Qt::AlignCenter | Qt::TextSingleLine,
                   QFontMetricsF(m_font).elidedText(m_text, Qt::ElideRight, width() - 22));
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Letting go outside the chip cancels the tap.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap) onTap();
    }

private:
    QString m_text;
    bool m_selected;
    QFont m_font;
};

} // namespace

MemoGroupBar::MemoGroupBar(QWidget *parent) : QScrollArea(parent)
{
    setObjectName(QStringLiteral("memoGroupBar"));
    setFixedHeight(kHeight);
    setFrameShape(QFrame::NoFrame);
    // The scroll area does not size the row, so setGroups() has to do it whenever the chips
    // change.
    setWidgetResizable(false);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    horizontalScrollBar()->setFixedHeight(4);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    m_row = new QWidget;
    m_row->setObjectName(QStringLiteral("memoGroupChips"));
    m_row->setAutoFillBackground(false);
    m_row->setAttribute(Qt::WA_NoSystemBackground);
    m_row->setStyleSheet(QStringLiteral("#memoGroupChips { background: transparent; }"));
    m_layout = new QHBoxLayout(m_row);
    m_layout->setContentsMargins(14, 10, 14, 8);
    m_layout->setSpacing(8);
    setWidget(m_row);
}

void MemoGroupBar::setGroups(const QList<MemoGroupEntity> &groups, qint64 allCount, qint64 ungroupedCount,
                             const std::optional<QString> &selected)
{
    // Built again only when something shown changed (not on every redraw of the page).
    QString key = QString::number(allCount) + QLatin1Char('/') + QString::number(ungroupedCount) + QLatin1Char('/') +
                  (selected ? QStringLiteral("s") + *selected : QStringLiteral("n"));
    for (const MemoGroupEntity &group : groups) {
        key += QLatin1Char('|') + group.id + QLatin1Char(':') + group.name + QLatin1Char(':') + QString::number(group.noteCount);
    }
    if (key == m_key && !m_chips.isEmpty()) return;
    m_key = key;
    // The scroll position is kept across the rebuild. It is put back only after the row has its
    // new size, since the scroll bar holds a value to its current range.
    const int offset = horizontalScrollBar()->value();
    // A chip may be the one being clicked: it goes once its event has been handled.
    for (QWidget *chip : std::as_const(m_chips)) {
        m_layout->removeWidget(chip);
        chip->hide();
        chip->deleteLater();
    }
    m_chips.clear();
    const auto add = [this, &selected](const QString &name, qint64 count, const std::optional<QString> &filter) {
        // "No filter" is an empty optional and "ungrouped" an optional with an empty string. These
        // two compare as different, so the first two chips are never both selected.
        auto *chip = new MemoGroupChip(name + QLatin1Char(' ') + QString::number(count), filter == selected, m_row);
        chip->onTap = [this, filter] {
            if (onChipTapped) onChipTapped(filter);
        };
        // Shown now, so the row is measured with it (a child added to a shown parent
        // would only show later).
        chip->show();
        m_layout->addWidget(chip);
        m_chips.append(chip);
    };
    add(QStringLiteral("全部"), allCount, std::nullopt);
    add(QStringLiteral("未分组"), ungroupedCount, QString());
    for (const MemoGroupEntity &group : groups) add(group.name, group.noteCount, group.id);
    m_layout->invalidate();
    m_row->resize(m_layout->sizeHint());
    horizontalScrollBar()->setValue(offset);
}

QStringList MemoGroupBar::chipTexts() const
{
    QStringList texts;
    // The cast holds because setGroups() puts nothing but MemoGroupChip objects into m_chips.
    for (QWidget *chip : m_chips) texts << static_cast<MemoGroupChip *>(chip)->text();
    return texts;
}

QWidget *MemoGroupBar::chipAt(int index) const
{
    // An index outside the list gives null.
    return m_chips.value(index);
}

int MemoGroupBar::scrolledOffset(int offset, int maximum, QPoint delta)
{
    // The axis with the larger movement wins, and a tie goes to the vertical one. From offset 100
    // with a maximum of 130, a delta of (10, 60) gives 160, which is held to 130.
    const int step = std::abs(delta.x()) > std::abs(delta.y()) ? delta.x() : delta.y();
    return std::clamp(offset + step, 0, std::max(0, maximum));
}

void MemoGroupBar::wheelEvent(QWheelEvent *event)
{
    // Pixels when the device gives them; a wheel notch (120) moves 60 pixels. Turning
    // towards the user moves forward.
    QPoint delta = event->pixelDelta();
    if (delta.isNull()) delta = event->angleDelta() / 2;
    QScrollBar *bar = horizontalScrollBar();
    bar->setValue(scrolledOffset(bar->value(), bar->maximum(), -delta));
    // Accepted even when the bar is already at its end, so the wheel does not go on to scroll
    // something behind it.
    event->accept();
}

// ---- resize handle --------------------------------------------------------------------

MemoResizeHandle::MemoResizeHandle(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("memoResizeHandle"));
    setFixedWidth(kWidth);
    setCursor(Qt::SplitHCursor);
}

void MemoResizeHandle::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) return;
    // Global coordinates, because the handle may itself move while the list is resized, which
    // would distort a position measured within it.
    m_startX = event->globalPosition().x();
    m_startWidth = currentWidth ? currentWidth() : 0;
    m_width = m_startWidth;
}

void MemoResizeHandle::mouseMoveEvent(QMouseEvent *event)
{
    // m_startX also tells whether a drag is on: it is set by a left press and emptied by the
    // release.
    if (!m_startX) return;
    // Measured from the start of the drag and not from the last event, so clamping adds up no
    // error. Started at width 300 and x 500, a pointer at 540 asks for 340; after an overshoot the
    // edge meets the pointer again on the way back.
    m_width = MemoPageState::clampListWidth(m_startWidth + (event->globalPosition().x() - *m_startX));
    if (onResize) onResize(m_width);
}

void MemoResizeHandle::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_startX || event->button() != Qt::LeftButton) return;
    // Worked out once more, as the release may come at a place no move event reported.
    m_width = MemoPageState::clampListWidth(m_startWidth + (event->globalPosition().x() - *m_startX));
    // The drag is over before the callbacks run. onResize gets the final width first, then
    // onResizeEnd the same one.
    m_startX.reset();
    if (onResize) onResize(m_width);
    if (onResizeEnd) onResizeEnd(m_width);
}
