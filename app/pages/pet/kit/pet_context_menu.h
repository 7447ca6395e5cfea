#pragma once

// A small popup menu of text entries attached to a view of the pet (the floating pet's
// quick actions, the courtyard's sleep menu). It measures its entries, opens below or
// above its anchor and stays inside the window, runs the chosen entry at most once and
// only while the situation it was opened in still holds, and hands the editor's
// keyboard focus back afterwards unless the chosen entry looks after it itself.
// A change of the window's size or screen closes it without running anything.

#include <QCoro/QCoroTask>
#include <QList>
#include <QRect>
#include <QSet>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class PetCoordinatorApi;
class PetEditorFocus;
class QFont;
class QWidget;

struct PetMenuAction {
    QString label;
    std::function<QCoro::Task<>()> onSelected;
    // The entry manages the editor focus itself (it opens the courtyard).
    bool ownsFocus = false;
};

// Where a menu goes: the numbers of its box for a window and an anchor.
struct PetMenuGeometry {
    static constexpr int kRowHeight = 34;
    static constexpr int kPadding = 5;
    static constexpr int kGap = 6;
    static constexpr int kEdge = 12;
    static constexpr int kMinWidth = 100;

    int width = 0;
    int height = 0;
    bool below = true;
    double minCentre = 0;
    // The box in window coordinates.
    QRect box;
    bool opens() const { return width > 0 && height > 0; }

    // `labelWidths`: each label measured on one line in the menu's text style.
    static PetMenuGeometry compute(const QList<int> &labelWidths, QRect anchor, QSize screen);
    static QFont font();
};

// The tags of the pet menus open now (process-wide).
QSet<QString> &openPetMenus();

// Opens the menu attached to `context` and completes once it has closed (at once when it
// does not open). `isCurrent` answers false once the menu's situation is gone; `focus`
// is the editor focus snapshot to use (none: one is taken now).
QCoro::Task<> showPetContextMenu(QWidget *context, QList<PetMenuAction> actions, QString tag,
                                 std::function<bool()> isCurrent = {},
                                 std::shared_ptr<PetEditorFocus> focus = nullptr,
                                 PetCoordinatorApi *coordinator = nullptr);
