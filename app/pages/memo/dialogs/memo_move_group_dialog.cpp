#include "pages/memo/dialogs/memo_move_group_dialog.h"

#include "core/async.h"
#include "data/local/mapper/tb_memo_group.h"
#include "data/local/writer_session.h"
#include "data/sync/sync_util.h"
#include "event/app_events.h"
#include "event/event_bus.h"
#include "pages/memo/memo_page.h"
#include "utils/business_text.h"
#include "utils/business_text_input_formatter.h"
#include "utils/id_util.h"
#include "utils/log_util.h"
#include "utils/theme_util.h"
#include "widget/account/group_picker_rows.h"
#include "widget/hud_util.h"
#include "widget/svg_asset_widget.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {


// The painted rows of the group list; a click selects one.
class MemoGroupRows : public QWidget {
public:
    explicit MemoGroupRows(MemoMoveGroupContent *content) : m_content(content)
    {
        setObjectName(QStringLiteral("memoMoveGroupRows"));
        setCursor(Qt::PointingHandCursor);
    }
    void relayout() { setFixedHeight(m_content->rowCount() * MemoMoveGroupContent::kRowHeight + 10); update(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        for (int row = 0; row < m_content->rowCount(); ++row) {
            const QRect r(0, 5 + row * MemoMoveGroupContent::kRowHeight, width(), MemoMoveGroupContent::kRowHeight);
            MemoGroupPickerRow::paint(p, r, row, m_content->rowText(row), row == m_content->selectedRow());
        }
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // A click that comes after the dialog has left the screen chooses nothing.
        if (!isVisible()) return;
        const int row = (int(event->position().y()) - 5) / MemoMoveGroupContent::kRowHeight;
        if (row >= 0 && row < m_content->rowCount()) m_content->selectRow(row);
    }

private:
    MemoMoveGroupContent *m_content;
};

QPushButton *memoMoveGroupButton(const QString &text, const QColor &background, const QColor &foreground)
{
    auto *button = new QPushButton(text);
    button->setFixedSize(76, 30);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 5px; "
                                         "font-size: 12px; }")
                              .arg(background.name(QColor::HexArgb), foreground.name(QColor::HexArgb)));
    return button;
}

} // namespace

DialogHandle MemoMoveGroupDialog::show() const
{
    const auto groupsChanged = onGroupsChanged;
    const auto selected = onSelected;
    return DialogLayer::show({.builder =
                                  [groupsChanged, selected](const DialogHandle &handle) {
                                      auto *content = new MemoMoveGroupContent(handle, groupsChanged, selected);
                                      core::spawnDetached(content->load(), QStringLiteral("MemoMoveGroupDialog.load"));
                                      return content;
                                  },
                              .maskColor = QColor(0, 0, 0, 64),
                              .tag = QString::fromLatin1(kTag),
                              .clickMaskDismiss = false});
}

MemoMoveGroupContent::MemoMoveGroupContent(DialogHandle handle, std::function<void()> onGroupsChanged,
                                           std::function<void(const QString &)> onSelected, QWidget *parent)
    : QWidget(parent), m_handle(std::move(handle)), m_onGroupsChanged(std::move(onGroupsChanged)),
      m_onSelected(std::move(onSelected))
{
    setObjectName(QStringLiteral("memoMoveGroupDialog"));
    setFixedWidth(kMaxWidth);
    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(8);
    shadow->setOffset(0, 0);
    shadow->setColor(ThemeUtil::containerShadowColor());
    setGraphicsEffect(shadow);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 25);
    column->setSpacing(0);

    auto *closeRow = new QHBoxLayout;
    closeRow->setContentsMargins(0, 0, 0, 0);
    closeRow->addStretch(1);
    auto *close = new QPushButton;
    close->setObjectName(QStringLiteral("memoMoveGroupClose"));
    close->setAccessibleName(QStringLiteral("关闭"));
    close->setFixedSize(34, 34);
    close->setFlat(true);
    close->setIcon(QIcon(SvgAssetWidget::render(QStringLiteral("assets/svgs/close.svg"), 12, ThemeUtil::titleColor(), 2)));
    close->setIconSize(QSize(12, 12));
    close->setCursor(Qt::PointingHandCursor);
    closeRow->addWidget(close);
    column->addLayout(closeRow);
    auto *title = new QLabel(QStringLiteral("移动分组"));
    title->setFont(ThemeUtil::uiFont(16, QFont::Medium));
    title->setContentsMargins(30, 0, 0, 0);
    QPalette titlePalette = title->palette();
    titlePalette.setColor(QPalette::WindowText, ThemeUtil::titleColor());
    title->setPalette(titlePalette);
    column->addWidget(title);

    auto *content = new QVBoxLayout;
    content->setContentsMargins(30, 30, 30, 0);
    content->setSpacing(10);
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("memoMoveGroupList"));
    scroll->setFixedHeight(160);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: %1; border-radius: 5px; }")
                              .arg(ThemeUtil::pageBgColor().name()));
    auto *rows = new MemoGroupRows(this);
    rows->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(rows);
    m_rows = rows;
    rows->relayout();
    content->addWidget(scroll);

    auto *createRow = new QWidget;
    createRow->setFixedHeight(44);
    auto *createLayout = new QHBoxLayout(createRow);
    createLayout->setContentsMargins(0, 0, 0, 0);
    createLayout->setSpacing(5);
    m_field = new QLineEdit;
    m_field->setObjectName(QStringLiteral("memoMoveGroupName"));
    m_field->setPlaceholderText(QStringLiteral("请输入新分组名称"));
    m_field->setFrame(false);
    m_field->setFont(ThemeUtil::uiFont(14));
    m_field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; color: %1; }").arg(ThemeUtil::titleColor().name()));
    BusinessTextInputFormatter::forController(m_field, kNameLength, QStringLiteral("tb_memo_group.name"));
    createLayout->addWidget(m_field, 1);
    m_counter = new QLabel;
    m_counter->setObjectName(QStringLiteral("memoMoveGroupCounter"));
    m_counter->setFont(ThemeUtil::uiFont(12));
    QPalette counterPalette = m_counter->palette();
    counterPalette.setColor(QPalette::WindowText, ThemeUtil::subtitleColor());
    m_counter->setPalette(counterPalette);
    createLayout->addWidget(m_counter);
    m_create = new QPushButton(QStringLiteral("创建"));
    m_create->setObjectName(QStringLiteral("memoMoveGroupCreate"));
    m_create->setFlat(true);
    m_create->setCursor(Qt::PointingHandCursor);
    m_create->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; font-size: 13px; font-weight: 500; }")
                                .arg(ThemeUtil::titleColor().name()));
    createLayout->addWidget(m_create);
    content->addWidget(createRow);
    auto *rule = new QWidget;
    rule->setFixedHeight(1);
    rule->setAutoFillBackground(true);
    QPalette rulePalette = rule->palette();
    rulePalette.setColor(QPalette::Window, ThemeUtil::containerSeparatorColor());
    rule->setPalette(rulePalette);
    content->addWidget(rule);
    column->addLayout(content);

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 15, 20, 0);
    buttons->setSpacing(10);
    buttons->addStretch(1);
    m_cancel = memoMoveGroupButton(QStringLiteral("取消"), ThemeUtil::subtitleColor(), ThemeUtil::containerColor());
    m_cancel->setObjectName(QStringLiteral("memoMoveGroupCancel"));
    m_confirm = memoMoveGroupButton(QStringLiteral("确定"), ThemeUtil::titleColor(), ThemeUtil::containerColor());
    m_confirm->setObjectName(QStringLiteral("memoMoveGroupConfirm"));
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_confirm);
    column->addLayout(buttons);

    connect(close, &QPushButton::clicked, this, [this] { m_handle.close(); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { m_handle.close(); });
    connect(m_confirm, &QPushButton::clicked, this, [this] { complete(); });
    connect(m_create, &QPushButton::clicked, this,
            [this] { core::spawnDetached(createGroup(), QStringLiteral("MemoMoveGroupDialog.create")); });
    connect(m_field, &QLineEdit::textChanged, this, [this] { updateCounter(); });
    updateCounter();
}

void MemoMoveGroupContent::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 8, 8);
    p.fillPath(path, ThemeUtil::containerColor());
}

QString MemoMoveGroupContent::rowText(int row) const
{
    if (row == 0) return QStringLiteral("未分组");
    return m_groups.value(row - 1).name;
}

void MemoMoveGroupContent::selectRow(int row)
{
    if (row < 0 || row >= rowCount()) return;
    m_selected = row;
    m_rows->update();
}

QString MemoMoveGroupContent::counterText() const
{
    return QStringLiteral("%1/%2").arg(BusinessText::length(m_field->text())).arg(kNameLength);
}

void MemoMoveGroupContent::updateCounter()
{
    m_counter->setText(counterText());
}

QCoro::Task<> MemoMoveGroupContent::load()
{
    QPointer<MemoMoveGroupContent> self(this);
    QList<MemoGroupEntity> groups;
    try {
        QCoro::Task<QList<MemoGroupEntity>> reading = TBMemoGroup(WriterSession::capture()).findMemoGroupList(std::nullopt, false);
        groups = co_await reading;
    } catch (const std::exception &e) {
        LogUtil::e(QStringLiteral("读取备忘录分组失败：") + QString::fromUtf8(e.what()));
    }
    if (!self) co_return;
    m_groups = std::move(groups);
    m_selected = std::min(m_selected, rowCount() - 1);
    static_cast<MemoGroupRows *>(m_rows)->relayout();
}

QCoro::Task<> MemoMoveGroupContent::createGroup()
{
    QPointer<MemoMoveGroupContent> self(this);
    const QString name = m_field->text().trimmed();
    if (name.isEmpty()) {
        core::spawnDetached(HUDUtil::showToast(QStringLiteral("分组名称不能为空")), QStringLiteral("MemoMoveGroupDialog.blank"));
        co_return;
    }
    m_field->clearFocus();
    try {
        MemoGroupEntity group;
        group.id = IDUtil::getId();
        group.name = name;
        group.sort = MemoPage::nextGroupSort(m_groups);
        const TBMemoGroup table(WriterSession::capture());
        QCoro::Task<qint64> creating = table.createMemoGroup(group);
        co_await creating;
        eventBus.fire(MemoDataChangedEvent{});
        if (!self) co_return;
        QCoro::Task<> reloading = load();
        co_await reloading;
        if (!self) co_return;
        for (int i = 0; i < m_groups.size(); ++i) {
            if (m_groups[i].id == group.id) selectRow(i + 1);
        }
        m_field->clear();
        if (m_onGroupsChanged) m_onGroupsChanged();
    } catch (const std::exception &e) {
        LogUtil::e(QStringLiteral("新建备忘录分组失败：") + QString::fromUtf8(e.what()));
        core::spawnDetached(HUDUtil::showToast(QStringLiteral("分组创建失败，请重试")),
                            QStringLiteral("MemoMoveGroupDialog.createFailed"));
    }
}

void MemoMoveGroupContent::complete()
{
    QString groupId;
    if (m_selected > 0 && m_selected <= m_groups.size()) {
        groupId = SyncUtil::instance().resolveIdentity(QStringLiteral("memoGroup"), m_groups[m_selected - 1].id);
    }
    const auto selected = m_onSelected;
    m_handle.close();
    if (selected) selected(groupId);
}

void MemoMoveGroupContent::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (m_field->hasFocus()) {
            core::spawnDetached(createGroup(), QStringLiteral("MemoMoveGroupDialog.create"));
        } else {
            complete();
        }
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}
