#pragma once

// The one export dialog: a whole book ("导出书籍"), a chapter or several chapters
// ("导出 <n> 章"). For a book the author chooses the dedicated archive format or the
// general format (txt or docx, with a content scope); for chapters txt or docx. The
// file name is edited here, the place is chosen in the system's save dialog. The
// dialog reports nothing to its caller; it closes itself after a save and stays open
// with its choices after a failure. Enter confirms, Escape closes; a click on the mask
// does not.

#include "entity/book/book_entity.h"
#include "pages/book/editor/editor_change_notifier.h"
#include "pages/book/export/book_export_mode.h"
#include "utils/book_io/common_book_text_codec.h"
#include "widget/dialog_layer/dialog_layer.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class ExportBookLogic;
class QLabel;
class QLineEdit;
class StandardDialogButton;

class ExportBookDialog {
public:
    ExportMode mode = ExportMode::book;
    BookEntity book{};
    QList<ChapterEntity> chapters{};

    // Opens it under a tag of its own ("book-export-<n>").
    DialogHandle show() const;
};

// One choice: a check box and its label, both in the accent blue when chosen; a click
// is ignored while the option is disabled.
class BookExportOption : public QWidget {
public:
    BookExportOption(const QString &label, std::function<void()> onSelect, QWidget *parent = nullptr);

    const QString &label() const { return m_label; }
    bool isChosen() const { return m_chosen; }
    void setChosen(bool chosen);
    // A tap as the pointer would make it.
    void tap();
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QString m_label;
    std::function<void()> m_onSelect;
    bool m_chosen = false;
};

// A labelled row of the dialog: the label at the left in a 44-pixel-high box, the
// control taking the rest of the width and at least 44 pixels of height, then
// `bottomSpacing` below.
class BookExportSettingRow : public QWidget {
public:
    BookExportSettingRow(const QString &label, QWidget *control, int bottomSpacing, QWidget *parent = nullptr);
    QWidget *control() const { return m_control; }

private:
    QWidget *m_control;
};

// The "导出内容" row: 全部, 仅正文, 仅大纲, the chosen one ticked; disabled while the
// dialog is busy.
class BookExportScopeSelector : public QWidget {
public:
    BookExportScopeSelector(std::function<void(BookExportScope)> onSelect, QWidget *parent = nullptr);
    void setScope(BookExportScope scope);
    BookExportOption *option(BookExportScope scope) const;

private:
    QList<BookExportOption *> m_options;
};

// The dialog's content under its title, redrawn on every change of its logic.
class ExportBookPanel : public QWidget {
public:
    ExportBookPanel(std::shared_ptr<ExportBookLogic> logic, QString tag);
    ~ExportBookPanel() override;

    const std::shared_ptr<ExportBookLogic> &logic() const { return m_logic; }
    StandardDialogButton *confirmButton() const { return m_confirm; }
    StandardDialogButton *cancelButton() const { return m_cancel; }
    QLineEdit *fileNameField() const { return m_fileName; }
    QLabel *extensionLabel() const { return m_extension; }
    QLabel *noteLabel() const { return m_note; }
    BookExportOption *option(const QString &label) const;
    BookExportScopeSelector *scopeSelector() const { return m_scopeSelector; }
    QWidget *scopeRow() const { return m_scopeRow; }
    QString scopePromptTag() const { return m_tag + QStringLiteral("-scope-prompt"); }

    void confirm();
    void dismiss();
    void selectScope(BookExportScope scope);
    void refresh();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    std::shared_ptr<ExportBookLogic> m_logic;
    QString m_tag;
    QList<BookExportOption *> m_options;
    QWidget *m_methodRow = nullptr;
    QWidget *m_typeOptions = nullptr;
    QLabel *m_archiveType = nullptr;
    QWidget *m_scopeRow = nullptr;
    BookExportScopeSelector *m_scopeSelector = nullptr;
    QLineEdit *m_fileName = nullptr;
    QLabel *m_extension = nullptr;
    QLabel *m_note = nullptr;
    StandardDialogButton *m_cancel = nullptr;
    StandardDialogButton *m_confirm = nullptr;
    EditorChangeNotifier::Subscription m_subscription;
};
