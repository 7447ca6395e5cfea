#pragma once

// The page bar under the pane's paged lists: previous, "第 x / y 页" over "共 n 条，点击
// 跳页" (a tap opens the jump dialog), next. Without an envelope, or without items, it
// takes no space; while loading everything is disabled.

#include "entity/http/page_entity.h"

#include <QWidget>

#include <functional>
#include <optional>

class EditorReferenceIconButton;
class QLabel;
class QPushButton;

class EditorReferencePager : public QWidget {
public:
    explicit EditorReferencePager(QWidget *parent = nullptr);

    void setState(const std::optional<PageEntity> &page, bool loading, std::function<void(int)> onPage);

    // The jump dialog's confirmation with `text`: "请输入正确页码" for a text that names no
    // page, nothing for the current page, else the page action.
    void confirmJump(const QString &text);
    // Opens the jump dialog (nothing while loading).
    void openJumpDialog();

    EditorReferenceIconButton *previousButton() const { return m_previous; }
    EditorReferenceIconButton *nextButton() const { return m_next; }
    QPushButton *labelButton() const { return m_label; }
    QString pageText() const;
    QString countText() const;

    // Where the toast goes (tests); unset: the application's toast.
    static void setToastSink(std::function<void(const QString &)> sink);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<PageEntity> m_page;
    bool m_loading = false;
    std::function<void(int)> m_onPage;
    EditorReferenceIconButton *m_previous = nullptr;
    EditorReferenceIconButton *m_next = nullptr;
    QPushButton *m_label = nullptr;
    QLabel *m_pageLine = nullptr;
    QLabel *m_countLine = nullptr;
};
