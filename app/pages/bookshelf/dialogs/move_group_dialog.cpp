/*
 * Puts a list box and a new-group row over one shared GroupPickerModel: the list reads its rows
 * and selection from the model, and the model's change callback makes the list refresh. Creating a
 * group runs as a detached coroutine and leaves the dialog open with the new group selected.
 * Confirming reads the chosen id first, closes the dialog, and then hands the id to the caller.
 * Since the panel can be destroyed while work is pending, its callbacks go through guarded
 * pointers.
 */
#include "pages/bookshelf/dialogs/move_group_dialog.h"

#include "core/async.h"
#include "core/clock.h"
#include "pages/bookshelf/logics/bookshelf_environment.h"
#include "utils/theme_util.h"
#include "widget/account/group_picker_rows.h"
#include "widget/hud_util.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace {

void moveGroupToast(const QString &message)
{
    core::spawnDetached(HUDUtil::showToast(message), QStringLiteral("MoveGroupDialog.toast"));
}

// The arguments are taken by value because the coroutine outlives the call that starts it. The
// finished callback runs only while the panel exists, but onCreated runs for every created group,
// so the caller learns of it even after the dialog has gone.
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
    : PickerListBox(
          Source{
              .rowCount = [model] { return model->rowCount(); },
              .row =
                  [model](int index) {
                      const GroupPickerModel::Row row = model->row(index);
                      // The second value is the badge text; an empty string means the row has no
                      // badge.
                      return Row{row.name, row.hidden ? QStringLiteral("已隐藏") : QString()};
                  },
              .selectedRow = [model] { return model->selectedRow(); },
              .select = [model](int index) { model->select(index); },
              .paintRow =
                  [model](QPainter &p, const QRect &rect, int index, bool selected) {
                      const GroupPickerModel::Row row = model->row(index);
                      BookGroupPickerRow::paint(p, rect, index, row.name, row.hidden ? QStringLiteral("已隐藏") : QString(),
                                                selected);
                  },
          },
          std::move(onConfirm), parent)
{
    setObjectName(QStringLiteral("moveGroupList"));
    setAccessibleName(QStringLiteral("分组列表"));
}

// ---- the panel ------------------------------------------------------------------------

MoveGroupPanel::MoveGroupPanel(MoveGroupDialog params, DialogCloser close)
    : m_params(std::move(params)), m_close(std::move(close))
{
    setObjectName(QStringLiteral("moveGroupPanel"));
    if (!m_params.environment) m_params.environment = BookshelfEnvironment::current();
    m_model = GroupPickerModel::create(m_params.environment);
    QPointer<MoveGroupPanel> self(this);
    // m_list is still null when this is set; it is assigned before reload() below starts the first
    // load.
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
    auto *creator = m_creator = new PickerCreateRow({
        .objectPrefix = QStringLiteral("moveGroup"),
        .hint = QStringLiteral("请输入新分组名称"),
        .maxLength = MoveGroupDialog::kMaxLength,
        .storageKey = QString::fromUtf8(MoveGroupDialog::kStorageKey),
        .onCreate =
            [self] {
                if (self) self->createGroup();
            },
    });
    m_field = creator->field();
    m_counter = creator->counter();
    m_create = creator->createButton();
    column->addWidget(creator);

    m_model->reload();
    // The list takes the keys after the first frame, so Enter confirms at once.
    core::Scheduler::instance().nextFrame([self] {
        if (self) self->m_list->setFocus(Qt::OtherFocusReason);
    }, this);
}

MoveGroupPanel::~MoveGroupPanel()
{
    // A load or creation may still hold the model; closing it stops the callbacks and makes a
    // pending load drop its rows.
    m_model->close();
}

QString MoveGroupPanel::counterText() const
{
    return m_creator->counterText();
}

void MoveGroupPanel::createGroup()
{
    // Enter and the button can both arrive here, so a second request is ignored until the first
    // has finished.
    if (m_creating || isClosing(m_close)) return;
    const QString name = m_field->text(); // as typed: a name of spaces is a name
    if (name.isEmpty()) {
        moveGroupToast(QString::fromUtf8(GroupPickerModel::kEmptyName));
        return;
    }
    m_creating = true;
    // Focus leaves the name field, which keeps its text until the group has been created.
    m_list->setFocus(Qt::OtherFocusReason);
    QPointer<MoveGroupPanel> self(this);
    core::spawnDetached(moveGroupCreate(self, m_model, name, m_params.onGroupCreated,
                                        [self](bool created) {
                                            if (!self) return;
                                            self->m_creating = false;
                                            // The name is cleared only on success, so after a
                                            // failure it is still there for another try.
                                            if (created) self->m_field->clear();
                                            self->m_list->refresh();
                                        }),
                        QStringLiteral("MoveGroupDialog.create"));
}

void MoveGroupPanel::confirm()
{
    if (isClosing(m_close)) return;
    // The id and the handler are copied before closing, because the panel may be gone when the
    // follow-up runs.
    const QString chosen = m_model->chosenGroupId();
    const auto onSelected = m_params.onSelected;
    m_close([onSelected, chosen] {
        if (onSelected) onSelected(chosen);
    });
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
    // A copy goes into the panel factory, so the caller's dialog object may be a temporary that
    // ends with this call.
    const MoveGroupDialog params = *this;
    return showPickerDialog({
        .tag = QString::fromUtf8(kTag),
        .title = QStringLiteral("移动分组"),
        .objectPrefix = QStringLiteral("moveGroup"),
        .makePanel =
            [params](DialogCloser close) {
                auto *panel = new MoveGroupPanel(params, std::move(close));
                QPointer<MoveGroupPanel> guard(panel);
                // The frame's confirm action goes through a guarded pointer and does nothing once
                // the panel has been destroyed.
                return PickerDialogPanel{panel, [guard] {
                                             if (guard) guard->confirm();
                                         }};
            },
    });
}
