#pragma once

// The preview of the selected chapter of a split: its title and word count with
// "改名" and "与上一章合并", its text piece by piece with a split marker before every
// paragraph where a new chapter may begin, and the previous / next bar. The rename
// dialog asks for one chapter title.

#include "pages/book/editor/editor_change_notifier.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QWidget>

#include <memory>
#include <optional>
#include <tuple>

class ChapterSplitAction;
class ChapterSplitLogic;
class ChapterSplitPreviewBody;
class OverflowTooltipText;
class QLabel;
class QGridLayout;

class ChapterSplitPreview : public QWidget {
public:
    explicit ChapterSplitPreview(std::shared_ptr<ChapterSplitLogic> logic, QWidget *parent = nullptr);
    ~ChapterSplitPreview() override;

    void rebuild();
    bool isEditable() const;
    void rename();

    ChapterSplitAction *renameButton() const { return m_rename; }
    ChapterSplitAction *mergeButton() const { return m_merge; }
    ChapterSplitAction *previousButton() const { return m_previous; }
    ChapterSplitAction *nextButton() const { return m_next; }
    ChapterSplitPreviewBody *body() const { return m_body; }
    bool mergeOnOwnLine() const { return m_mergeOwnLine; }
    // Where renaming asks for the title (tests answer it).
    using Asker = std::function<QCoro::Task<std::optional<QString>>(QString title)>;
    void setAsker(Asker asker) { m_asker = std::move(asker); }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void placeMerge();

    std::shared_ptr<ChapterSplitLogic> m_logic;
    EditorChangeNotifier::Subscription m_subscription;
    OverflowTooltipText *m_title = nullptr;
    QLabel *m_words = nullptr;
    ChapterSplitAction *m_rename = nullptr;
    ChapterSplitAction *m_merge = nullptr;
    QGridLayout *m_header = nullptr;
    bool m_mergeOwnLine = false;
    ChapterSplitPreviewBody *m_body = nullptr;
    ChapterSplitAction *m_previous = nullptr;
    ChapterSplitAction *m_next = nullptr;
    QLabel *m_position = nullptr;
    std::optional<std::pair<int, QString>> m_shownSegment;
    Asker m_asker;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// One segment's text: the pieces between the preview offsets inside it, laid out only
// where they are seen, with the split markers. Scroll positions are remembered per
// segment bounds.
class ChapterSplitPreviewBody : public QWidget {
public:
    explicit ChapterSplitPreviewBody(std::shared_ptr<ChapterSplitLogic> logic, QWidget *parent = nullptr);
    ~ChapterSplitPreviewBody() override;

    // Shows the segment at `index` (remembering where the one shown before was left).
    void show(int index, bool editable);

    struct Piece {
        int start = 0;
        int end = 0;
        bool heading = false; // the heading line that became the title
        std::optional<qint64> marker; // words before it, when a marker stands above it
    };
    const QList<Piece> &pieces() const { return m_pieces; }
    // The marker above the piece starting at `offset`, clicked.
    bool clickMarkerAt(int offset);
    int scrollValue() const;
    void setScrollValue(int value);
    // Where piece `index` starts in the list, and how many pieces are measured so far (the
    // rest stand at an estimated height until their turn comes).
    int pieceTop(int index) const;
    int measuredPieces() const;
    bool isEditable() const { return m_editable; }

private:
    class List;
    std::shared_ptr<ChapterSplitLogic> m_logic;
    List *m_list = nullptr;
    QList<Piece> m_pieces;
    bool m_editable = false;
    std::optional<std::tuple<int, int, bool>> m_shown;
    QHash<QString, int> m_bucket;

    friend class List;
};

class ChapterSplitRenameDialog {
public:
    static constexpr int kMaxCodePoints = 40;
    // The new title without surrounding white space, or nothing when cancelled.
    static QCoro::Task<std::optional<QString>> show(QString title);
    static bool isValid(const QString &entry);
};
