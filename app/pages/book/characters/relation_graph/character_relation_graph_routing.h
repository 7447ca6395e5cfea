#pragma once

// Lines and labels of the relation graph: the obstacle router that finds a line from one
// box to another around the other boxes, the label placement beside those lines, and
// the geometry both share. Used while a layout is built; nothing here outlives it.

#include "pages/book/characters/relation_graph/character_relation_graph_layout.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <map>
#include <utility>

// A min-heap of (grid index, priority, cost) entries in a growable list, the children of
// position k at 2k + 1 and 2k + 2. Its tie rules decide between routes of equal length,
// so they are part of the picture: an entry moves up only past a strictly greater
// parent, and moving down prefers the right child only when it is strictly less.
class CharacterGraphMinQueue {
public:
    struct Entry {
        int index = 0;
        double priority = 0;
        double cost = 0;
    };
    void add(int index, double priority, double cost);
    Entry removeFirst(); // only when not empty
    bool isEmpty() const { return m_heap.isEmpty(); }
    qsizetype size() const { return m_heap.size(); }

private:
    QList<Entry> m_heap;
};

// A grid made of the outlines of every box inflated by 14; steps strictly inside an
// inflated box are closed, steps along an outline stay open.
class CharacterGraphObstacleRouter {
public:
    static constexpr double kObstacleInflate = 14;
    static constexpr double kStraightInflate = 12;

    CharacterGraphObstacleRouter(const QList<CharacterGraphNode> &nodes, QSizeF canvasSize);

    // The path from `from`'s box to `to`'s box; empty when no route exists. The straight
    // segment when it crosses no other box (inflated by 12), else a shortest grid path
    // (A* with a Manhattan estimate), simplified so that every inner point is a bend.
    QList<QPointF> route(int fromNode, int toNode) const;

    int columns() const { return int(m_xs.size()); }
    int rows() const { return int(m_ys.size()); }

private:
    int indexOf(QPointF point) const;
    QPointF pointOf(int index) const;

    const QList<CharacterGraphNode> &m_nodes;
    QList<QRectF> m_obstacles;
    QList<double> m_xs, m_ys;
    std::map<double, int> m_xIndex, m_yIndex;
    QList<bool> m_horizontal, m_vertical;
};

// The centres of the left, top, right and bottom sides, in that order.
std::array<QPointF, 4> characterGraphPorts(const QRectF &rect);
// Where the ray from the rectangle's centre towards `target` leaves it.
QPointF characterGraphExitPoint(const QRectF &rect, QPointF target);
// Whether the segment a–b passes through the inside of the rectangle (touching a side does not count).
bool characterGraphSegmentIntersectsRect(QPointF a, QPointF b, const QRectF &rect);
double characterGraphDistanceToSegment(QPointF p, QPointF a, QPointF b);
// The point at `fraction` of the path's length, with the unit direction there. The path
// has at least two points.
std::pair<QPointF, QPointF> characterGraphSamplePath(const QList<QPointF> &path, double fraction);
// Boxes overlap only when they share inside area: boxes that merely touch do not.
bool characterGraphRectsOverlap(const QRectF &a, const QRectF &b);
QRectF characterGraphInflate(const QRectF &rect, double by);

// Places the label box of every edge that has a label and a path: the first of the
// fractions 0.72, 0.62, 0.5 and 0.82 of the edge's own path whose box passes every
// collision test; an edge without such a place keeps no box.
void placeCharacterGraphLabels(QList<CharacterGraphRelation> &relations, const QList<CharacterGraphNode> &nodes,
                               double textScale, const QString &fontFamily, QSizeF canvasSize,
                               const CharacterGraphTextMeasurer &measure);
