#pragma once

// The import dialog of a word list: text pasted or read from a .txt file, handed
// untrimmed to the import callback after the dialog has closed. 430 px wide.

#include "widget/dialog_layer/dialog_layer.h"

#include <QString>
#include <QWidget>

#include <functional>

class QPlainTextEdit;

class SensitiveWordImportDialog {
public:
    static constexpr const char *kTag = "editor-sensitive-import";
    static constexpr int kWidth = 430;

    QString title;
    std::function<void(const QString &)> onImport{};

    DialogHandle show() const;
};

class SensitiveWordImportPanel : public QWidget {
public:
    SensitiveWordImportPanel(SensitiveWordImportDialog params, DialogHandle handle);

    QPlainTextEdit *textArea() const { return m_text; }
    // "选择txt文件".
    void pickFile();
    // "导入".
    void confirm();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    SensitiveWordImportDialog m_params;
    DialogHandle m_handle;
    QPlainTextEdit *m_text = nullptr;
    bool m_closing = false;
};
