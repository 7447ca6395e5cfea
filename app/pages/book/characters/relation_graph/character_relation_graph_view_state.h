#pragma once

// The layout state of one relation graph view: whether a new batch of records needs a
// rebuilt layout, only fresh records in the old geometry, or nothing, and which view
// transform (pan and zoom) shows the result. It keeps the picture steady: characters
// stay where they were when the batch changes a little, the point in the middle of the
// viewport stays there across rebuilds and resizes, and a view the author left (another
// focus or batch) comes back with its own layout and transform, up to 16 of them.

#include "pages/book/characters/relation_graph/character_relation_graph_layout.h"

#include <QStringList>
#include <QTransform>

struct CharacterGraphViewInputs {
    QList<BookCharacterEntity> characters;
    QList<BookCharacterRelationEntity> relations;
    QString focusCharacterId;
    QString viewKey; // focus id + ":" + batch index
    // Raised by every load of the records: with the colours it stands in for "the same
    // records", so a reload refreshes the records held by the layout.
    qint64 loadGeneration = 0;
};

class CharacterRelationGraphViewState {
public:
    static constexpr int kMaxSnapshots = 16;

    explicit CharacterRelationGraphViewState(CharacterGraphTextMeasurer measure = characterGraphMeasureText)
        : m_measure(std::move(measure))
    {
    }

    // The layout update step, run on every build of the view.
    void update(const CharacterGraphViewInputs &inputs, double textScale, const QString &fontFamily,
                QSizeF viewport);

    // Stores the current view in the snapshot store (as the newest).
    void rememberView();

    // Shows a canvas point in the middle of the viewport at scale s.
    static QTransform centeredMatrix(QPointF centre, QSizeF viewport, double s);
    static double largestScale(const QTransform &transform);

    CharacterRelationGraphLayout::Shared layout() const { return m_layout; }
    const QTransform &transform() const { return m_transform; }
    // Pans and zooms of the author land here; the next update starts from them.
    void setTransform(const QTransform &transform) { m_transform = transform; }
    int viewerKey() const { return m_viewerKey; }
    QSizeF viewportSize() const { return m_viewport; }

    void requestFit() { m_fitRequested = true; }
    void requestFocus(const QString &characterId) { m_focusRequest = characterId; }
    void clearFocusRequest() { m_focusRequest.clear(); }
    const QString &pendingFocusRequest() const { return m_focusRequest; }
    void setReset() { m_reset = true; }

    QStringList snapshotKeys() const;

    // What the last update did (for views deciding what to repaint).
    enum class LayoutChange { Kept, Refreshed, Rebuilt };
    LayoutChange lastChange() const { return m_lastChange; }

private:
    struct ViewSnapshot {
        CharacterRelationGraphLayout::Shared layout;
        QStringList structure;
        double textScale = 1;
        QString fontFamily;
        QTransform transform;
        QSizeF viewport;
    };

    CharacterGraphTextMeasurer m_measure;
    CharacterRelationGraphLayout::Shared m_layout;
    QStringList m_structure;
    QStringList m_appearance;
    bool m_hasInputs = false;
    double m_textScale = 1;
    QString m_fontFamily;
    QSizeF m_viewport;
    QString m_viewKey;
    bool m_hasViewKey = false;
    QString m_focusId;
    QTransform m_transform;
    bool m_fitRequested = false;
    QString m_focusRequest;
    bool m_reset = false;
    int m_viewerKey = 0;
    QList<std::pair<QString, ViewSnapshot>> m_snapshots; // oldest first
    LayoutChange m_lastChange = LayoutChange::Kept;
};
