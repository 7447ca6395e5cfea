#pragma once

// A window on the offscreen platform with the rich-text editor or viewer in it, a dialog
// layer (toasts, drop-downs, the colour picker) and virtual time.

#include "uikit/ui_fixture.h"

#include "richtext/rich_text_controller.h"
#include "richtext/rich_text_view.h"
#include "widget/dialog_layer/app_hud.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QVBoxLayout>

namespace richtexttest {

class RichTextFixture : public uitest::UiFixture {
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        layout = new QVBoxLayout(page);
        layout->setContentsMargins(0, 0, 0, 0);
    }

    template<typename View>
    View *makeView(const QString &json, QSize size)
    {
        auto *controller = new RichTextController(page);
        controller->load(json);
        auto *view = new View(controller, page);
        view->setFixedSize(size);
        layout->addWidget(view);
        view->show();
        QCoreApplication::processEvents();
        return view;
    }
    RichTextEditor *makeEditor(const QString &json, QSize size = QSize(600, 400))
    {
        auto *e = makeView<RichTextEditor>(json, size);
        e->setFocus();
        return e;
    }
    RichTextEditor *makeEditor(const char *json) { return makeEditor(QString::fromUtf8(json)); }
    RichTextViewer *makeViewer(const char *json, QSize size = QSize(600, 400))
    {
        return makeView<RichTextViewer>(QString::fromUtf8(json), size);
    }

    // Key presses carrying the text, one character at a time.
    static void typeText(QWidget *w, const QString &text)
    {
        for (QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(w, &press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(w, &release);
        }
    }

    QString toastText() const
    {
        auto *shown = dynamic_cast<AppHudToast *>(DialogLayer::currentToast().content());
        return shown ? shown->message() : QString();
    }
    // Lets any toast run out.
    void dismissToast() { advance(8000); }

    QVBoxLayout *layout = nullptr;
};

} // namespace richtexttest
