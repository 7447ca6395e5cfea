#pragma once

// The sensitive-word badge in the corner of an editor pane: "敏感词: N个" for the title's
// and the body's highlights together, 15 px from the right and 10 px from the bottom of
// its parent (the pane's writing area). Hidden while highlighting is off or nothing is
// found; a click brings the first highlight into view.

#include "pages/book/editor/editor_change_notifier.h"

#include <QColor>
#include <QLabel>
#include <QMetaObject>

#include <memory>

class EditorSensitiveLogic;

class EditorSensitiveWidget : public QLabel {
public:
    static constexpr int kRightInset = 15;
    static constexpr int kBottomInset = 10;

    EditorSensitiveWidget(QString paneTag, QWidget *area);
    ~EditorSensitiveWidget() override;

    // Re-reads the count and places the badge.
    void refresh();

    // The badge's text and its (opaque) fill in the light or dark appearance: a deep
    // orange on a pale one, a light orange on a dark one, readable over the chapter text
    // it covers (contrast well above 4.5:1).
    struct Colors {
        QColor text;
        QColor background;
    };
    static Colors colors(bool dark);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void place();

    QString m_tag;
    std::weak_ptr<EditorSensitiveLogic> m_logic;
    EditorChangeNotifier::Subscription m_logicSubscription;
    EditorChangeNotifier::Subscription m_titleSubscription;
    EditorChangeNotifier::Subscription m_bodySubscription;
    QMetaObject::Connection m_configConnection;
};
