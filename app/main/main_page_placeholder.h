#pragma once

// The main page until it is built: the program's name and, while the current database
// holds a book, one button that opens the most recently changed book in the editor.

#include "event/event_bus.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;

namespace appmain {

class MainPagePlaceholder : public QWidget {
public:
    explicit MainPagePlaceholder(QWidget *parent = nullptr);
    // The boss key lives as long as the main page.
    ~MainPagePlaceholder() override;

    QPushButton *openButton() const { return m_open; }
    // Reads the books again (after the editor closed, or an account switch).
    void reload();

private:
    void openRecentBook();

    QLabel *m_title = nullptr;
    QPushButton *m_open = nullptr;
    QString m_bookId;
    quint64 m_generation = 0;
    EventSubscription m_hotKeysChanged;
};

} // namespace appmain
