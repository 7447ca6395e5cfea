#pragma once

// "我的装饰": the user's avatar frames, badges and bullet-comment bubbles by type, each
// with the button that puts it on, and a row that takes the type's item off.

#include "widget/decoration/user_center_parts.h"
#include "widget/dialog/standard_dialog_frame.h"

#include <QString>

#include <memory>

class DecorationLogic;
class QScrollArea;
class QVBoxLayout;

class DecorationDialog {
public:
    static constexpr const char *kTag = "decoration_dialog";
    static constexpr int kMaxWidth = 520;

    explicit DecorationDialog(QString initialType = QString::fromLatin1("avatar_frame"));
    void show();

private:
    QString m_initialType;
};

class DecorationDialogContent : public DialogCard {
public:
    DecorationDialogContent(std::shared_ptr<DecorationLogic> logic, QWidget *parent = nullptr);
    ~DecorationDialogContent() override;

    DecorationLogic &logic() const { return *m_logic; }
    // Re-applies the logic's state (tabs and list).
    void rebuild();
    QWidget *tabsRow() const { return m_tabs; }
    QWidget *listBody() const { return m_listBody; }

private:
    std::shared_ptr<DecorationLogic> m_logic;
    QWidget *m_tabs = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_listBody = nullptr;
    DeferredRebuild m_deferredRebuild;
};
