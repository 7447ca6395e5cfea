#pragma once

// The writing-lock book picker's view: a small card below the "切换书籍" control with a
// title and close button, a name search, the list of books (each with its group, the open
// one marked "当前", the one being switched to "切换中") and a footer that says writing
// time stands still meanwhile. While a book is being switched to, nothing in it reacts.
//
// Keys: Up and Down move the highlight through the list, Enter chooses the highlighted
// book (the first one when none is), from the search field too.

#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class WritingLockBookSwitchLogic;
class TwoLineRowList;
class DialogCloseButton;

class WritingLockBookPicker : public QWidget {
public:
    static constexpr int kOuterMargin = 10;
    static constexpr int kRadius = 5;
    static constexpr int kRowHeight = 52;

    WritingLockBookPicker(std::shared_ptr<WritingLockBookSwitchLogic> logic, std::function<void()> onClose,
                          std::function<void()> onSelected, QWidget *parent = nullptr);
    ~WritingLockBookPicker() override;

    // W − 40 within 200..360 by H − 100 within 200..440, for a window of `window`.
    static QSize pickerSize(QSize window);

    QLineEdit *searchField() const { return m_search; }
    TwoLineRowList *rows() const { return m_rows; }
    QString bodyMessage() const;
    QString footerText() const;
    // A tap on the book at `index` of the filtered list, as the list makes it.
    void chooseRow(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void apply();

    std::shared_ptr<WritingLockBookSwitchLogic> m_logic;
    std::function<void()> m_onClose;
    std::function<void()> m_onSelected;
    QLineEdit *m_search = nullptr;
    DialogCloseButton *m_close = nullptr;
    TwoLineRowList *m_rows = nullptr;
    QWidget *m_messageBox = nullptr;
    QLabel *m_message = nullptr;
    QLabel *m_reload = nullptr;
    QLabel *m_footer = nullptr;
    struct Subscription;
    std::unique_ptr<Subscription> m_subscription;
};
