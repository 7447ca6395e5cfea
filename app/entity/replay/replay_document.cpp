#include "entity/replay/replay_entities.h"

#include "utils/format_error.h"

#include <stdexcept>
#include <vector>

namespace {

// The chapter text during a walk over several steps: views into the text the walk
// started from and into the steps' own removed and inserted texts, which all outlive
// the walk. A step replaces a few views instead of copying the whole chapter.
class ReplaySeekText {
public:
    explicit ReplaySeekText(QString text) : m_base(std::move(text)), m_length(m_base.size())
    {
        if (m_length > 0) m_pieces.push_back(QStringView(m_base));
    }

    qsizetype size() const { return m_length; }

    // Whether [start, start + expected.size()) holds exactly `expected`.
    bool holds(qint64 start, QStringView expected)
    {
        if (start < 0 || start + expected.size() > m_length) return false;
        const size_t first = splitAt(start);
        const size_t end = splitAt(start + expected.size());
        qsizetype offset = 0;
        for (size_t i = first; i < end; ++i) {
            if (m_pieces[i] != expected.mid(offset, m_pieces[i].size())) return false;
            offset += m_pieces[i].size();
        }
        return true;
    }

    // Replaces [start, start + length) by `replacement` (which must outlive the walk).
    void replace(qint64 start, qsizetype length, QStringView replacement)
    {
        const size_t first = splitAt(start);
        const size_t end = splitAt(start + length);
        m_pieces.erase(m_pieces.begin() + first, m_pieces.begin() + end);
        if (!replacement.isEmpty()) m_pieces.insert(m_pieces.begin() + first, replacement);
        m_length += replacement.size() - length;
        // A long walk joins its pieces now and then, so that finding a position stays
        // cheap.
        if (m_pieces.size() > kMaxPieces) {
            QString joined = text();
            m_base = std::move(joined);
            m_pieces.assign(1, QStringView(m_base));
        }
    }

    QString text() const
    {
        QString out;
        out.reserve(m_length);
        for (const QStringView piece : m_pieces) out.append(piece);
        return out;
    }

private:
    static constexpr size_t kMaxPieces = 2048;

    // The index of the piece that starts at `position`, splitting the one that spans it.
    size_t splitAt(qsizetype position)
    {
        qsizetype at = 0;
        for (size_t i = 0; i < m_pieces.size(); ++i) {
            if (at == position) return i;
            const qsizetype length = m_pieces[i].size();
            if (position < at + length) {
                const QStringView piece = m_pieces[i];
                m_pieces[i] = piece.first(position - at);
                m_pieces.insert(m_pieces.begin() + i + 1, piece.sliced(position - at));
                return i + 1;
            }
            at += length;
        }
        return m_pieces.size();
    }

    QString m_base;
    std::vector<QStringView> m_pieces;
    qsizetype m_length = 0;
};

} // namespace

const ReplayFrame &ReplayDocument::seek(int target)
{
    if (target < 0 || target > edits.size())
        throw std::out_of_range("回放位置超出范围: " + std::to_string(target) + " / " + std::to_string(edits.size()));
    if (target == position) return current;
    ReplaySeekText text(current.content);
    ReplayFrame reached = current;
    // Each step is checked before it changes anything, and the frame is built from the
    // pieces once: a step that cannot be applied leaves the document at the last good
    // step.
    auto settle = [&] {
        reached.content = text.text();
        current = std::move(reached);
    };
    try {
        while (position != target) {
            const bool backwards = position > target;
            const ReplayEdit &edit = edits.at(backwards ? position - 1 : position);
            const QString &expected = backwards ? edit.inserted : edit.removed;
            const QString &replacement = backwards ? edit.removed : edit.inserted;
            if (!text.holds(edit.start, expected))
                throw FormatError(QStringLiteral("这段回放数据不完整，无法还原正文"));
            std::optional<qint64> previousTime;
            if (backwards) previousTime = position >= 2 ? edits.at(position - 2).time : baseline.time;
            ReplayFrame next = edit.frameWithoutText(reached, text.size() - expected.size() + replacement.size(),
                                                     backwards, previousTime);
            text.replace(edit.start, expected.size(), replacement);
            reached = std::move(next);
            position += backwards ? -1 : 1;
        }
    } catch (...) {
        settle();
        throw;
    }
    settle();
    return current;
}
