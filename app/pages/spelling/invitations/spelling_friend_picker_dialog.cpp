/*
 * Shows a popup in which the user searches friends and ticks those to invite, then hands the
 * choice to a callback. SpellingFriendPickerDialog::show creates one shared logic object that
 * holds rows, selection and loading state, and wraps the view in a frame. The view sends typing,
 * scrolling and clicks to the logic and redraws when onChanged calls apply. The list model holds
 * bare items that give the rows their height; the visible row widgets are laid over them and come
 * and go with scrolling. m_shownRows, m_rowWidgets and m_loadingRow must match the model at each
 * step.
 */
#include "pages/spelling/invitations/spelling_friend_picker_dialog.h"

#include "pages/circle/kit/circle_author_avatar.h"
#include "pages/circle/kit/circle_panel_card.h"
#include "pages/spelling/invitations/spelling_friend_picker_logic.h"
#include "pages/spelling/kit/room_dialog_options.h"
#include "utils/theme_util.h"
#include "widget/desktop_dialog_action_button.h"
#include "widget/dialog/standard_dialog_frame.h"
#include "widget/plain_text_label.h"
#include "widget/user/user_nickname.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QVBoxLayout>

// One friend: avatar, name, availability, the check mark; an invitable row toggles.
class SpellingFriendPickerRow : public QWidget {
public:
    // The row copies what it needs and does not follow the logic; a later change of selection
    // reaches it through setSelected.
    SpellingFriendPickerRow(const SpellingFriendPickerLogic::Row &row, bool selected, std::function<void()> onTap)
        : m_selectable(row.selectable()), m_selected(selected), m_onTap(std::move(onTap))
    {
        setFixedHeight(SpellingFriendPickerDialog::kRowHeight);
        if (m_selectable) setCursor(Qt::PointingHandCursor);
        // Makes Qt send the hover events that event() below turns into repaints.
        setAttribute(Qt::WA_Hover);
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(16, 0, 16, 0);
        layout->setSpacing(12);
        auto *avatar = new CircleAuthorAvatar(row.user, 38);
        if (!m_selectable) {
            auto *fade = new QGraphicsOpacityEffect(avatar);
            fade->setOpacity(0.52);
            avatar->setGraphicsEffect(fade);
        }
        layout->addWidget(avatar);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        UserNickname::Params name;
        name.text = row.user.nick.value_or(QStringLiteral("好友"));
        name.userId = row.user.id;
        if (row.user.vip) name.vipLevel = row.user.vip->level;
        if (!m_selectable) name.color = ThemeUtil::mutedTextColor();
        texts->addWidget(new UserNickname(name));
        QLabel *availability = PlainTextLabel::create(row.availabilityText(), ThemeUtil::uiFont(12),
                                                      m_selectable ? ThemeUtil::successColor() : ThemeUtil::mutedTextColor());
        availability->setObjectName(QStringLiteral("spellingFriendAvailability"));
        // Inside a list the inherited foreground is the view's text colour; this label
        // keeps its own.
        availability->setForegroundRole(QPalette::WindowText);
        texts->addWidget(availability);
        layout->addLayout(texts, 1);
        // The check mark is painted, not laid out. It begins 36 px from the right edge, and this
        // gap plus the right margin (24 + 16 = 40) keeps the texts clear of it.
        layout->addSpacing(24);
    }

    void setSelected(bool selected)
    {
        if (m_selected == selected) return;
        m_selected = selected;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (m_selectable && underMouse()) p.fillRect(rect(), ThemeUtil::pageBgColor());
        // A 20 px circle, 16 px from the right edge and centred in height: in a row 400 wide it
        // spans x 364 to 384.
        const QRectF mark(width() - 16 - 20, (height() - 20) / 2.0, 20, 20);
        if (m_selected) {
            p.setPen(Qt::NoPen);
            p.setBrush(ThemeUtil::titleColor());
            p.drawEllipse(mark);
            QPen tick(ThemeUtil::containerColor(), 2);
            p.setPen(tick);
            p.drawPolyline(QPolygonF{mark.topLeft() + QPointF(5, 10), mark.topLeft() + QPointF(9, 14),
                                     mark.topLeft() + QPointF(15, 7)});
        } else {
            p.setPen(QPen(ThemeUtil::mutedTextColor(), 1.2));
            p.setBrush(Qt::NoBrush);
            // Pulled in by half the 1.2 px pen, so the outline stays within the same 20 px as the
            // filled mark.
            p.drawEllipse(mark.adjusted(0.6, 0.6, -0.6, -0.6));
        }
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // The row does not flip its own mark. The click goes to the logic, which decides whether
        // the friend may be added.
        if (event->button() == Qt::LeftButton && m_selectable && m_onTap) m_onTap();
    }
    bool event(QEvent *e) override
    {
        if (e->type() == QEvent::HoverEnter || e->type() == QEvent::HoverLeave) update();
        return QWidget::event(e);
    }

private:
    bool m_selectable;
    bool m_selected;
    std::function<void()> m_onTap;
};

namespace {

// The row under the friends while the next page loads: a small spinner, 46 high.
QWidget *pickerLoadingRow()
{
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("spellingFriendPickerLoadingRow"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new CircleSpinner(18, ThemeUtil::mutedTextColor()), 0, Qt::AlignCenter);
    return row;
}

} // namespace

DialogHandle SpellingFriendPickerDialog::show(QList<CircleAuthorEntity> selected, int limit,
                                              std::function<void(std::optional<QList<CircleAuthorEntity>>)> done)
{
    // Shared by the view and both callbacks below, so it lives until the last of them is gone.
    auto logic = std::make_shared<SpellingFriendPickerLogic>(std::move(selected), limit);
    // Tells the two ways of closing apart. It is set before the dialog closes, so onDismiss does
    // not call done a second time with nothing.
    auto finished = std::make_shared<bool>(false);
    DialogOptions options = roomPopupOptions(kTag);
    options.onDismiss = [logic, finished, done] {
        logic->close();
        // Anything but "完成" hands back nothing.
        if (!*finished && done) done(std::nullopt);
    };
    options.builder = [logic, finished, done](const DialogHandle &handle) -> QWidget * {
        const DialogHandle self = handle;
        auto *view = new SpellingFriendPickerView(logic, [self, logic, finished, done] {
            *finished = true;
            if (done) done(logic->selection());
            self.close();
        });
        const QSize window = DialogLayer::host() ? DialogLayer::host()->size() : QSize(1150, 800);
        // 82 % of the window's height, at most 560: a window 650 high gives 533, one 800 high
        // would give 656 and is cut to 560.
        const int height = std::min(int(window.height() * 0.82), 560);
        auto *frame = new StandardDialogFrame({.title = QStringLiteral("邀请好友"),
                                               .content = view,
                                               .onClose = [self] { self.close(); },
                                               .windowFit = StandardDialogFrame::WindowFit{.width = kWidth, .height = height,
                                                                                           .maxHeight = 560}});
        frame->setObjectName(QStringLiteral("spellingFriendPickerDialog"));
        return frame;
    };
    const DialogHandle handle = DialogLayer::show(std::move(options));
    // The view may be built before or after this call: its constructor hooks onChanged and also
    // runs apply() once, so it starts from whatever state the logic has.
    logic->load(true);
    return handle;
}

SpellingFriendPickerView::SpellingFriendPickerView(std::shared_ptr<SpellingFriendPickerLogic> logic,
                                                   std::function<void()> finish, QWidget *parent)
    : QWidget(parent), m_logic(std::move(logic)), m_finish(std::move(finish))
{
    setObjectName(QStringLiteral("spellingFriendPickerView"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 8);
    column->setSpacing(10);
    m_search = new QLineEdit;
    m_search->setPlaceholderText(QStringLiteral("搜索好友昵称"));
    m_search->setFont(ThemeUtil::uiFont(14));
    m_search->setFixedHeight(40);
    m_search->setFrame(false);
    m_search->setStyleSheet(QStringLiteral("QLineEdit{background:%1;color:%2;border-radius:6px;padding:0 10px;}")
                                .arg(ThemeUtil::pageBgColor().name(), ThemeUtil::titleColor().name()));
    // textEdited reports typing by the user and not text set by code, so filling the field from
    // the program starts no search.
    connect(m_search, &QLineEdit::textEdited, this, [this](const QString &text) { m_logic->setSearchText(text); });
    connect(m_search, &QLineEdit::returnPressed, this, [this] { m_logic->submitSearch(); });
    column->addWidget(m_search);

    m_list = new QListView;
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    // Scroll values have to be pixels, because placeRowWidgets divides them by the row height to
    // find the rows in view.
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setUniformItemSizes(true);
    m_model = new QStandardItemModel(m_list);
    m_list->setModel(m_model);
    // No style sheet here: it would take the rows' own text colours away.
    QPalette listPalette = m_list->palette();
    listPalette.setColor(QPalette::Base, Qt::transparent);
    m_list->setPalette(listPalette);
    m_list->viewport()->setAutoFillBackground(false);
    // A scroll step first fills the newly visible rows, then tells the logic how many pixels are
    // left to the bottom: with a maximum of 1000 and a value of 900 it passes 100.
    connect(m_list->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        placeRowWidgets();
        m_logic->loadMoreIfNeeded(m_list->verticalScrollBar()->maximum() - value);
    });
    column->addWidget(m_list, 1);
    // The list, this text and the spinner below share one place in the column with the same
    // stretch; apply shows exactly one of them.
    m_empty = PlainTextLabel::create(QString(), ThemeUtil::uiFont(13), ThemeUtil::mutedTextColor());
    m_empty->setAlignment(Qt::AlignCenter);
    column->addWidget(m_empty, 1);
    // The first page on its way: a small spinner in the middle of the list's place.
    m_waiting = new QWidget;
    m_waiting->setObjectName(QStringLiteral("spellingFriendPickerWaiting"));
    auto *waiting = new QHBoxLayout(m_waiting);
    waiting->addWidget(new CircleSpinner(22, ThemeUtil::titleColor()), 0, Qt::AlignCenter);
    column->addWidget(m_waiting, 1);

    auto *footerRow = new QHBoxLayout;
    m_footer = PlainTextLabel::create(QString(), ThemeUtil::uiFont(13), ThemeUtil::subtitleColor());
    footerRow->addWidget(m_footer, 1);
    footerRow->addWidget(new DesktopDialogActionButton(
        {.label = QStringLiteral("完成"), .onPressed = [this] { if (m_finish) m_finish(); }, .semanticLabel = QStringLiteral("完成选择")}));
    column->addLayout(footerRow);

    // Set once all widgets exist, since apply touches the list, the spinner and both labels. The
    // call right after it draws the first state.
    m_logic->onChanged = [this] { apply(); };
    apply();
}

SpellingFriendPickerView::~SpellingFriendPickerView()
{
    // The dialog's callbacks share the logic, so it can outlive the view. onDismiss closes it too,
    // so close() may run twice on one object.
    m_logic->close();
}

// Brings the model in line with the logic's rows. With 20 friends shown and 40 now loaded, it
// takes the loading row at index 20 away, refreshes the marks of the existing widgets and appends
// items 20 to 39.
void SpellingFriendPickerView::rebuildRows()
{
    const auto &rows = m_logic->rows();
    // The loading row sits below the friends: take it away before rows are added.
    if (m_loadingRow) {
        m_model->removeRow(m_model->rowCount() - 1);
        m_loadingRow = false;
    }
    // Within one generation rows are only appended; a reset's reply starts over.
    if (m_shownGeneration != m_logic->rowsGeneration() || m_shownRows > int(rows.size()) || m_shownRows < 0) {
        // Clearing the model makes the list delete the widgets laid over its rows, so the pointers
        // in m_rowWidgets have to be forgotten with it. A shorter list also ends up here, which
        // keeps the keys used below within rows.
        m_model->clear();
        m_rowWidgets.clear();
        m_shownRows = 0;
        m_shownGeneration = m_logic->rowsGeneration();
    }
    for (auto it = m_rowWidgets.cbegin(); it != m_rowWidgets.cend(); ++it)
        it.value()->setSelected(m_logic->isSelected(rows[it.key()].user));
    // A page goes in as one insertion: the list lays itself out once, not once a row.
    QList<QStandardItem *> added;
    added.reserve(rows.size() - m_shownRows);
    for (int i = m_shownRows; i < rows.size(); ++i) {
        auto *item = new QStandardItem;
        item->setSizeHint(QSize(0, SpellingFriendPickerDialog::kRowHeight));
        added << item;
    }
    if (!added.isEmpty()) m_model->invisibleRootItem()->appendRows(added);
    m_shownRows = int(rows.size());
    // With no friends yet there is no loading row: apply shows the spinner in the middle instead.
    if (m_logic->isLoading() && !rows.isEmpty()) {
        auto *item = new QStandardItem;
        item->setSizeHint(QSize(0, SpellingFriendPickerDialog::kLoadingRowHeight));
        m_model->appendRow(item);
        m_list->setIndexWidget(m_model->index(m_model->rowCount() - 1, 0), pickerLoadingRow());
        m_loadingRow = true;
    }
    // Comes last because a widget can be placed only on an index that the model already has.
    placeRowWidgets();
}

void SpellingFriendPickerView::placeRowWidgets()
{
    // Only the rows in view and a few around them hold a widget: a page of friends or a
    // scroll step builds a handful of rows, however many friends are loaded.
    const auto &rows = m_logic->rows();
    if (rows.isEmpty()) return;
    constexpr int kRow = SpellingFriendPickerDialog::kRowHeight;
    const int top = m_list->verticalScrollBar()->value();
    // Before the list is laid out its height is not known yet: at most the dialog's.
    const int height = std::max(m_list->viewport()->height(), 560);
    // Two spare rows on either side of the view. If rows were 60 high, a scroll value of 1200 and
    // a height of 560 would give first = 20 - 2 = 18 and last = 29 + 2 = 31.
    const int first = std::max(0, top / kRow - 2);
    const int last = std::min(int(rows.size()) - 1, (top + height) / kRow + 2);
    for (auto it = m_rowWidgets.begin(); it != m_rowWidgets.end();) {
        // Widgets go only 8 rows beyond that range, in the same example below 10 or above 39. The
        // slack keeps small scrolls back and forth from dropping and rebuilding the same rows.
        if (it.key() < first - 8 || it.key() > last + 8) {
            // Setting null makes the list delete the old widget, so its entry must leave the map
            // in the same step.
            m_list->setIndexWidget(m_model->index(it.key(), 0), nullptr);
            it = m_rowWidgets.erase(it);
        } else {
            ++it;
        }
    }
    for (int i = first; i <= last; ++i) {
        if (m_rowWidgets.contains(i)) continue;
        // The mark is read from the logic at creation, so a friend picked earlier shows as picked
        // after scrolling back. The click carries the row's index, which holds because rows are
        // just appended until a reset discards the widgets.
        auto *widget = new SpellingFriendPickerRow(rows[i], m_logic->isSelected(rows[i].user), [this, i] { clickRow(i); });
        // The list owns the widget from here on; m_rowWidgets keeps a plain pointer to it.
        m_list->setIndexWidget(m_model->index(i, 0), widget);
        m_rowWidgets.insert(i, widget);
    }
}

int SpellingFriendPickerView::rowWidgetCount() const
{
    return int(m_rowWidgets.size());
}

void SpellingFriendPickerView::apply()
{
    // Runs first so that the model is up to date before the list is shown or hidden.
    rebuildRows();
    const bool empty = m_logic->rows().isEmpty();
    m_list->setVisible(!empty);
    m_waiting->setVisible(empty && m_logic->isLoading());
    m_empty->setVisible(empty && !m_logic->isLoading());
    m_empty->setText(m_logic->emptyText());
    m_footer->setText(m_logic->footerText());
}

void SpellingFriendPickerView::clickRow(int row)
{
    // The index was stored when the widget was made, so it is checked against the rows as they are
    // now.
    if (row < 0 || row >= m_logic->rows().size()) return;
    // A copy, so the friend stays valid even if toggle leads to a change of the rows. The new mark
    // appears when onChanged brings apply round to the row widgets.
    const auto entry = m_logic->rows()[row];
    if (!entry.selectable()) return;
    m_logic->toggle(entry.user);
}
