#pragma once

// The dialog in which an author creates or edits one foreshadow: title, note, status and
// the two anchors taken from the text (shown, jumped to, cleared by a status move back).
// Opened from the foreshadow list, the body menu's "新建伏笔" (with the selection as
// plant anchor) and the quick view's "编辑伏笔".

#include "entity/foreshadow/book_foreshadow_entity.h"
#include "utils/character/foreshadow_anchor.h"
#include "widget/character/character_dialog_kit.h"
#include "widget/dialog_layer/dialog_layer.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class BookForeshadowEditLogic;
class QLabel;

class BookForeshadowEditDialog {
public:
    static constexpr int kWidth = 600;
    static constexpr int kHeight = 640;
    static constexpr int kMaxHeight = 680;
    static constexpr int kConfirmWidth = 350;

    QString bookId;
    std::optional<BookForeshadowEntity> foreshadow{};
    QString chapterId{};
    std::optional<ForeshadowAnchorSnapshot> snapshot{};
    std::function<void()> onSaved{};

    DialogHandle show() const;
};

// The status box: the label and a drop-down arrow; opens its list on a click, Enter,
// Space or Down.
class ForeshadowStatusSelector : public QWidget {
public:
    ForeshadowStatusSelector(std::function<void()> onOpen, QWidget *parent = nullptr);
    void setState(const QString &label, bool enabled);
    QString label() const { return m_label; }
    bool isFocusShown() const { return m_focusShown; }

protected:
    void paintEvent(QPaintEvent *) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void enterEvent(QEnterEvent *) override;
    void leaveEvent(QEvent *) override;

private:
    std::function<void()> m_onOpen;
    QString m_label;
    bool m_hovered = false;
    bool m_focusShown = false;
};

// An anchor's card: the quoted text and its status line.
class ForeshadowAnchorCard : public QAbstractButton {
public:
    explicit ForeshadowAnchorCard(QWidget *parent = nullptr);
    void setState(const QString &text, const QString &statusLine, const QColor &statusColor, bool clickable);
    QString statusLine() const { return m_statusLine; }
    bool isClickable() const { return m_clickable; }
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void enterEvent(QEnterEvent *) override;
    void leaveEvent(QEvent *) override;

private:
    QString m_text;
    QString m_statusLine;
    QColor m_statusColor;
    bool m_clickable = false;
    bool m_hovered = false;
};

// The dialog's body.
class BookForeshadowEditForm : public QWidget {
public:
    BookForeshadowEditForm(std::shared_ptr<BookForeshadowEditLogic> logic, QWidget *parent = nullptr);
    ~BookForeshadowEditForm() override;

    // The form of the open dialog with this tag (tests, screenshots), or null.
    static BookForeshadowEditForm *openForm(const QString &tag);

    const std::shared_ptr<BookForeshadowEditLogic> &logic() const { return m_logic; }
    CharacterTextField *titleField() const { return m_titleField; }
    CharacterTextField *noteField() const { return m_noteField; }
    ForeshadowStatusSelector *statusSelector() const { return m_status; }
    ForeshadowAnchorCard *anchorCard(ForeshadowAnchorType type) const;
    QLabel *anchorEmptyLine(ForeshadowAnchorType type) const;
    QLabel *statusHint() const { return m_statusHint; }
    CharacterDialogButton *saveButton() const { return m_save; }
    void setSaveButton(CharacterDialogButton *button) { m_save = button; }

    void showStatusDropdown();
    void handleStatusSelected(qint64 status);
    void save();
    void confirmDelete();
    void refresh();

private:
    std::shared_ptr<BookForeshadowEditLogic> m_logic;
    CharacterTextField *m_titleField = nullptr;
    CharacterTextField *m_noteField = nullptr;
    ForeshadowStatusSelector *m_status = nullptr;
    QLabel *m_statusHint = nullptr;
    ForeshadowAnchorCard *m_plantCard = nullptr;
    ForeshadowAnchorCard *m_payoffCard = nullptr;
    QLabel *m_plantEmpty = nullptr;
    QLabel *m_payoffEmpty = nullptr;
    QPointer<CharacterDialogButton> m_save;
};

// A small confirmation in the foreshadow dialogs' frame: Enter confirms, Escape closes.
struct ForeshadowConfirm {
    QString tag;
    QString title;
    QString message;
    QString confirmText;
    bool danger = false;
    std::function<void()> onConfirm{};

    DialogHandle show() const;
};
