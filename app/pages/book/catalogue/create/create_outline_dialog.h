#pragma once

// "新建大纲": the title and kind of a new outline of a book. The outline is written
// here (after the book's id was passed through identity repair, before and after the
// wait for the highest outline sort), then the dialog closes and `onCreated` runs. A
// failed write keeps the dialog and the typed title, with a toast.

#include "widget/dialog_layer/dialog_layer.h"

#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;

class CreateOutlineDialog {
public:
    static constexpr const char *kTag = "createOutlineDialog";
    static constexpr const char *kDropdownTag = "createOutlineTypeDropdown";
    static constexpr int kMaxLength = 40;
    static constexpr int kMaxWidth = 350;

    QString bookId;
    // 1..6 (作品大纲 .. 其他大纲).
    int initialKind = 1;
    std::function<void()> onCreated{};

    DialogHandle show() const;

    // The field's hint for a kind index 0..5 ("请输入作品大纲标题").
    static QString hintFor(int kindIndex);
    // The counter for a title: UTF-16 code units, "/" and 40.
    static QString counterText(const QString &text);
};

// The dialog's content panel.
class CreateOutlinePanel : public QWidget {
public:
    CreateOutlinePanel(CreateOutlineDialog params, DialogHandle handle);
    ~CreateOutlinePanel() override;

    int kindIndex() const { return m_kindIndex; }
    void setKindIndex(int index);
    const QString &bookId() const { return m_bookId; }
    QLineEdit *field() const { return m_field; }
    QWidget *kindRow() const { return m_kindRow; }
    QLabel *counter() const { return m_counter; }
    bool isBusy() const { return m_busy; }
    void openKindDropdown();
    // The confirm button.
    void confirm();

private:
    void refreshTexts();

    CreateOutlineDialog m_params;
    DialogHandle m_handle;
    QString m_bookId;
    int m_kindIndex = 0;
    bool m_busy = false;
    QLineEdit *m_field = nullptr;
    QWidget *m_kindRow = nullptr;
    QLabel *m_kindLabel = nullptr;
    QLabel *m_counter = nullptr;
};
