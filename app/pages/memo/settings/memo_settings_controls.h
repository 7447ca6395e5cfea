#pragma once

// The rows the memo settings are built from: a section header, a note, a switch row, a
// drop-down choice row, a reset row and an action row. A control without a callback is
// disabled: drawn in the placeholder colour, with the plain cursor, and it does not react.

#include "widget/mouse_hover.h"

#include <QLabel>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class CustomSwitch;

class MemoSettingsSectionHeader : public QWidget {
public:
    explicit MemoSettingsSectionHeader(const QString &title, QWidget *parent = nullptr);
    QString title() const { return m_label->text(); }

private:
    QLabel *m_label;
};

class MemoSettingsNote : public QLabel {
public:
    explicit MemoSettingsNote(const QString &text, QWidget *parent = nullptr);
    QString noteText() const { return m_text; }

private:
    QString m_text;
};

class MemoSettingsSwitch : public QWidget {
public:
    MemoSettingsSwitch(const QString &title, bool value, std::function<void(bool)> onChanged, QWidget *parent = nullptr);
    QString title() const { return m_title->text(); }
    CustomSwitch *toggle() const { return m_switch; }
    bool isInteractive() const { return static_cast<bool>(m_onChanged); }

private:
    QLabel *m_title;
    CustomSwitch *m_switch;
    std::function<void(bool)> m_onChanged;
};

class MemoSettingsChoice : public QWidget {
public:
    static constexpr const char *kTagPrefix = "memo-settings-choice-";

    struct Params {
        QString key;
        QString title;
        QStringList options;
        int selected = 0;
        std::optional<QString> valueText{};
        double valueWidth = 120;
        std::function<void(int)> onChanged{};
    };
    explicit MemoSettingsChoice(Params params, QWidget *parent = nullptr);

    const Params &params() const { return m_params; }
    QString title() const { return m_params.title; }
    // The text in the value box: the given value text, else the selected option.
    QString shownValue() const;
    bool isInteractive() const { return static_cast<bool>(m_params.onChanged); }
    MouseHover *box() const { return m_box; }
    // Opens the drop-down list (nothing when disabled).
    void open();

private:
    Params m_params;
    MouseHover *m_box = nullptr;
};

// A full-width centred text row ("恢复默认…").
class MemoSettingsReset : public MouseHover {
public:
    MemoSettingsReset(const QString &title, std::function<void()> onTap, QWidget *parent = nullptr);
    QString title() const { return m_title; }
    bool isInteractive() const { return static_cast<bool>(m_onTap); }
    void trigger();

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_title;
    std::function<void()> m_onTap;
};

// A row that leads to a sub-page: title, value and an arrow.
class MemoSettingsAction : public MouseHover {
public:
    MemoSettingsAction(const QString &title, const QString &value, std::function<void()> onTap,
                       QWidget *parent = nullptr);
    QString title() const { return m_title; }
    QString value() const { return m_value; }
    bool isInteractive() const { return static_cast<bool>(m_onTap); }
    void trigger();

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_title;
    QString m_value;
    std::function<void()> m_onTap;
};
