/*
 * Compiles a book's characters into a name matcher and lays styled annotations over the matches in
 * the pane's text. fetchRecords loads the characters and returns a step that stores them and calls
 * rebuildIndex; layMatches then turns matches into annotations, called directly by paintLayer or
 * as the last step of a paintJob. The character list, the id table and the matcher have to
 * describe the same characters, so a change to the list must be followed by rebuildIndex.
 * characterAt searches the matches that were laid last.
 */
#include "pages/book/highlights/character_highlight_controller.h"

#include "pages/book/editor/rich_text_editing_controller.h"

// Listening starts only once a shared pointer owns the object: the class relies on
// shared_from_this, which finds no owner inside the constructor. The constructor is private, so
// make_shared could not reach it.
std::shared_ptr<CharacterHighlightController> CharacterHighlightController::create(Params params)
{
    std::shared_ptr<CharacterHighlightController> controller(new CharacterHighlightController(std::move(params)));
    controller->startListening();
    return controller;
}

// The base is initialised before m_params, so it copies the controller and scope out of params
// before the move empties it.
CharacterHighlightController::CharacterHighlightController(Params params)
    : EditorLayerHighlightController({.controller = params.controller,
                                      .scope = params.scope,
                                      .taskName = QStringLiteral("人物高亮"),
                                      .loadFailureText = QStringLiteral("人物高亮加载失败: ")}),
      m_params(std::move(params))
{
}

CharacterHighlightController::~CharacterHighlightController() = default;

// The prefix is optional, and the digits are read as one hexadecimal number. "#E85D75" has six
// digits and becomes 0xFFE85D75; "#80E85D75" has eight and keeps its alpha of 0x80. More than
// eight would not fit in 32 bits and gives the fallback.
QColor CharacterHighlightController::parseHighlightColor(const QString &text)
{
    QString digits = text.trimmed();
    if (digits.startsWith(QLatin1Char('#'))) digits.remove(0, 1);
    else if (digits.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) digits.remove(0, 2);
    bool ok = false;
    const qulonglong value = digits.toULongLong(&ok, 16);
    if (!ok || digits.isEmpty() || digits.size() > 8) return QColor::fromRgba(kFallbackColor);
    // Up to six digits carry no alpha: "#FFF" is an opaque colour, never a transparent one.
    if (digits.size() <= 6) return QColor::fromRgba(0xFF000000u | QRgb(value));
    if (digits.size() == 7) return QColor::fromRgba(QRgb(value)); // "0xff" + 7 digits keeps the low 32 bits
    return QColor::fromRgba(QRgb(value));
}

EditorTextStyle CharacterHighlightController::styleFor(const BookCharacterEntity &character, int mode)
{
    const QColor color = parseHighlightColor(character.highlightColor);
    EditorTextStyle style;
    if (mode == 2) {
        QColor light = color;
        // This replaces the colour's own alpha, so "#80E85D75" and "#E85D75" look the same in this
        // mode; the other modes keep the alpha.
        light.setAlphaF(0.2f);
        style.backgroundColor = light;
    } else if (mode == 3) {
        style.decoration = EditorTextStyle::Decoration::underline;
        style.decorationColor = color;
        style.decorationThickness = 2.0;
    } else {
        style.color = color;
        style.fontWeight = 600;
    }
    return style;
}

// Loading and storing are separate, so the caller can drop a result that was overtaken by not
// running the returned step. The controller is kept alive while the load runs, but the step holds
// it weakly and does nothing once it is gone.
QCoro::Task<std::function<void()>> CharacterHighlightController::fetchRecords(QString bookId)
{
    auto self = std::static_pointer_cast<CharacterHighlightController>(shared_from_this());
    QCoro::Task<QList<BookCharacterEntity>> loading = m_params.loader(bookId);
    QList<BookCharacterEntity> characters = co_await loading;
    std::weak_ptr<CharacterHighlightController> weak = self;
    co_return [weak, characters = std::move(characters)] {
        auto controller = weak.lock();
        if (!controller) return;
        controller->m_characters = characters;
        controller->rebuildIndex();
    };
}

// The table holds positions in m_characters, so it is stale as soon as that list is replaced or an
// id in it changes.
void CharacterHighlightController::rebuildIndex()
{
    m_characterById.clear();
    CharacterNameList names;
    names.reserve(m_characters.size());
    for (qsizetype i = 0; i < m_characters.size(); ++i) {
        m_characterById.insert(m_characters[i].id, i);
        names.append({m_characters[i].id, m_characters[i].enabledMentionNames()});
    }
    m_index = std::make_shared<const CharacterHighlightIndex>(names);
    recordsChanged();
}

// Needs loaded records, since m_index is used without a check; a job made by paintJob needs them
// too.
void CharacterHighlightController::paintLayer(const QString &text)
{
    layMatches(text, m_index->match(text));
}

// The outer function works only on its own copies of the index and text, so it can run on a
// worker. The step it returns changes the controller and its annotations, and so belongs on the
// controller's own thread.
std::function<CharacterHighlightController::PaintStep()> CharacterHighlightController::paintJob(const QString &text)
{
    std::shared_ptr<const CharacterHighlightIndex> index = m_index;
    std::weak_ptr<CharacterHighlightController> weak =
        std::static_pointer_cast<CharacterHighlightController>(shared_from_this());
    return [index, text, weak]() -> PaintStep {
        QList<CharacterHighlightMatch> matches = index->match(text);
        return [weak, text, matches = std::move(matches)]() mutable {
            if (auto self = weak.lock()) self->layMatches(text, std::move(matches));
        };
    };
}

void CharacterHighlightController::layMatches(const QString &text, QList<CharacterHighlightMatch> matches)
{
    const int mode = m_params.mode();
    m_matches = std::move(matches);
    QHash<QString, EditorTextStyle> styles; // one style per character per apply
    QList<RichTextAnnotation> annotations;
    annotations.reserve(m_matches.size());
    for (const CharacterHighlightMatch &match : m_matches) {
        const qsizetype at = m_characterById.value(match.characterId, -1);
        // A match whose character is not in the table gets no annotation; characterAt makes the
        // same check.
        if (at < 0) continue;
        auto style = styles.constFind(match.characterId);
        if (style == styles.constEnd()) style = styles.insert(match.characterId, m_params.style(m_characters[at], mode));
        annotations.append({AnnotationType::character, TextRange{match.start, match.end}, *style, -1, match.characterId});
    }
    // The flag does not depend on the matches: with names to look for and text present it is true
    // even if nothing was found.
    controller().changeCharacterAnnotations(annotations, !m_index->isEmpty() && !text.isEmpty());
}

// Keeps the characters and the index, so the layer can be laid again without loading;
// forgetRecords drops those.
void CharacterHighlightController::clearLayer()
{
    m_matches.clear();
    controller().changeCharacterAnnotations({}, false);
}

void CharacterHighlightController::forgetRecords()
{
    m_index.reset();
    m_characters.clear();
    m_characterById.clear();
    m_matches.clear();
}

void CharacterHighlightController::replaceIdentities(const EditorIdMap &books, const EditorIdMap &chapters,
                                                     const EditorIdMap &characters, const EditorIdMap &groups)
{
    if (isDisposed()) return;
    beginIdentityReplacement(books);
    for (BookCharacterEntity &c : m_characters) {
        editorLayerRemap(characters, c.id);
        editorLayerRemap(books, c.bookId);
        editorLayerRemap(groups, c.groupId);
        editorLayerRemap(chapters, c.outlineChapterId);
    }
    // The matcher and the table both carry character ids, so renamed ids need a rebuild. Without
    // an index nothing is loaded yet.
    if (m_index) rebuildIndex();
    core::spawnDetached(refresh(false), QStringLiteral("人物高亮"));
}

// A binary search that relies on m_matches being in text order without overlaps. With matches [3,
// 5) and [9, 12), offset 9 finds the second, while offset 5 finds none because ends are exclusive.
std::optional<BookCharacterEntity> CharacterHighlightController::characterAt(int offset)
{
    if (!applyForLookup()) return std::nullopt;
    qsizetype low = 0;
    qsizetype high = m_matches.size() - 1;
    while (low <= high) {
        const qsizetype middle = (low + high) / 2;
        const CharacterHighlightMatch &match = m_matches[middle];
        if (offset < match.start) {
            high = middle - 1;
        } else if (offset < match.end) {
            const qsizetype at = m_characterById.value(match.characterId, -1);
            if (at < 0) return std::nullopt;
            return m_characters[at];
        } else {
            low = middle + 1;
        }
    }
    return std::nullopt;
}
