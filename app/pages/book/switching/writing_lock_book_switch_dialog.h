#pragma once

// Opens and closes the writing-lock book picker below its control. While the picker is
// up, writing time stands still, the idle reminder is held and the editor's hot keys are
// off; all three come back however the picker goes. Every instance has its own tag
// ("writing_lock_book_switch_" and a unique key) and closes only its own picker.

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

#include <memory>

class QWidget;
class WritingLockBookSwitchLogic;

class WritingLockBookSwitchDialog {
public:
    WritingLockBookSwitchDialog();

    // Opens the picker below `anchor` and completes when it has closed. Does nothing when
    // it is showing already or the writing lock does not allow switching.
    QCoro::Task<> show(QPointer<QWidget> anchor);
    bool isShowing() const { return m_state->showing; }
    const QString &tag() const { return m_state->tag; }
    // The logic of the picker on screen (null while none is).
    std::shared_ptr<WritingLockBookSwitchLogic> logic() const { return m_state->logic; }

private:
    struct State {
        bool showing = false;
        QString tag;
        std::shared_ptr<WritingLockBookSwitchLogic> logic;
    };
    static QCoro::Task<> run(std::shared_ptr<State> state, QPointer<QWidget> anchor);

    std::shared_ptr<State> m_state;
};
