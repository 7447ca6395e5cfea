#pragma once

// One word list of the sensitive-word dialog: its title, "清空" and "批量导入", a field
// for one word submitted with Enter, and the words as chips (or "暂无敏感词").

#include <QStringList>
#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QScrollArea;
class SensitiveWordChipsWidget;

class SensitiveWordListPanel : public QWidget {
public:
    struct Actions {
        std::function<void()> clear;
        std::function<void()> import;
        std::function<void(const QString &text)> submit;
        std::function<void(int chip)> remove;
    };

    SensitiveWordListPanel(const QString &objectName, const QString &hint, Actions actions, QWidget *parent = nullptr);

    void setTitle(const QString &title);
    void setWords(const QStringList &words);

    QLabel *titleLabel() const { return m_title; }
    QLineEdit *field() const { return m_field; }
    SensitiveWordChipsWidget *chips() const { return m_chips; }
    QLabel *emptyLabel() const { return m_empty; }
    void pressClear();
    void pressImport();

private:
    Actions m_actions;
    QLabel *m_title = nullptr;
    QLineEdit *m_field = nullptr;
    QScrollArea *m_scroll = nullptr;
    SensitiveWordChipsWidget *m_chips = nullptr;
    QLabel *m_empty = nullptr;
};
