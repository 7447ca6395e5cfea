/*
 * Declares a plain struct of texts whose static accessors give the ready-made sets, and a small
 * exception family that carries such texts to the caller. Code picks a set with `resolve`, reads a
 * field or calls a filling method, and may pass the result to an exception as its message. The
 * exceptions store the finished text, so they don't depend on the set or language it came from.
 */
#pragma once

// The engine's own user-facing texts, one constant set per language, and the two
// exceptions of refused structural requests.

#include "mind_map_engine/models/mind_map_theme.h"

#include <QLocale>
#include <QString>

#include <stdexcept>

namespace mind_map {

// An open aggregate of texts: a default-constructed one has only empty strings, so use the sets
// from `zh()`, `en()` or `resolve()`. Adding a field means assigning it in the builder of each
// language.
struct MindMapStrings {
    QString addChildNode;
    QString addSiblingNode;
    QString addParentNode;
    QString deleteNode;
    QString editProperties;
    QString createArrow;
    QString createSummary;
    QString focusMode;
    QString insertImage;
    QString removeImage;
    QString setHyperlink;
    QString removeHyperlink;
    QString addTag;
    QString addIcon;
    QString expandNode;
    QString collapseNode;
    QString cancel;
    QString confirm;
    QString setImageTitle;
    QString setHyperlinkTitle;
    QString addTagTitle;
    QString addIconTitle;
    QString imageUrlLabel;
    QString widthLabel;
    QString heightLabel;
    QString fitLabel;
    QString hyperlinkLabel;
    QString tagLabel;
    QString iconLabel;
    QString focusModeLabel;
    QString nodeNameFallback;
    QString escToExit;
    QString centralTopic;
    QString newNode;
    QString summary;
    QString errorCannotDeleteRoot;
    QString errorCannotMoveIntoMovedNodes;
    QString errorCannotMoveToDescendant;
    QString errorCannotMoveRoot;
    QString errorCannotMoveToSelf;
    QString errorCannotInsertParentForRoot;
    QString errorNoArrowSource;
    QString errorNotInArrowMode;
    QString errorNotInSummaryMode;
    QString errorNoNodesForSummary;
    // Contains `{start}` and `{end}`, although its name lacks the Template suffix that the fields
    // below use.
    QString errorInvalidChildRange;
    QString errorClipboardEmpty;
    QString errorRepaintBoundaryKeyNotSet;
    QString errorRenderBoundaryUnavailable;
    QString errorPngConversionFailed;
    QString errorNoNodesSelected;
    QString errorCannotSelectRoot;
    // The Template fields hold raw placeholders and are not meant for display as they are; the
    // method of the same name without the suffix returns the filled text.
    QString errorInvalidNodeIdTemplate;
    QString errorCannotFindParentOfNodeTemplate;
    QString errorFailedToCreateSummaryTemplate;
    QString errorArrowNotFoundTemplate;
    QString errorSummaryNotFoundTemplate;
    QString errorNodeNotFoundTemplate;
    QString errorInvalidNodeId(const QString &id) const;
    QString errorCannotFindParentOfNode(const QString &id) const;
    QString errorFailedToCreateSummary(const QString &error) const;
    QString errorArrowNotFound(const QString &id) const;
    QString errorSummaryNotFound(const QString &id) const;
    QString errorNodeNotFound(const QString &id) const;
    QString focusModeTitle(const QString &name) const;

    // Both accessors return a reference to one shared constant object, so calling them repeatedly
    // copies no texts.
    static const MindMapStrings &zh();
    static const MindMapStrings &en();
    // The set for the configured locale; `system` follows the platform language.
    static const MindMapStrings &resolve(MindMapLocale locale, const QLocale &platformLocale = QLocale::system());
    static bool isChinese(const QLocale &platformLocale);
    // Takes a code as text and accepts either separator, as in "zh-CN" or "zh_CN"; the overload
    // above asks the locale object for its language instead.
    static bool isChinese(const QString &languageCode);
};

// Common base, so one handler can catch both refusals, and a handler for `std::runtime_error` sees
// them too.
class MindMapException : public std::runtime_error {
public:
    // `kind` is the class name given by the derived class as a literal. It ends up only in
    // `what()` and `toString()`, never in `message()`.
    MindMapException(const char *kind, const QString &message);
    // The text alone, suited for showing to a user; `toString` adds the class name in front.
    QString message() const { return m_message; }
    // The class name, ": " and the message.
    QString toString() const { return QString::fromUtf8(what()); }

private:
    QString m_message;
};

// The name is repeated as a literal in the constructor, so renaming the class means changing that
// string as well, or `toString` keeps reporting the old name.
class InvalidNodeIdException : public MindMapException {
public:
    explicit InvalidNodeIdException(const QString &message) : MindMapException("InvalidNodeIdException", message) {}
};

// Differs from its sibling only in type and name prefix, which lets callers catch a refused root
// deletion separately from an unknown id.
class RootNodeDeletionException : public MindMapException {
public:
    explicit RootNodeDeletionException(const QString &message) : MindMapException("RootNodeDeletionException", message) {}
};

} // namespace mind_map
