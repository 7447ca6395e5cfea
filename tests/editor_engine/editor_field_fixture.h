/*
 * Sends synthetic key and input method events to a body field and checks after each helper call
 * that the field's layout still agrees with its text. The field and the pane controller share one
 * text: tests load it through the controller, act on the field, and read the result back from the
 * controller as marked text. What the controller counts as input goes to the recorder handed over
 * in its services. Set-up installs the virtual clock before building the controller and the field,
 * and tear-down destroys the window before it closes the controller.
 */
#pragma once

// A pane's body field in a real window on the offscreen platform, bound to a real pane
// controller, with virtual time and a recorder of the counted input.

#include "editor_test_support.h"

#include "pages/book/panes/editor_body_tab_logic.h"
#include "pages/book/editor/editor_text_field.h"
#include "virtual_time.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QTest>

#include <gtest/gtest.h>

namespace editortest {

// The bottom bar's side of the counting, recorded.
class RecordingInput : public EditorInputRecorder {
public:
    struct Input {
        QString fragment;
        bool petEligible = true;
    };
    // Keeps empty fragments too, so a test can see calls that carried no text; fragments() leaves
    // them out.
    void recordInput(const QString &fragment, bool petEligible) override { inputs.append({fragment, petEligible}); }
    void recordDocumentActivity() override { ++documentActivity; }

    // The fragments that carried text.
    QList<Input> fragments() const
    {
        QList<Input> out;
        for (const Input &i : inputs)
            if (!i.fragment.isEmpty()) out.append(i);
        return out;
    }
    QList<Input> inputs;
    int documentActivity = 0;
};

class EditorFieldTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        vt = testenv::VirtualTime::install();
        EditorTextField::setConsistencyChecks(true);
        // The counter is static and may already hold failures from earlier tests, so tear-down
        // compares with this value and not with zero.
        failuresBefore = EditorTextField::consistencyFailures();
        recorder = std::make_shared<RecordingInput>();
        EditorPaneServices services;
        services.inputRecorder = recorder;
        tab = std::make_shared<EditorBodyTabLogic>(QStringLiteral("pane_1"), services);
        ChapterEntity chapter;
        chapter.id = QStringLiteral("c1");
        chapter.bookId = QStringLiteral("b1");
        chapter.title = QStringLiteral("第一章");
        tab->setSearchChapter(chapter);
        window = std::make_unique<QWidget>();
        window->resize(800, 600);
        field = new EditorTextField(window.get());
        field->setGeometry(0, 0, 800, 600);
        field->bindTab(tab);
        window->show();
        // A widget gets keyboard focus only in the active window, so the window is shown and
        // activated before setFocus, and the queued events are then delivered.
        QApplication::setActiveWindow(window.get());
        field->setFocus();
        QCoreApplication::processEvents();
    }

    void TearDown() override
    {
        EXPECT_EQ(EditorTextField::consistencyFailures(), failuresBefore) << "the layout left the text";
        // Deletes the field as well, as a child of the window, while the controller it is bound to
        // is still open.
        window.reset();
        tab->onClose();
        vt->runPending();
    }

    // Edits a copy of the current settings and hands it to both controller and field, which would
    // otherwise work with different values.
    void setSettings(const std::function<void(EditorTextSettings &)> &change)
    {
        EditorTextSettings s = tab->settings();
        change(s);
        tab->setSettings(s);
        field->setSettings(s);
    }

    // Sets the body as a chapter load does (not through the formatter).
    void load(const QString &markedText) { tab->bodyController().setValue(val(markedText)); }
    QString body() const { return marked(tab->bodyController().value()); }

    void key(int k, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString &text = {})
    {
        // sendEvent delivers at once and does not take ownership, so the events can live on the
        // stack.
        QKeyEvent press(QEvent::KeyPress, k, mods, text);
        QApplication::sendEvent(field, &press);
        QKeyEvent release(QEvent::KeyRelease, k, mods, text);
        QApplication::sendEvent(field, &release);
        expectConsistent();
    }
    // Types each character as a key press carrying it.
    void type(const QString &text)
    {
        for (QChar c : text) key(Qt::Key_unknown, Qt::NoModifier, QString(c));
    }
    void compose(const QString &preedit, int cursor = -1)
    {
        QList<QInputMethodEvent::Attribute> attributes;
        // A negative cursor means the end of the preedit: for three characters the caret goes to
        // 3.
        attributes.append({QInputMethodEvent::Cursor, cursor < 0 ? int(preedit.size()) : cursor, 1, {}});
        QInputMethodEvent event(preedit, attributes);
        QApplication::sendEvent(field, &event);
        expectConsistent();
    }
    void commit(const QString &text, int replaceFrom = 0, int replaceLength = 0)
    {
        // The event has an empty preedit, so a commit also ends a composition in progress. The
        // replaced part is given relative to the caret.
        QInputMethodEvent event;
        event.setCommitString(text, replaceFrom, replaceLength);
        QApplication::sendEvent(field, &event);
        expectConsistent();
    }
    void expectConsistent()
    {
        QString why;
        EXPECT_TRUE(field->checkConsistency(&why)) << why.toStdString();
    }

    std::shared_ptr<testenv::VirtualTime> vt;
    std::shared_ptr<RecordingInput> recorder;
    std::shared_ptr<EditorBodyTabLogic> tab;
    std::unique_ptr<QWidget> window;
    // Owned by the window through the Qt parent, so it must not be deleted or used after the
    // window is reset.
    EditorTextField *field = nullptr;
    int failuresBefore = 0;
};

} // namespace editortest
