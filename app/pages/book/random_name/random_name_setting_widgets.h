/*
 * The widgets here report user actions through std::function callbacks handed in at construction
 * and take state back through setters such as setSelectedIndex and refresh. The chip row paints
 * its chips and handles mouse releases itself, so the options are plain strings and not child
 * widgets. The person view works on a logic object it shares with its creator, and gives access to
 * some of its child widgets through accessors.
 */
#pragma once

// The controls of the random-name dialog's settings column: a titled row of 70 × 28
// choice chips, a titled text field of at most 10 visible characters, the person tab's
// settings view and the "生成" button.

#include <QLineEdit>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

class PersonNameLogic;
class QLabel;

class SettingSingleSelectionWidget : public QWidget {
public:
    static constexpr int kChipWidth = 70;
    static constexpr int kChipHeight = 28;
    static constexpr int kTitleWidth = 52;

    SettingSingleSelectionWidget(const QString &title, const QStringList &options, int selectedIndex,
                                 std::function<void(int)> onSelect, bool enabled, QWidget *parent = nullptr);
    void setSelectedIndex(int index);
    void setRowEnabled(bool enabled);
    int selectedIndex() const { return m_selected; }
    QRect chipRect(int index) const;
    void tapChip(int index);

    // With this override a Qt layout asks heightForWidth for the row's height, without the flag
    // being set in the size policy.
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    // Takes the width as a parameter, so chip positions can be worked out for a width the widget
    // does not have yet, which is what heightForWidth is asked about.
    QRect chipRectFor(int index, int width) const;

    QString m_title;
    QStringList m_options;
    int m_selected;
    std::function<void(int)> m_onSelect;
    bool m_enabled;
};

class SettingTextFieldWidget : public QWidget {
public:
    static constexpr int kMaxLength = 10;
    SettingTextFieldWidget(const QString &title, const QString &hint, std::function<void()> onSubmitted,
                           QWidget *parent = nullptr);
    QLineEdit *lineEdit() const { return m_edit; }

private:
    QLineEdit *m_edit = nullptr;
};

class RandomNameGenerateButton : public QWidget {
public:
    RandomNameGenerateButton(std::function<void()> onClick, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    std::function<void()> m_onClick;
};

class PersonNameSettingWidget : public QWidget {
public:
    PersonNameSettingWidget(std::shared_ptr<PersonNameLogic> logic, std::function<void(QWidget *anchor)> openSelector,
                            QWidget *parent = nullptr);
    void refresh(bool selectorBusy);
    QWidget *lengthSelector() const { return m_selector; }
    QLineEdit *surnameField() const { return m_surname; }
    QLineEdit *givenNameField() const { return m_given; }
    SettingSingleSelectionWidget *surnameLengthRow() const { return m_surnameLength; }

protected:
    // Sees the events of another object only once installEventFilter was called on that object
    // with this view; returning true stops the event there.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void report(QLineEdit *field);

    // Shared ownership keeps the logic alive at least as long as this view.
    std::shared_ptr<PersonNameLogic> m_logic;
    SettingSingleSelectionWidget *m_gender = nullptr;
    SettingSingleSelectionWidget *m_country = nullptr;
    SettingSingleSelectionWidget *m_surnameLength = nullptr;
    QLabel *m_surnameHint = nullptr;
    QWidget *m_selector = nullptr;
    QLabel *m_lengthHint = nullptr;
    QLabel *m_notice = nullptr;
    QLineEdit *m_surname = nullptr;
    QLineEdit *m_given = nullptr;
    bool m_surnameComposing = false;
    bool m_givenComposing = false;
};
