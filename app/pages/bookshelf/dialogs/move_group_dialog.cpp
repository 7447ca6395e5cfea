#include "pages/bookshelf/dialogs/move_group_dialog.h"

#include "core/async.h"
#include "core/clock.h"
#include "pages/bookshelf/logics/bookshelf_environment.h"
#include "pages/bookshelf/widgets/bookshelf_clickable.h"
#include "utils/business_text.h"
#include "utils/business_text_input_formatter.h"
#include "utils/theme_util.h"
#include "widget/desktop_editable_text_context_menu.h"
#include "widget/hud_util.h"
#include "widget/svg_asset_widget.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

void moveGroupToast(const QString &message)
{
    core::spawnDetached(HUDUtil::showToast(message), QStringLiteral("MoveGroupDialog.toast"));
}

QCoro::Task<> moveGroupCreate(QPointer<MoveGroupPanel> panel, std::shared_ptr<GroupPickerModel> model, QString name,
                              std::function<void()> onCreated, std::function<void(bool)> finished)
{
    QCoro::Task<bool> creating = model->createGroup(name);
    const bool created = co_await std::move(creating);
    if (panel) finished(created);
    if (created && onCreated) onCreated();
}

} // namespace

// ---- the list -------------------------------------------------------------------------

MoveGroupList::MoveGroupList(std::shared_ptr<GroupPickerModel> model, std::function<void()> onConfirm, QWidget *parent)
    : QAbstractScrollArea(parent), m_model(std::move(model)), m_onConfirm(std::move(onConfirm))
{
    setObjectName(QStringLiteral("moveGroupList"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFixedHeight(kHeight);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setAutoFillBackground(false);
    viewport()->setCursor(Qt::PointingHandCursor);
    verticalScrollBar()->setSingleStep(kRowHeight / 2);
    verticalScrollBar()->setFocusPolicy(Qt::NoFocus);
    // A thin thumb over the box, as the kit's drop-down lists have.
    verticalScrollBar()->setStyleSheet(
        QStringLiteral("QScrollBar:vertical { width: 4px; background: transparent; margin: 2px 0; border: none; }"
                       "QScrollBar::handle:vertical { background: %1; border-radius: 2px; min-height: 20px; }"
                       "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; border: none; }"
                       "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }")
            .arg(ThemeUtil::subtitleColor().name(QColor::HexArgb)));
    setAccessibleName(QStringLiteral("分组列表"));
}

void MoveGroupList::refresh()
{
    const int content = m_model->rowCount() * kRowHeight;
    verticalScrollBar()->setRange(0, std::max(0, content - viewport()->height()));
    verticalScrollBar()->setPageStep(viewport()->height());
    ensureVisible(m_model->selectedRow());
    viewport()->update();
}

void MoveGroupList::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    refresh();
}

QRect MoveGroupList::rowRect(int row) const
{
    return QRect(0, row * kRowHeight - verticalScrollBar()->value(), viewport()->width(), kRowHeight);
}

int MoveGroupList::rowAt(QPoint position) const
{
    const int row = (position.y() + verticalScrollBar()->value()) / kRowHeight;
    return row >= 0 && row < m_model->rowCount() ? row : -1;
}

void MoveGroupList::ensureVisible(int row)
{
    QScrollBar *bar = verticalScrollBar();
    const int top = row * kRowHeight;
    if (top < bar->value()) bar->setValue(top);
    else if (top + kRowHeight > bar->value() + viewport()->height()) bar->setValue(top + kRowHeight - viewport()->height());
}

void MoveGroupList::paintEvent(QPaintEvent *)
{
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    box.addRoundedRect(QRectF(viewport()->rect()), 5, 5);
    p.fillPath(box, ThemeUtil::pageBgColor());
    p.setClipPath(box);
    const QFont nameFont = ThemeUtil::uiFont(14);
    const QFont badgeFont = ThemeUtil::uiFont(11);
    const QFontMetricsF nameMetrics(nameFont);
    const QFontMetricsF badgeMetrics(badgeFont);
    const QString badge = QStringLiteral("已隐藏");
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const QRect rect = rowRect(row);
        if (!rect.intersects(viewport()->rect())) continue;
        const GroupPickerModel::Row item = m_model->row(row);
        const bool selected = row == m_model->selectedRow();
        // The name, then its hidden badge; the check keeps 20 from the right edge.
        const double checkLeft = rect.right() - 20 - 14;
        const double badgeWidth = item.hidden ? badgeMetrics.horizontalAdvance(badge) + 10 : 0;
        const double nameRoom = std::max(0.0, checkLeft - 10 - 15 - (item.hidden ? badgeWidth + 6 : 0));
        const QString name = nameMetrics.elidedText(item.name, Qt::ElideRight, nameRoom);
        p.setFont(nameFont);
        p.setPen(ThemeUtil::titleColor());
        const QRectF nameRect(rect.left() + 15, rect.top(), nameMetrics.horizontalAdvance(name) + 1, rect.height());
        p.drawText(nameRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, name);
        if (item.hidden) {
            const QRectF tag(nameRect.right() + 6, rect.center().y() - 9, badgeWidth, 18);
            p.setPen(QPen(ThemeUtil::subtitleColor(), 1));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(tag.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
            p.setFont(badgeFont);
            p.drawText(tag, Qt::AlignCenter, badge);
        }
        if (selected) {
            SvgAssetWidget::paint(p, QRectF(checkLeft, rect.center().y() - 7, 14, 14), QStringLiteral("assets/svgs/check.svg"),
                                  14, QColor(0x00, 0x99, 0xFF));
        }
        if (hasFocus() && selected) {
            p.setPen(QPen(QColor(0x00, 0x99, 0xFF, 90), 1));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(rect).adjusted(1.5, 1.5, -1.5, -1.5), 4, 4);
        }
    }
}

void MoveGroupList::mousePressEvent(QMouseEvent *event)
{
    setFocus(Qt::MouseFocusReason);
    const int row = rowAt(event->position().toPoint());
    if (row >= 0) {
        m_model->select(row);
        viewport()->update();
    }
}

void MoveGroupList::keyPressEvent(QKeyEvent *event)
{
    const int selected = m_model->selectedRow();
    switch (event->key()) {
    case Qt::Key_Up:
        m_model->select(std::max(0, selected - 1));
        break;
    case Qt::Key_Down:
        m_model->select(std::min(m_model->rowCount() - 1, selected + 1));
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (m_onConfirm) m_onConfirm();
        return;
    default:
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    ensureVisible(m_model->selectedRow());
    viewport()->update();
}

// ---- the panel ------------------------------------------------------------------------

MoveGroupPanel::MoveGroupPanel(MoveGroupDialog params, DialogCloser close)
    : m_params(std::move(params)), m_close(std::move(close))
{
    setObjectName(QStringLiteral("moveGroupPanel"));
    if (!m_params.environment) m_params.environment = BookshelfEnvironment::current();
    m_model = GroupPickerModel::create(m_params.environment);
    QPointer<MoveGroupPanel> self(this);
    m_model->onChanged = [self] {
        if (self) self->m_list->refresh();
    };
    m_model->onError = [](const QString &message) { moveGroupToast(message); };

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    m_list = new MoveGroupList(m_model, [self] {
        if (self) self->confirm();
    });
    column->addWidget(m_list);

    // The new-group row, 44 high, with a line under it.
    auto *creator = new QWidget;
    auto *creatorColumn = new QVBoxLayout(creator);
    creatorColumn->setContentsMargins(0, 0, 0, 0);
    creatorColumn->setSpacing(0);
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("moveGroupCreateRow"));
    row->setFixedHeight(44);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    m_field = new QLineEdit;
    m_field->setObjectName(QStringLiteral("moveGroupNameField"));
    m_field->setFrame(false);
    m_field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; }"));
    m_field->setFont(ThemeUtil::uiFont(14));
    m_field->setPlaceholderText(QStringLiteral("请输入新分组名称"));
    QPalette pal = m_field->palette();
    pal.setColor(QPalette::Text, ThemeUtil::titleColor());
    pal.setColor(QPalette::PlaceholderText, ThemeUtil::placeholderColor());
    m_field->setPalette(pal);
    BusinessTextInputFormatter::forController(m_field, MoveGroupDialog::kMaxLength,
                                              QString::fromUtf8(MoveGroupDialog::kStorageKey));
    DesktopEditableTextContextMenu::install(m_field);
    line->addWidget(m_field, 1);
    auto *counter = new QLabel(counterText());
    counter->setObjectName(QStringLiteral("moveGroupCounter"));
    counter->setFont(ThemeUtil::uiFont(12));
    QPalette counterPalette = counter->palette();
    counterPalette.setColor(QPalette::WindowText, ThemeUtil::subtitleColor());
    counter->setPalette(counterPalette);
    m_counter = counter;
    line->addWidget(counter);
    QObject::connect(m_field, &QLineEdit::textChanged, counter, [self, counter] {
        if (self) counter->setText(self->counterText());
    });
    m_field->installEventFilter(this);
    const QFont createFont = ThemeUtil::uiFont(13, QFont::Medium);
    auto *create = new BookshelfClickable(
        [createFont](QPainter &p, const QRect &rect, bool hovered) {
            if (hovered) {
                p.setPen(Qt::NoPen);
                p.setBrush(ThemeUtil::pageBgColor());
                p.drawRoundedRect(rect, 5, 5);
            }
            p.setFont(createFont);
            p.setPen(ThemeUtil::titleColor());
            p.drawText(rect, Qt::AlignCenter, QStringLiteral("创建"));
        },
        [self] {
            if (self) self->createGroup();
        });
    create->setObjectName(QStringLiteral("moveGroupCreateButton"));
    create->setAccessibleName(QStringLiteral("创建"));
    create->setFixedSize(QFontMetrics(createFont).horizontalAdvance(QStringLiteral("创建")) + 20, 30);
    m_create = create;
    line->addWidget(create, 0, Qt::AlignVCenter);
    creatorColumn->addWidget(row);
    auto *separator = new QWidget;
    separator->setFixedHeight(1);
    separator->setAutoFillBackground(true);
    QPalette separatorPalette = separator->palette();
    separatorPalette.setColor(QPalette::Window, ThemeUtil::containerSeparatorColor());
    separator->setPalette(separatorPalette);
    creatorColumn->addWidget(separator);
    column->addWidget(creator);

    m_model->reload();
    // The list takes the keys after the first frame, so Enter confirms at once.
    core::Scheduler::instance().nextFrame([self] {
        if (self) self->m_list->setFocus(Qt::OtherFocusReason);
    }, this);
}

MoveGroupPanel::~MoveGroupPanel()
{
    m_model->close();
}

QString MoveGroupPanel::counterText() const
{
    const QString text = m_field ? m_field->text() : QString();
    return QStringLiteral("%1/%2").arg(BusinessText::length(text)).arg(MoveGroupDialog::kMaxLength);
}

void MoveGroupPanel::createGroup()
{
    if (m_creating || isClosing(m_close)) return;
    const QString name = m_field->text(); // as typed: a name of spaces is a name
    if (name.isEmpty()) {
        moveGroupToast(QString::fromUtf8(GroupPickerModel::kEmptyName));
        return;
    }
    m_creating = true;
    m_list->setFocus(Qt::OtherFocusReason);
    QPointer<MoveGroupPanel> self(this);
    core::spawnDetached(moveGroupCreate(self, m_model, name, m_params.onGroupCreated,
                                        [self](bool created) {
                                            if (!self) return;
                                            self->m_creating = false;
                                            if (created) self->m_field->clear();
                                            self->m_list->refresh();
                                        }),
                        QStringLiteral("MoveGroupDialog.create"));
}

void MoveGroupPanel::confirm()
{
    if (isClosing(m_close)) return;
    const QString chosen = m_model->chosenGroupId();
    const auto onSelected = m_params.onSelected;
    m_close([onSelected, chosen] {
        if (onSelected) onSelected(chosen);
    });
}

bool MoveGroupPanel::eventFilter(QObject *watched, QEvent *event)
{
    // Enter in the name field creates the group and goes no further.
    if (watched == m_field && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            createGroup();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void MoveGroupPanel::keyPressEvent(QKeyEvent *event)
{
    // Enter anywhere else confirms.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        confirm();
        return;
    }
    QWidget::keyPressEvent(event);
}

// ---- the dialog -----------------------------------------------------------------------

DialogHandle MoveGroupDialog::show() const
{
    const MoveGroupDialog params = *this;
    auto builder = [params](const DialogHandle &) -> QWidget * {
        const DialogCloser finish = closeOnceThen(QString::fromUtf8(kTag), QStringLiteral("MoveGroupDialog"));
        auto *panel = new MoveGroupPanel(params, finish);
        QPointer<MoveGroupPanel> guard(panel);
        auto closeOnly = [finish] { finish(nullptr); };
        auto *cancel = StandardDialogButton::cancel(closeOnly);
        auto *confirm = StandardDialogButton::confirm([guard] {
            if (guard) guard->confirm();
        });
        cancel->setObjectName(QStringLiteral("moveGroupCancel"));
        confirm->setObjectName(QStringLiteral("moveGroupConfirm"));
        auto *frame = new StandardDialogFrame({.title = QStringLiteral("移动分组"),
                                               .content = panel,
                                               .cancelButton = cancel,
                                               .confirmButton = confirm,
                                               .onClose = closeOnly});
        frame->setObjectName(QStringLiteral("moveGroupDialog"));
        return frame;
    };
    return DialogLayer::show({
        .builder = builder,
        .maskColor = QColor(0, 0, 0, 64),
        .tag = QString::fromUtf8(kTag),
        .clickMaskDismiss = false,
    });
}
