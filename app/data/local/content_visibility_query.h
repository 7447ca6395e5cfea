#pragma once

// The SQL fragments with which list and single-row queries narrow their results to
// what the author chose to show, and select the visibility columns that the records
// read ("visibilityHidden", "visibilitySyncError", "groupVisibilityHidden").
//
// The fragments are pasted into SQL text, so nothing that comes from outside may reach
// them: a target type must be one of the three names of the content_visibility table,
// and an alias or id expression must be a plain (optionally qualified) column name.
// Anything else is refused with std::invalid_argument before any SQL is built.

#include <QString>
#include <QStringList>

class ContentVisibilityQuery {
public:
    // The target types the content_visibility table knows.
    static constexpr const char *kBook = "book";
    static constexpr const char *kBookGroup = "book_group";
    static constexpr const char *kMemoNote = "memo_note";

    static const QStringList &targetTypes();

    // "EXISTS (…)": the target is hidden by a setting that is not void.
    static QString ownHidden(const QString &targetType, const QString &idExpression);
    // The book's live group is hidden.
    static QString groupHidden(const QString &bookAlias);
    // The book is hidden itself or through its group.
    static QString bookHidden(const QString &bookAlias);
    // Select-list text: "… AS visibilityHidden, … AS visibilitySyncError".
    static QString itemFields(const QString &targetType, const QString &idExpression);
    // itemFields of the book aliased "main", then its group's state as groupVisibilityHidden.
    static QString bookFields();

    // The checks every fragment runs; public for the mappers that build their own text.
    static QString checkedTargetType(const QString &targetType);
    static QString checkedExpression(const QString &expression);
};

// The visibility filter of one list query: whether hidden content is shown.
class ContentVisibilityScope {
public:
    explicit ContentVisibilityScope(bool showHidden = false) : m_showHidden(showHidden) {}

    bool showHidden() const { return m_showHidden; }

    // "1=1" when hidden content is shown, else "NOT (" + the hidden test + ")".
    QString bookCondition(const QString &bookAlias) const;
    QString itemCondition(const QString &targetType, const QString &idExpression) const;

private:
    bool m_showHidden;
};
