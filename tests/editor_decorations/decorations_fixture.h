#pragma once

// One editor pane as the editor page builds it: the app-wide configuration over a real
// settings file, the pane manager with its first pane (pane logic and highlight logic
// under "pane_1") showing a chapter, and, for widget tests, the pane's view in a real
// window on the offscreen platform. Time is virtual.

#include "await.h"
#include "quiet_editor_config.h"
#include "virtual_time.h"

#include "core/locator.h"
#include "data/local/mapper/tb_book.h"
#include "data/local/mapper/tb_chapter.h"
#include "data/local/writer_session.h"
#include "pages/book/panes/editor_body_tab_logic.h"
#include "pages/book/panes/editor_body_tab_manager_logic.h"
#include "pages/book/appearance/editor_config_logic.h"
#include "pages/book/highlights/editor_highlight_logic.h"
#include "pages/book/panes/editor_body_widget.h"
#include "pages/book/highlights/editor_highlight_underlay.h"
#include "pages/book/editor/editor_text_field.h"
#include "utils/hive_util.h"

#include <QApplication>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <memory>

namespace decorationstest {

inline ChapterEntity decorationChapter(int type = 0)
{
    ChapterEntity chapter;
    chapter.id = QStringLiteral("c1");
    chapter.bookId = QStringLiteral("b1");
    chapter.title = QStringLiteral("第十二章 雨夜客栈");
    chapter.type = type;
    return chapter;
}

class DecorationsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        vt = testenv::VirtualTime::install();
        testenv::await(HiveUtil::init());
        config = EditorConfigLogic::registerGlobal(std::make_shared<testenv::QuietEditorConfigNeighbours>());
        manager = Get::put(std::make_shared<EditorBodyTabManagerLogic>());
        manager->initialize();
        tab = manager->getTabLogic(QStringLiteral("pane_1"));
        highlight = Get::find<EditorHighlightLogic>(QStringLiteral("pane_1"));
        // The chapter is stored, so the pane's saves of what the tests type find it.
        BookEntity book;
        book.id = QStringLiteral("b1");
        book.name = QStringLiteral("雨夜");
        testenv::await(TBBook(WriterSession::unscoped()).createBook(book));
        ChapterEntity stored = decorationChapter();
        testenv::await(TBChapter(WriterSession::unscoped()).createChapter(stored));
        tab->setSearchChapter(decorationChapter());
        tab->titleController().setText(decorationChapter().title.value());
    }

    void TearDown() override
    {
        window.reset();
        // What the tests typed is written before the test's folders go.
        if (Get::isRegistered<EditorBodyTabManagerLogic>()) {
            if (Get::isRegistered<EditorBodyTabLogic>(QStringLiteral("pane_1"))) testenv::await(manager->saveOpenChaptersNow());
            Get::remove<EditorBodyTabManagerLogic>();
        }
        vt->runPending();
    }

    RichTextEditingController &body() { return tab->bodyController(); }
    void setBody(const QString &text, int base, int extent = -2)
    {
        TextEditingValue value;
        value.text = text;
        value.selectionBase = base;
        value.selectionExtent = extent == -2 ? base : extent;
        body().setValue(value);
    }

    // The pane's view in a window of `size`, laid out and shown.
    void showPane(QSize size = QSize(900, 620))
    {
        window = std::make_unique<QWidget>();
        window->resize(size);
        view = new EditorBodyWidget(QStringLiteral("pane_1"), window.get());
        view->setGeometry(QRect(QPoint(0, 0), size));
        window->show();
        QApplication::setActiveWindow(window.get());
        tab->changes().notify();
        view->bodyField()->setFocus();
        frame();
    }
    // Lets the pending frame be drawn and the work after it run.
    void frame()
    {
        QCoreApplication::processEvents();
        vt->runPending();
        QCoreApplication::processEvents();
    }

    std::shared_ptr<testenv::VirtualTime> vt;
    std::shared_ptr<EditorConfigLogic> config;
    std::shared_ptr<EditorBodyTabManagerLogic> manager;
    std::shared_ptr<EditorBodyTabLogic> tab;
    std::shared_ptr<EditorHighlightLogic> highlight;
    std::unique_ptr<QWidget> window;
    EditorBodyWidget *view = nullptr;
};

} // namespace decorationstest
