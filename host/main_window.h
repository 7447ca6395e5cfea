#pragma once

#include <QWidget>

namespace host {

// The one main window. The application fills it and shows it after its first frame;
// until then it stays hidden.
class MainWindow : public QWidget {
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);
};

// Brings every window of the program back and to the front: de-minimise, show,
// raise and activate, in the order the application lists its windows, so the last
// one ends up active.
void revealMainWindow();

} // namespace host
