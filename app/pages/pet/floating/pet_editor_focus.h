#pragma once

// The editor's keyboard focus around a pet dialog or menu: a snapshot taken before it
// opens, released while it is open, and given back after it closed only when nothing
// changed meanwhile (the window in front, the same account session, page, route, pane
// and chapter, no blocking dialog, and no other text field that took the focus).

#include "pages/pet/floating/pet_route_observer.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class PetEditorFocus {
public:
    static constexpr const char *kEditorRoute = "/bookEditor";

    // Takes the snapshot.
    PetEditorFocus();

    // The captured widget gives up the keyboard focus.
    void release();
    // Gives the focus back when every condition holds; true when it did.
    bool restore();

    // Why `restore` would refuse now (for tests and logs); none when it would not.
    std::optional<QString> refusal() const;

    QWidget *focusWidget() const { return m_focus; }
    // The top route when the snapshot was taken.
    const std::optional<PetRoute> &route() const { return m_route; }
    const std::optional<QString> &paneId() const { return m_paneId; }
    const std::optional<QString> &chapterId() const { return m_chapterId; }

private:
    static QString currentRouteName();

    QPointer<QWidget> m_focus;
    qint64 m_session = 0;
    QString m_routeName;
    std::optional<PetRoute> m_route;
    std::optional<QString> m_paneId;
    std::optional<QString> m_chapterId;
};
