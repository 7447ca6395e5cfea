/*
 * Shows a picker for a volume of one book and hands the chosen id to the caller's callback through
 * the dialog's closer. The panel joins a list and a name field to a shared model: the list reads
 * rows and selection from the model, and the model's change callback refreshes the list. Creating
 * a volume runs as a detached coroutine that can outlast the panel, so callbacks reach the panel
 * through a guarded pointer, while the model is shared.
 */
#include "pages/book/catalogue/batch/move_volume_dialog.h"

#include "core/async.h"
#include "core/clock.h"
#include "pages/book/catalogue/batch/volume_picker_model.h"
#include "widget/hud_util.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace {

// The model's error callback is a plain function that cannot await the toast, so the toast runs
// detached.
void moveVolumeToast(const QString &message)
{
    core::spawnDetached(HUDUtil::showToast(message), QStringLiteral("MoveVolumeDialog.toast"));
}

// The parameters are taken by value because the coroutine goes on after its caller has returned;
// its own reference keeps the model alive during the wait.
QCoro::Task<> moveVolumeCreate(QPointer<MoveVolumePanel> panel, std::shared_ptr<VolumePickerModel> model, QString name,
                               std::function<void()> onCreated, std::function<void(bool)> finished)
{
    QCoro::Task<bool> creating = model->createVolume(name);
    const bool created = co_await std::move(creating);
    // The panel may have been destroyed during the wait, and then its state is left alone.
    // onCreated still runs for a created volume, since it belongs to the caller and not to the
    // panel.
    if (panel) finished(created);
    if (created && onCreated) onCreated();
}

} // namespace

MoveVolumePanel::MoveVolumePanel(MoveVolumeDialog params, DialogCloser close)
    : m_params(std::move(params)), m_close(std::move(close))
{
    setObjectName(QStringLiteral("moveVolumePanel"));
    m_model = VolumePickerModel::create(m_params.bookId);
    QPointer<MoveVolumePanel> self(this);
    m_model->onChanged = [self] {
        if (self) self->m_list->refresh();
    };
    m_model->onError = [](const QString &message) { moveVolumeToast(message); };

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    // The list's callbacks hold their own reference to the model: as a child widget the list is
    // destroyed after the panel's m_model member.
    const std::shared_ptr<VolumePickerModel> model = m_model;
    m_list = new PickerListBox(
        {
            .rowCount = [model] { return model->rowCount(); },
            .row = [model](int index) { return PickerListBox::Row{model->rowName(index)}; },
            .selectedRow = [model] { return model->selectedRow(); },
            .select = [model](int index) { model->select(index); },
        },
        [self] {
            if (self) self->confirm();
        });
    m_list->setObjectName(QStringLiteral("moveVolumeList"));
    m_list->setAccessibleName(QStringLiteral("分卷列表"));
    column->addWidget(m_list);
    m_creator = new PickerCreateRow({
        .objectPrefix = QStringLiteral("moveVolume"),
        .hint = QStringLiteral("输入新分卷名称"),
        .maxLength = MoveVolumeDialog::kMaxLength,
        .storageKey = QString::fromUtf8(MoveVolumeDialog::kStorageKey),
        .onCreate =
            [self] {
                if (self) self->createVolume();
            },
    });
    column->addWidget(m_creator);

    // Only now, because the change callback uses m_list without a null check.
    m_model->reload();
    // The list takes the keys after the first frame, so Enter confirms at once.
    core::Scheduler::instance().nextFrame([self] {
        if (self) self->m_list->setFocus(Qt::OtherFocusReason);
    }, this);
}

MoveVolumePanel::~MoveVolumePanel()
{
    // Closed explicitly, since a running creation or the list may still hold the model after the
    // panel lets go of it.
    m_model->close();
}

QLineEdit *MoveVolumePanel::nameField() const
{
    return m_creator->field();
}

void MoveVolumePanel::createVolume()
{
    // One creation at a time: further calls are ignored until the running one has finished, as are
    // calls once the dialog is closing.
    if (m_creating || isClosing(m_close)) return;
    const QString name = nameField()->text();
    m_creating = true;
    // Takes the focus off the name field, so that the next Enter confirms instead of creating
    // again.
    m_list->setFocus(Qt::OtherFocusReason);
    QPointer<MoveVolumePanel> self(this);
    core::spawnDetached(moveVolumeCreate(self, m_model, name, m_params.onVolumeCreated,
                                         [self](bool created) {
                                             if (!self) return;
                                             self->m_creating = false;
                                             // After a failure the typed name stays in the field
                                             // for another try.
                                             if (created) self->nameField()->clear();
                                             self->m_list->refresh();
                                         }),
                        QStringLiteral("MoveVolumeDialog.create"));
}

void MoveVolumePanel::confirm()
{
    if (isClosing(m_close)) return;
    // Choice and callback are copied out first, because the closure handed to m_close must not
    // depend on the panel still existing. A second confirm during closing returns above, so the
    // caller is answered once.
    const QString chosen = m_model->chosenVolumeId();
    const auto onComplete = m_params.onComplete;
    m_close([onComplete, chosen] {
        if (onComplete) onComplete(chosen);
    });
}

void MoveVolumePanel::keyPressEvent(QKeyEvent *event)
{
    // Enter anywhere but the name field confirms.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        confirm();
        return;
    }
    // Other keys, Escape among them, take Qt's default path, which passes unhandled keys on to the
    // parent widget.
    QWidget::keyPressEvent(event);
}

DialogHandle MoveVolumeDialog::show() const
{
    // The panel factory keeps this copy, so the object show() was called on may be a temporary.
    const MoveVolumeDialog params = *this;
    return showPickerDialog({
        .tag = QString::fromUtf8(kTag),
        .title = QStringLiteral("移至分卷"),
        .objectPrefix = QStringLiteral("moveVolume"),
        .makePanel =
            [params](DialogCloser close) {
                auto *panel = new MoveVolumePanel(params, std::move(close));
                QPointer<MoveVolumePanel> guard(panel);
                return PickerDialogPanel{panel, [guard] {
                                             if (guard) guard->confirm();
                                         }};
            },
    });
}
