#pragma once

// How a label or a tooltip shows a text the user or the service wrote: the characters a
// person sees, whatever format Qt picked. A name like "<b>粗</b><img src=…>" must show
// those very characters; read as markup it would turn bold and load a file.

#include <QLabel>
#include <QString>
#include <QTextDocument>
#include <QToolTip>
#include <QWidget>

namespace plaintext {

// Markup a user may well type into a name or a note.
inline QString bait()
{
    return QStringLiteral("<b>粗</b><img src=\"/tmp/sorv-plain-bait.png\">");
}

// What a rich-text reading of `text` leaves on screen.
inline QString renderedAsMarkup(const QString &text)
{
    QTextDocument document;
    document.setHtml(text);
    return document.toPlainText().replace(QChar::Nbsp, QLatin1Char(' '));
}

inline bool readsAsMarkup(const QLabel *label)
{
    return label->textFormat() == Qt::RichText || label->textFormat() == Qt::MarkdownText
           || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
}

// The characters the label shows.
inline QString shownText(const QLabel *label)
{
    return readsAsMarkup(label) ? renderedAsMarkup(label->text()) : label->text();
}

// The characters a tooltip shows (a tooltip takes what looks like markup as markup).
inline QString shownToolTip(const QString &tip)
{
    return Qt::mightBeRichText(tip) ? renderedAsMarkup(tip) : tip;
}

struct LabelScan {
    int showingBait = 0;      // labels that show the markup's characters as typed
    QStringList readAsMarkup; // labels holding the markup that would render it
};

// Every label under `root` that holds the bait's opening tag.
inline LabelScan scanLabels(const QWidget *root)
{
    const QString tag = QStringLiteral("<b>");
    LabelScan scan;
    for (const QLabel *label : root->findChildren<QLabel *>()) {
        if (shownText(label).contains(tag)) ++scan.showingBait;
        else if (label->text().contains(tag)) scan.readAsMarkup << label->objectName() + QStringLiteral(": ") + label->text();
    }
    if (const auto *self = qobject_cast<const QLabel *>(root)) {
        if (shownText(self).contains(tag)) ++scan.showingBait;
        else if (self->text().contains(tag)) scan.readAsMarkup << self->text();
    }
    return scan;
}

} // namespace plaintext
