#pragma once

// The memo editor's formatting toolbar: the buttons of MemoToolbarConfig::visibleItems,
// in order, in a MemoToolbarStrip; rebuilt whenever the configuration's revision changes.
// A button stays the same widget (with its state) across rebuilds while the controller
// and its id stay.

#include "pages/book/editor/editor_change_notifier.h"
#include "richtext/rich_text_controller.h"

#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class MemoToolbarStrip;
class RichTextToolbarButton;

class MemoToolbarButtons {
public:
    MemoToolbarButtons(RichTextController *controller, std::function<void()> imageAction);

    // The id's toggle attribute ("bold" → "bold": true …); none for other ids.
    static std::optional<std::pair<QString, core::Json>> attributeOf(const QString &id);
    // The control for one catalogue id: one button, or for "alignment" (four) and "indent"
    // (two) a compact group. An id outside the catalogue throws ArgumentError "未知备忘录工具".
    QWidget *build(const QString &id, QWidget *parent = nullptr) const;

private:
    RichTextController *m_controller;
    std::function<void()> m_imageAction;
};

class MemoToolbar : public QWidget {
public:
    static constexpr const char *kImageLabel = "插入图片";

    MemoToolbar(RichTextController *controller, std::function<void()> imageAction, QWidget *parent = nullptr);

    MemoToolbarStrip *strip() const { return m_strip; }
    // The item ids shown, in order.
    QStringList shownIds() const { return m_shownIds; }
    // The control of a shown id (none when hidden).
    QWidget *control(const QString &id) const { return m_controls.value(id); }
    int rebuilds() const { return m_rebuilds; }

    void rebuild();

private:
    RichTextController *m_controller;
    std::function<void()> m_imageAction;
    MemoToolbarStrip *m_strip = nullptr;
    QHash<QString, QPointer<QWidget>> m_controls;
    QStringList m_shownIds;
    EditorChangeNotifier::Subscription m_subscription;
    int m_rebuilds = 0;
};
