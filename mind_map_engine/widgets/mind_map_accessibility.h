#pragma once

// The canvas as accessibility tools see it: a tree whose items are the nodes the painter
// lays out (a collapsed branch's hidden nodes are not there), in layout order, each with
// its topic as name, its level, whether it is selected and whether it is collapsed or
// expanded, and its place on the screen.

class QAccessibleInterface;
class QObject;
class QString;

namespace mind_map {

// Lets accessibility tools ask for the canvas's interface; installed once by the first
// canvas.
void installMindMapAccessibility();
// The factory behind it (for tests and embedders that install factories themselves).
QAccessibleInterface *mindMapAccessibleFactory(const QString &className, QObject *object);

} // namespace mind_map
