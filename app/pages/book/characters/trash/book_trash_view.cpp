/*
 * Shows a trash page: a header with a clean button and a done link, above a stack holding a
 * spinner, an empty notice or the list of rows. The view keeps no records itself. User actions go
 * to the BookTrashLogic, whose onChanged calls refresh, and refresh rebuilds the rows from the
 * logic's entries. Menu and dialog callbacks hold the view or the logic weakly, since either may
 * be gone by the time they run.
 */
#include "pages/book/characters/trash/book_trash_view.h"

#include "core/async.h"
#include "pages/book/characters/relations/book_character_relation_list_panel.h"
#include "utils/theme_util.h"
#include "widget/custom_popover_menu.h"
#include "widget/dialog/custom_alert_dialog.h"
#include "widget/empty_data_placeholder.h"
#include "widget/hud_util.h"
#include "widget/mouse_hover.h"
#include "widget/svg_asset_widget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {

// HexArgb keeps the alpha, which a style sheet reads as #AARRGGBB: opaque red becomes #ffff0000.
QString trashViewCssOf(const QColor &c) { return c.name(QColor::HexArgb); }

// One line cut with an ellipsis at the label's width.
class TrashViewElidedLabel : public QLabel {
public:
    TrashViewElidedLabel(const QString &text, int px, const QColor &colour, QFont::Weight weight = QFont::Normal) : m_full(text)
    {
        setFont(ThemeUtil::uiFont(px, weight));
        setStyleSheet(QStringLiteral("color:%1;background:transparent").arg(trashViewCssOf(colour)));
        // The horizontal size hint is ignored, so a long text cannot widen the row. The layout
        // sets the width and resizeEvent cuts the text to it.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setTextFormat(Qt::PlainText);
        setText(text);
    }
    QString fullText() const { return m_full; }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QLabel::resizeEvent(event);
        // Cut from the full text each time, not from what is displayed, so a label that grows
        // wider gets its missing characters back.
        setText(fontMetrics().elidedText(m_full, Qt::ElideRight, std::max(0, width())));
    }

private:
    QString m_full;
};

// A small ring while the first load runs.
class TrashViewSpinner : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(ThemeUtil::placeholderColor(), 2, Qt::SolidLine, Qt::RoundCap));
        // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. The
        // arc starts at the top (90 * 16 = 1440) and runs 270 degrees, leaving the upper right
        // quarter open.
        p.drawArc(QRectF(width() / 2.0 - 8, height() / 2.0 - 8, 16, 16), 90 * 16, 270 * 16);
    }
};

} // namespace

BookTrashView::BookTrashView(std::shared_ptr<BookTrashLogic> logic, Texts texts, std::function<void()> onBack, QWidget *parent)
    : QWidget(parent), m_logic(std::move(logic)), m_texts(std::move(texts)), m_onBack(std::move(onBack))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_header = new QWidget(this);
    m_header->setObjectName(QStringLiteral("trashHeader"));
    m_header->setFixedHeight(44);
    // Installed empty here because rebuildHeader casts the header's layout to QHBoxLayout without
    // checking it.
    new QHBoxLayout(m_header);
    column->addWidget(m_header);

    auto *host = new QWidget(this);
    m_stack = new QStackedLayout(host);
    // The order in which the pages are added matters: spinner 0, empty notice 1, list 2. The list
    // is later selected by its index, the other two by pointer.
    m_spinner = new TrashViewSpinner(host);
    m_stack->addWidget(m_spinner);
    m_empty = new EmptyDataPlaceholder(m_texts.emptyText, host);
    m_empty->setObjectName(QStringLiteral("trashEmpty"));
    m_stack->addWidget(m_empty);
    auto *scroll = new QScrollArea(host);
    scroll->setObjectName(QStringLiteral("trashList"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent}"));
    CharacterPaintedRowList::thinScrollBar(scroll);
    m_listHost = new QWidget;
    m_listHost->setObjectName(QStringLiteral("trashRows"));
    // Limited to this object name, so that the transparent background is not inherited by the
    // widgets inside the rows.
    m_listHost->setStyleSheet(QStringLiteral("#trashRows{background:transparent}"));
    m_rows = new QVBoxLayout(m_listHost);
    m_rows->setContentsMargins(0, 4, 0, 4);
    m_rows->setSpacing(0);
    // The stretch pushes the rows to the top. It must stay the last item, as refresh keeps exactly
    // one item when it clears the layout.
    m_rows->addStretch(1);
    scroll->setWidget(m_listHost);
    m_stack->addWidget(scroll);
    column->addWidget(host, 1);

    rebuildHeader();
    // The logic can outlive the view, because its running coroutines hold it, so its callback must
    // not rely on a bare this.
    QPointer<BookTrashView> guard(this);
    m_logic->onChanged = [guard] {
        if (guard) guard->refresh();
    };
    // Connected and drawn before the load starts. The logic begins in its loading state, so this
    // first call shows the spinner, and the load's result arrives through onChanged.
    refresh();
    m_logic->start();
}

BookTrashView::~BookTrashView()
{
    // Drops the callback and makes a load still in flight discard its result. The logic itself
    // lives on until its last coroutine ends.
    m_logic->close();
}

void BookTrashView::rebuildHeader()
{
    auto *row = static_cast<QHBoxLayout *>(m_header->layout());
    while (QLayoutItem *item = row->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // Hidden at once because deleteLater waits for the event loop, and until then the old
            // widget would still show over the new one.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    // The bottom pixel is left free for the separator that paintEvent draws there.
    row->setContentsMargins(10, 0, 10, 1);
    // While the first load runs the button stays enabled, since an empty list says nothing yet. A
    // click in that time is stopped by the check in confirmClean.
    const bool disabled = m_texts.cleanDisabledWhenEmpty && !m_logic->isLoading() && m_logic->entries().isEmpty();
    QPointer<BookTrashView> self(this);
    auto *clean = new MouseHover({.cursor = disabled ? Qt::ArrowCursor : Qt::PointingHandCursor,
                                  .builder = [disabled](MouseHover *, bool hovering) -> QWidget * {
                                      const QColor colour = disabled   ? ThemeUtil::placeholderColor()
                                                            : hovering ? ThemeUtil::titleColor()
                                                                       : ThemeUtil::mutedTextColor();
                                      return new SvgAssetWidget(
                                          {.assetPath = QStringLiteral("assets/svgs/clear.svg"), .width = 18, .color = colour});
                                  },
                                  .onTap = [self](MouseHover *, QPoint) {
                                      if (self) self->confirmClean();
                                  }});
    clean->setObjectName(QStringLiteral("trashClean"));
    clean->setAccessibleName(m_texts.cleanLabel);
    clean->setEnabled(!disabled);
    clean->setFixedSize(30, 30);
    m_clean = clean;
    row->addWidget(clean);
    row->addStretch(1);
    auto *done = new CharacterLinkButton({.text = QStringLiteral("完成"),
                                          .pixelSize = 13,
                                          .weight = QFont::Medium,
                                          .color = &ThemeUtil::titleColor,
                                          .onTap = [self] {
                                              if (self && self->m_onBack) self->m_onBack();
                                          }});
    done->setObjectName(QStringLiteral("trashDone"));
    done->setFixedHeight(30);
    m_done = done;
    row->addWidget(done);
    update();
}

bool BookTrashView::isSpinnerShown() const
{
    return m_stack->currentWidget() == m_spinner;
}

bool BookTrashView::isEmptyShown() const
{
    return m_stack->currentWidget() == m_empty;
}

QWidget *BookTrashView::rowFor(const QString &entryId) const
{
    // Relies on the object name refresh gives each row, "trashRow:" followed by the entry id.
    // Gives null when no row has that name.
    return m_listHost->findChild<QWidget *>(QStringLiteral("trashRow:") + entryId);
}

void BookTrashView::refresh()
{
    // The header depends on the entries only through the disabled state of the clean button. Pages
    // that never disable it keep the header built in the constructor.
    if (m_texts.cleanDisabledWhenEmpty) rebuildHeader();
    // The loading state ends with the first load and is not entered again, so later reloads leave
    // the old rows on screen until the new entries are in.
    if (m_logic->isLoading()) {
        m_stack->setCurrentWidget(m_spinner);
        return;
    }
    // Takes from the front until only the stretch is left: three rows and the stretch make four
    // items, so the loop runs three times.
    while (m_rows->count() > 1) {
        QLayoutItem *item = m_rows->takeAt(0);
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    const QList<BookTrashEntry> &entries = m_logic->entries();
    if (entries.isEmpty()) {
        m_stack->setCurrentWidget(m_empty);
        return;
    }
    QPointer<BookTrashView> self(this);
    for (int i = 0; i < entries.size(); ++i) {
        // The row's builder captures its own copy, so it does not depend on the logic's list,
        // which the next load replaces.
        const BookTrashEntry entry = entries[i];
        auto *row = new MouseHover({.cursor = Qt::ArrowCursor,
                                    .builder = [entry](MouseHover *, bool hovering) -> QWidget * {
                                        auto *w = new QWidget;
                                        w->setObjectName(QStringLiteral("trashRowFill"));
                                        w->setAttribute(Qt::WA_StyledBackground);
                                        w->setStyleSheet(QStringLiteral("#trashRowFill{background:%1;border-radius:6px}")
                                                             .arg(hovering ? trashViewCssOf(ThemeUtil::pageBgColor())
                                                                           : QStringLiteral("transparent")));
                                        auto *lines = new QVBoxLayout(w);
                                        lines->setContentsMargins(12, 8, 12, 8);
                                        lines->setSpacing(4);
                                        auto *title = new TrashViewElidedLabel(entry.title, 13, ThemeUtil::titleColor(), QFont::DemiBold);
                                        title->setObjectName(QStringLiteral("trashRowTitle"));
                                        lines->addWidget(title);
                                        for (const QString &text : entry.lines) {
                                            auto *more = new TrashViewElidedLabel(text, 11, ThemeUtil::mutedTextColor());
                                            more->setObjectName(QStringLiteral("trashRowLine"));
                                            lines->addWidget(more);
                                        }
                                        return w;
                                    },
                                    .onSecondaryTap = [self, id = entry.id](MouseHover *, QPoint windowPos) {
                                        if (self) self->showItemMenu(id, windowPos);
                                    }});
        row->setObjectName(QStringLiteral("trashRow:") + entry.id);
        if (m_texts.rowAccessible) row->setAccessibleName(m_texts.rowAccessible(entry));
        auto *padded = new QWidget;
        auto *pad = new QHBoxLayout(padded);
        pad->setContentsMargins(6, 0, 6, 0);
        pad->addWidget(row);
        // Inserting at i keeps the order of the entries and leaves the stretch behind them: row 0
        // goes in front of it, row 1 between the two.
        m_rows->insertWidget(i, padded);
    }
    m_stack->setCurrentIndex(2);
}

void BookTrashView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Drawn by the view across its full width on the header's last pixel row, y = 43 for a header
    // 44 high.
    p.fillRect(QRect(0, m_header->height() - 1, width(), 1), ThemeUtil::containerSeparatorColor());
}

void BookTrashView::showItemMenu(const QString &entryId, QPoint windowPos)
{
    // Held weakly so that an open menu does not keep the logic alive. Once restore has started,
    // the coroutine holds the logic itself and can finish after the page is gone.
    std::weak_ptr<BookTrashLogic> weak = m_logic;
    QPointer<BookTrashView> self(this);
    CustomPopoverMenu menu;
    menu.items = {{.title = m_texts.restoreLabel, .onTap = [weak, entryId] {
                       if (auto logic = weak.lock(); logic && !logic->isClosed())
                           core::spawnDetached(logic->restore(entryId), QStringLiteral("BookTrashView.restore"));
                   }},
                  {.title = QStringLiteral("彻底删除"), .color = ThemeUtil::errorColor(), .onTap = [self, entryId] {
                       if (self) self->confirmErase(entryId);
                   }}};
    menu.anchorElement = this;
    menu.itemHeight = 34;
    menu.width = 85;
    // Ignores the offered position and size, so the menu opens where the row was clicked.
    menu.targetOffset = [windowPos](QPoint, QSize) { return windowPos; };
    menu.show();
}

void BookTrashView::confirmErase(const QString &entryId)
{
    std::weak_ptr<BookTrashLogic> weak = m_logic;
    CustomAlertDialog{.title = m_texts.eraseTitle,
                      .content = m_texts.eraseText,
                      .onConfirm = [weak, entryId] {
                          // Captures nothing and takes its values as parameters, because a
                          // coroutine copies its parameters into its frame, while captures live in
                          // the lambda object, which is gone once onConfirm returns. It also turns
                          // the Task of bool into the plain Task handed to spawnDetached; the
                          // result is dropped, as the reload shows the outcome.
                          auto run = [](std::shared_ptr<BookTrashLogic> logic, QString id) -> QCoro::Task<> {
                              QCoro::Task<bool> erasing = logic->erase(id);
                              co_await std::move(erasing);
                          };
                          // Checked when the user confirms, not when the dialog opens, since the
                          // page may have been closed in between.
                          if (auto logic = weak.lock(); logic && !logic->isClosed())
                              core::spawnDetached(run(logic, entryId), QStringLiteral("BookTrashView.erase"));
                      },
                      .clickMaskDismiss = false}
        .show();
}

void BookTrashView::confirmClean()
{
    // Where the button is never disabled, an empty trash passes this check. The clean then erases
    // nothing, returns 0 and reports success.
    if (m_texts.cleanDisabledWhenEmpty && m_logic->entries().isEmpty()) return;
    std::weak_ptr<BookTrashLogic> weak = m_logic;
    CustomAlertDialog{.title = m_texts.cleanTitle,
                      .content = m_texts.cleanText,
                      .onConfirm = [weak] {
                          // Takes the logic as a parameter for the same reason as the erase above,
                          // and so keeps it alive across all the awaits.
                          auto run = [](std::shared_ptr<BookTrashLogic> logic) -> QCoro::Task<> {
                              QCoro::Task<> loading = HUDUtil::showLoading();
                              co_await std::move(loading);
                              QCoro::Task<int> cleaning = logic->clean();
                              // Counts the entries that remain: if 2 of 5 could not be erased, the
                              // toast names 2, and the success text appears only for 0. By then
                              // the logic has already notified and reloaded.
                              const int failed = co_await std::move(cleaning);
                              // A clean that could not erase everything says so; what is
                              // left stays listed.
                              QCoro::Task<> toast = HUDUtil::showToast(
                                  failed == 0 ? QStringLiteral("清空成功") : QStringLiteral("有%1项未能清空，请稍后重试").arg(failed));
                              co_await std::move(toast);
                          };
                          if (auto logic = weak.lock(); logic && !logic->isClosed())
                              core::spawnDetached(run(logic), QStringLiteral("BookTrashView.clean"));
                      },
                      .clickMaskDismiss = false}
        .show();
}
