#pragma once

// The interactive picture of a book's character relations: the controller through which
// the dialog asks for "fit" or "centre this character", the pannable and zoomable view
// of one batch, and the panel around it (toolbar, title, counters with the batch
// buttons, hint).

#include "pages/book/characters/relation_graph/character_relation_graph_painter.h"
#include "pages/book/characters/relation_graph/character_relation_graph_projection.h"
#include "pages/book/characters/relation_graph/character_relation_graph_view_state.h"

#include <QFuture>
#include <QImage>
#include <QTransform>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class QLabel;
class QAbstractButton;

class BookCharacterRelationGraphController {
public:
    void fitToView();
    void focusCharacter(const QString &characterId);
    bool fitRequested() const { return m_fitRequested; }
    const QString &requestedCharacterId() const { return m_requestedCharacterId; }

    int addListener(std::function<void()> listener);
    void removeListener(int id);

private:
    void notify();

    bool m_fitRequested = false;
    QString m_requestedCharacterId;
    int m_nextListener = 1;
    std::map<int, std::function<void()>> m_listeners;
};

class BookCharacterRelationGraph : public QWidget {
public:
    static constexpr double kMaxScale = 4;

    struct Inputs {
        CharacterGraphViewInputs view;
        bool interactive = true;
        std::function<void(const QString &characterId)> onCharacterTap{};
        std::function<void(const BookCharacterRelationEntity &relation)> onRelationTap{};
    };

    explicit BookCharacterRelationGraph(QWidget *parent = nullptr);
    ~BookCharacterRelationGraph() override;

    void setController(std::shared_ptr<BookCharacterRelationGraphController> controller);
    void setInputs(Inputs inputs);
    const Inputs &inputs() const { return m_inputs; }

    const CharacterRelationGraphViewState &viewState() const { return m_state; }
    const CharacterRelationGraphPainter *painter() const { return m_painter.get(); }
    // "角色关系图，共 N 个角色、M 条关系。…"
    QString accessibleSummary() const;
    double minimumScale() const;
    CharacterRelationGraphLayout::Hit hitAt(QPointF viewPoint) const;
    CharacterGraphAccessibleChildren &accessibleChildren() { return m_accessible; }

    QSize sizeHint() const override { return QSize(360, 300); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    // What a picture is drawn for: the painter's drawing, the transform, the size in device
    // pixels, the ratio and the background beneath.
    struct PictureKey {
        quint64 drawing = 0;
        QTransform transform;
        QSize pixels;
        double ratio = 1;
        QColor background;
        bool operator==(const PictureKey &other) const
        {
            return drawing == other.drawing && transform == other.transform && pixels == other.pixels
                   && ratio == other.ratio && background == other.background;
        }
    };
    PictureKey pictureKey() const;
    // Starts drawing the picture of the current inputs on a worker, for the next paint.
    void preparePicture();
    void rebuild();
    void applyTransform(QTransform transform);
    void updateCursor(QPointF at);
    void activateCharacter(const QString &id);
    void activateRelation(const BookCharacterRelationEntity &relation);

    Inputs m_inputs;
    std::shared_ptr<BookCharacterRelationGraphController> m_controller;
    int m_listener = 0;
    CharacterRelationGraphViewState m_state;
    std::unique_ptr<CharacterRelationGraphPainter> m_painter;
    // The last picture drawn, with what it was drawn for, and the one being drawn on a worker.
    quint64 m_drawing = 0; // counts painters that draw differently
    QImage m_picture;
    PictureKey m_pictureKey;
    struct PictureJob {
        PictureKey key;
        QFuture<QImage> image;
    };
    std::optional<PictureJob> m_job;
    CharacterGraphAccessibleChildren m_accessible;
    std::optional<QPointF> m_pressAt;
    QPointF m_lastDrag;
    bool m_dragging = false;
    int m_gestureKey = -1;
};

class BookCharacterRelationGraphPanel : public QWidget {
public:
    struct Params {
        CharacterRelationGraphProjection projection;
        qint64 loadGeneration = 0;
        QString focusName; // display name of the focus character
        bool expanded = false; // the graph takes the whole dialog
        bool showExpandToggle = false;
        bool enabled = true;
        std::function<void()> onSearch{};
        std::function<void()> onShowUnrelated{};
        std::function<void()> onToggleExpand{};
        std::function<void()> onShowAll{};
        std::function<void(int batchIndex)> onBatchChanged{};
        std::function<void(const QString &characterId)> onCharacterTap{};
        std::function<void(const BookCharacterRelationEntity &relation)> onRelationTap{};
    };

    explicit BookCharacterRelationGraphPanel(std::shared_ptr<BookCharacterRelationGraphController> controller,
                                             QWidget *parent = nullptr);
    void setParams(Params params);
    const Params &params() const { return m_params; }

    BookCharacterRelationGraph *graph() const { return m_graph; }
    bool isCompact() const;
    QString counterText() const;
    QString hintText() const;
    QAbstractButton *action(const QString &text) const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();

    std::shared_ptr<BookCharacterRelationGraphController> m_controller;
    Params m_params;
    BookCharacterRelationGraph *m_graph = nullptr;
    QWidget *m_toolbar = nullptr;
    QWidget *m_titleRow = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_empty = nullptr;
    QLabel *m_counter = nullptr;
    QLabel *m_batch = nullptr;
    QLabel *m_hint = nullptr;
    QList<QAbstractButton *> m_actions;
    QAbstractButton *m_search = nullptr;
    QAbstractButton *m_compactShowAll = nullptr;
    QAbstractButton *m_unrelated = nullptr;
    QAbstractButton *m_fit = nullptr;
    QAbstractButton *m_locate = nullptr;
    QAbstractButton *m_expand = nullptr;
    QAbstractButton *m_titleShowAll = nullptr;
    QAbstractButton *m_previous = nullptr;
    QAbstractButton *m_next = nullptr;
};
