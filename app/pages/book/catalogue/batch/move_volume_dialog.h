#pragma once

// "移至分卷": where a chapter should go in a book, its top level ("书籍目录") or one of
// its volumes, with a field to create a volume on the spot. It only answers the chosen
// id (empty for the top level), after it has closed on "确定"; the caller does the
// rest. The close button and "取消" answer nothing (a volume created before stays
// created). Enter in the name field creates the volume, elsewhere it confirms; Escape
// closes; a click on the mask does not.

#include "widget/dialog/standard_dialog_frame.h"
#include "widget/dialog_layer/dialog_layer.h"
#include "widget/picker_list_box.h"

#include <functional>
#include <memory>

class QLineEdit;
class VolumePickerModel;

class MoveVolumeDialog {
public:
    static constexpr const char *kTag = "move_volume_dialog";
    static constexpr int kMaxLength = 40;
    static constexpr const char *kStorageKey = "tb_book_volume.title";

    QString bookId;
    std::function<void(const QString &volumeId)> onComplete{};
    // Runs after a volume was created inside the picker (may be absent).
    std::function<void()> onVolumeCreated{};

    DialogHandle show() const;
};

// The dialog's content under its title: the list, the new-volume row and its button.
class MoveVolumePanel : public QWidget {
public:
    MoveVolumePanel(MoveVolumeDialog params, DialogCloser close);
    ~MoveVolumePanel() override;

    const std::shared_ptr<VolumePickerModel> &model() const { return m_model; }
    PickerListBox *list() const { return m_list; }
    PickerCreateRow *creator() const { return m_creator; }
    QLineEdit *nameField() const;

    void createVolume();
    void confirm();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    MoveVolumeDialog m_params;
    DialogCloser m_close;
    std::shared_ptr<VolumePickerModel> m_model;
    PickerListBox *m_list = nullptr;
    PickerCreateRow *m_creator = nullptr;
    bool m_creating = false;
};
