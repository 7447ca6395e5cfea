#pragma once

// The post editor's two settings dialogs, and the small controls they share with the
// editor: the poll (title, two to ten options, single or multiple choice, 3 days, 7 days
// or one month) and the points red packet (total, shares, duration, checked against the
// account's cached points). Neither talks to the service: a valid save hands a new
// settings map to `onSave` once and closes the dialog by its tag; closing any other
// way hands back nothing.

#include "core/json/json.h"

#include "pages/circle/kit/circle_hover.h"

#include <QAbstractButton>
#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

class CustomSwitch;
class QFrame;
class QLabel;
class QLineEdit;
class QVBoxLayout;

// A text button of the community dialogs: primary (filled with the title colour),
// secondary (outlined), or a chip (selected: filled). The hover colour fills a
// secondary button or an unselected chip under the pointer; a disabled one shows no
// hover and is greyed.
class CircleEditorButton : public CircleHoverButton {
    Q_OBJECT
public:
    enum class Kind { primary, secondary, chip, link };

    CircleEditorButton(const QString &label, Kind kind, QWidget *parent = nullptr);

    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    void setSpinning(bool spinning);
    bool isSpinning() const { return m_spinning; }
    bool hovering() const { return hovered() && isEnabled(); }
    // Drawn greyed with an arrow cursor, yet enabled (a click does nothing useful).
    void setInert(bool inert);
    bool isInert() const { return m_inert; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    Kind m_kind;
    bool m_selected = false;
    bool m_spinning = false;
    bool m_inert = false;
};

class CirclePollDialog {
public:
    static constexpr const char *kTag = "circle_post_poll_dialog";
    static constexpr int kMaxOptions = 10;

    std::optional<core::Json> initialData;
    std::function<void(core::Json)> onSave;

    void show() const;
};

class CirclePollDialogContent : public QWidget {
    Q_OBJECT
public:
    CirclePollDialogContent(std::optional<core::Json> initialData, std::function<void(core::Json)> onSave,
                            QWidget *parent = nullptr);

    QLineEdit *titleField() const { return m_title; }
    QList<QLineEdit *> optionFields() const;
    QList<QAbstractButton *> removeButtons() const;
    CircleEditorButton *addButton() const { return m_add; }
    CustomSwitch *multipleSwitch() const { return m_multiple; }
    QList<CircleEditorButton *> durationChips() const { return m_chips; }
    CircleEditorButton *cancelButton() const { return m_cancel; }
    CircleEditorButton *saveButton() const { return m_saveButton; }
    QAbstractButton *closeButton() const { return m_close; }
    bool multipleChoice() const { return m_multipleChoice; }
    int durationDays() const { return m_durationDays; }

    void _addOption(const QString &text = {});
    void _removeOption(int index);
    bool _save();

    QSize sizeHint() const override;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void rebuildOptions();
    void applyChips();

    std::function<void(core::Json)> m_onSave;
    QLineEdit *m_title = nullptr;
    QList<QLineEdit *> m_options;
    QList<QWidget *> m_optionRows;
    QVBoxLayout *m_optionLayout = nullptr;
    CircleEditorButton *m_add = nullptr;
    CustomSwitch *m_multiple = nullptr;
    QList<CircleEditorButton *> m_chips;
    CircleEditorButton *m_cancel = nullptr;
    CircleEditorButton *m_saveButton = nullptr;
    QAbstractButton *m_close = nullptr;
    bool m_multipleChoice = false;
    int m_durationDays = 3;
    bool m_saved = false;
};

class CircleRedPacketDialog {
public:
    static constexpr const char *kTag = "circle_post_red_packet_dialog";
    static constexpr int kMaxDigits = 9;

    std::optional<core::Json> initialData;
    std::function<void(core::Json)> onSave;

    void show() const;
};

class CircleRedPacketDialogContent : public QWidget {
    Q_OBJECT
public:
    CircleRedPacketDialogContent(std::optional<core::Json> initialData, std::function<void(core::Json)> onSave,
                                 QWidget *parent = nullptr);

    QLineEdit *totalField() const { return m_total; }
    QLineEdit *countField() const { return m_count; }
    QList<CircleEditorButton *> durationChips() const { return m_chips; }
    CircleEditorButton *cancelButton() const { return m_cancel; }
    CircleEditorButton *saveButton() const { return m_saveButton; }
    QAbstractButton *closeButton() const { return m_close; }
    int expireDays() const { return m_expireDays; }
    // The balance as shown now, and the hint line (empty when hidden).
    QString balanceText() const;
    QString hintText() const;

    static QString _hintFor(qint64 total, qint64 count);
    bool _save();

    QSize sizeHint() const override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void redraw();
    void applyChips();

    std::function<void(core::Json)> m_onSave;
    QLineEdit *m_total = nullptr;
    QLineEdit *m_count = nullptr;
    QLabel *m_balance = nullptr;
    QLabel *m_hint = nullptr;
    QList<CircleEditorButton *> m_chips;
    CircleEditorButton *m_cancel = nullptr;
    CircleEditorButton *m_saveButton = nullptr;
    QAbstractButton *m_close = nullptr;
    int m_expireDays = 3;
    bool m_saved = false;
};
