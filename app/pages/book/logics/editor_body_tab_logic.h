#pragma once

// The controller of one editor pane, registered in the locator under the pane's tag
// "pane_<n>". It owns the pane's two text controllers (title and body), the body's undo
// history, input formatter and paste origin, and drives the highlight layers that other
// subsystems compute for the body.
//
// Every change of the body's editing value that the author makes passes through
// `formatContentInput`: automatic formatting and paired punctuation, one undo step per
// formatted edit, and the inserted fragment counted for the writing statistics.

#include "entity/book/chapter_entity.h"
#include "pages/book/utils/editor_auto_format_input_formatter.h"
#include "pages/book/utils/editor_pane_seams.h"
#include "pages/book/utils/editor_text_settings.h"
#include "pages/book/utils/editor_undo_history.h"
#include "pages/book/utils/editor_writing_origin.h"
#include "pages/book/utils/rich_text_editing_controller.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <optional>

class EditorBodyTabLogic : public std::enable_shared_from_this<EditorBodyTabLogic> {
public:
    static constexpr QRgb kUnreadableCharacterColor = 0xFFE85D75;

    explicit EditorBodyTabLogic(QString paneId, EditorPaneServices services = {});
    ~EditorBodyTabLogic();
    EditorBodyTabLogic(const EditorBodyTabLogic &) = delete;
    EditorBodyTabLogic &operator=(const EditorBodyTabLogic &) = delete;

    // Locator close hook: stops the highlighters and releases the text controllers.
    void onClose();
    bool isClosed() const { return m_closed; }
    const QString &paneId() const { return m_paneId; }

    // ---- members ----------------------------------------------------------------------
    RichTextEditingController &titleController() { return m_title; }
    RichTextEditingController &bodyController() { return m_body; }
    EditorUndoHistory &undoHistory() { return m_undoHistory; }
    EditorAutoFormatInputFormatter &inputFormatter() { return m_inputFormatter; }
    const EditorWritingOrigin &writingOrigin() const { return m_writingOrigin; }

    // The chapter the pane shows, or none.
    const std::optional<ChapterEntity> &searchChapter() const { return m_searchChapter; }
    void setSearchChapter(std::optional<ChapterEntity> chapter) { m_searchChapter = std::move(chapter); }

    const EditorTextSettings &settings() const { return m_settings; }
    void setSettings(const EditorTextSettings &settings) { m_settings = settings; }

    // Whether the pane belongs to the account database that is current now (the owner it
    // was created under: the user id, 0 for the guest).
    bool ownsCurrentDatabase() const;

    // The body's word count, kept in step with every change of the body text.
    qsizetype bodyWordCount() const { return m_bodyWordCount; }

    // ---- editing ------------------------------------------------------------------------
    // The body field's input formatter.
    TextEditingValue formatContentInput(const TextEditingValue &oldValue, const TextEditingValue &newValue);
    // A programmatic change of the body as one undo step.
    void setContentWithUndo(const TextEditingValue &value);
    void undo();
    void redo();
    bool isCanUndo() const;
    bool isCanCancelUndo() const;

    // ---- highlights ---------------------------------------------------------------------
    QCoro::Task<> refreshCharacterHighlights(bool reloadCharacters = true);
    QCoro::Task<> refreshForeshadowHighlights(bool reloadForeshadows = true);
    void detectAllSensitive();
    void onSearchStatusChanged(bool enabled, const QList<RichTextAnnotation> &annotations, int index);
    void replaceReferenceIdentities(const EditorIdentityReplacements &result);

    // The scope of the highlights: none when the pane is closed, belongs to another
    // account's database, or shows no text chapter.
    std::optional<EditorHighlightScope> highlightScope() const;
    // A character's highlight colour text ("#" + 6 or 8 hexadecimal digits): the first
    // "#" becomes "0xff"; the low 32 bits are ARGB. Unreadable: 0xFFE85D75.
    static QColor parseCharacterColor(const QString &text);
    EditorTextStyle characterStyle(const BookCharacterEntity &character, int mode) const;
    EditorTextStyle foreshadowStyle() const;

    bool hasCharacterHighlighter() const { return bool(m_characterHighlights); }
    bool hasForeshadowHighlighter() const { return bool(m_foreshadowHighlights); }

private:
    static QCoro::Task<> refreshLayer(std::shared_ptr<EditorBodyTabLogic> self,
                                      std::shared_ptr<EditorLayerHighlighter> highlighter, bool reload);
    EditorCharacterHighlighter *characterHighlights();
    EditorForeshadowHighlighter *foreshadowHighlights();
    void onBodyTextChanged();
    void recordInput(const QString &fragment, bool petEligible);

    QString m_paneId;
    EditorPaneServices m_services;
    EditorTextSettings m_settings;
    std::optional<ChapterEntity> m_searchChapter;
    qint64 m_owner = 0;
    bool m_closed = false;

    RichTextEditingController m_title;
    RichTextEditingController m_body;
    EditorUndoHistory m_undoHistory;
    EditorAutoFormatInputFormatter m_inputFormatter;
    EditorWritingOrigin m_writingOrigin;

    std::shared_ptr<EditorCharacterHighlighter> m_characterHighlights;
    std::shared_ptr<EditorForeshadowHighlighter> m_foreshadowHighlights;

    EditorChangeNotifier::Subscription m_bodyTextSubscription;
    qsizetype m_bodyWordCount = 0;
};
