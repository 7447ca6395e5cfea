#pragma once

// "快捷短语管理": one book's quick-input phrases. A phrase is added by typing it and
// pressing Enter (20 visible characters at most); a right click on a row edits ("修改短语",
// 40 at most) or deletes it ("删除短语"); the handle at a row's right end drags it.

#include "widget/dialog_layer/dialog_layer.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class BookQuickInputLogic;
class QLineEdit;
class QuickInputListWidget;

namespace core {
class AsyncMutex;
}

class BookQuickInputDialog {
public:
    static constexpr const char *kTag = "book-quick-input";
    static constexpr int kWidth = 420;
    static constexpr int kListFrameHeight = 400;

    QString bookId;
    std::function<void()> onSaved{};
    // The phrase queue (the shared one when null).
    std::shared_ptr<core::AsyncMutex> queue{};
    // For tests: the logic to show (built from the fields above when null).
    std::shared_ptr<BookQuickInputLogic> logic{};

    DialogHandle show() const;
};

class BookQuickInputPanel : public QWidget {
public:
    BookQuickInputPanel(std::shared_ptr<BookQuickInputLogic> logic, DialogHandle handle);
    ~BookQuickInputPanel() override;

    BookQuickInputLogic &logic() const { return *m_logic; }
    QLineEdit *entryField() const { return m_field; }
    QuickInputListWidget *list() const { return m_list; }
    // The row menu's entries.
    void showRowMenu(qint64 key, QPoint windowPos);
    void editRow(qint64 key);
    void deleteRow(qint64 key);

private:
    void submit();

    std::shared_ptr<BookQuickInputLogic> m_logic;
    DialogHandle m_handle;
    QLineEdit *m_field = nullptr;
    QuickInputListWidget *m_list = nullptr;
};
