#pragma once

// Everything in a book a mind map node can be bound to, grouped the way the binding
// dialog lists it: chapters by volume (then those outside any volume), outlines by kind.
// Built once from the book as the editor holds it and never changed; records in the
// trash or erased are not listed, missing titles read "未命名" / "未命名分卷".

#include "entity/book/book_entity.h"

#include <QList>
#include <QString>

#include <memory>

enum class MindMapBindingTargetKind { chapter, outline };

// The binding's "type": "chapter" or "outline".
QString mindMapBindingKindName(MindMapBindingTargetKind kind);
// "章节" or "大纲".
QString mindMapBindingKindWord(MindMapBindingTargetKind kind);

struct MindMapBindingTarget {
    ChapterEntityPtr chapter;
    MindMapBindingTargetKind kind = MindMapBindingTargetKind::chapter;
    QString groupId;
    QString groupLabel;
    QString title;    // trimmed, "未命名" when blank
    QString subtitle; // chapters: "<group> · 第n章"; outlines: the group label

    QString id() const;
    // "章节 · <title>" or "大纲 · <title>": the label a new binding stores.
    QString bindingLabel() const;
    // A blank query matches every target; otherwise the lower-cased query must occur in
    // "<title> <subtitle> <group> <kind word>", lower-cased.
    bool matches(const QString &query) const;
};

struct MindMapBindingGroup {
    QString id;
    QString label;
    QList<MindMapBindingTarget> targets;
};

class MindMapBindingCatalog {
public:
    QList<MindMapBindingGroup> chapterGroups;
    QList<MindMapBindingGroup> outlineGroups;

    static MindMapBindingCatalog fromBook(const BookEntity &book);

    const QList<MindMapBindingGroup> &groupsFor(MindMapBindingTargetKind kind) const;
    int chapterCount() const;
    int outlineCount() const;
    int countFor(MindMapBindingTargetKind kind) const;
    // The first target with that record id (chapters first, then outlines); none for an
    // empty id or an id not listed.
    const MindMapBindingTarget *findTarget(const QString &id) const;

    // A trimmed title, or "未命名" when that leaves nothing.
    static QString displayTitle(const QString &title);
    // The group label of outline kind `type` (a type outside 1..6 counts as 6).
    static QString outlineGroupLabel(qint64 type);
};
