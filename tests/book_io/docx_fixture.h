#pragma once

// Word documents written by the tests themselves with QuaZip: a package of chosen
// entries, the parts' XML around a body, paragraphs with a style or an outline level,
// and the heading mark the book import's text carries.

#include <QBuffer>
#include <QByteArray>
#include <QList>
#include <QString>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

#include <zlib.h>

#include <optional>
#include <utility>

namespace docxtest {

inline const QString kHeadingMark = QStringLiteral("\uE000VREK-HEADING\uE001");

using DocxEntries = QList<std::pair<QString, QByteArray>>;

// A ZIP package holding `entries` in order, deflated at `level`.
inline QByteArray zipOf(const DocxEntries &entries, int level = Z_DEFAULT_COMPRESSION)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    QuaZip zip(&buffer);
    if (!zip.open(QuaZip::mdCreate)) return {};
    for (const auto &[name, content] : entries) {
        QuaZipFile file(&zip);
        if (!file.open(QIODevice::WriteOnly, QuaZipNewInfo(name), nullptr, 0, Z_DEFLATED, level)) return {};
        file.write(content);
        file.close();
    }
    zip.close();
    return bytes;
}

inline QByteArray contentTypesXml()
{
    return QByteArrayLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Override PartName=\"/word/document.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
        "</Types>");
}

inline const char *const kWordNamespaces =
    "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
    "xmlns:wps=\"http://schemas.microsoft.com/office/word/2010/wordprocessingShape\" "
    "xmlns:v=\"urn:schemas-microsoft-com:vml\" "
    "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\"";

inline QByteArray documentXml(const QString &body)
{
    return QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><w:document ")
           + QByteArray(kWordNamespaces) + QByteArrayLiteral("><w:body>") + body.toUtf8()
           + QByteArrayLiteral("<w:sectPr/></w:body></w:document>");
}

inline QByteArray stylesXml(const QString &styles)
{
    return QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><w:styles ")
           + QByteArray(kWordNamespaces) + QByteArrayLiteral(">") + styles.toUtf8() + QByteArrayLiteral("</w:styles>");
}

// A whole Word package: content types, the document around `body` and, when given, the
// styles.
inline QByteArray docx(const QString &body, const std::optional<QString> &styles = {})
{
    DocxEntries entries{{QStringLiteral("[Content_Types].xml"), contentTypesXml()},
                        {QStringLiteral("word/document.xml"), documentXml(body)}};
    if (styles) entries.append({QStringLiteral("word/styles.xml"), stylesXml(*styles)});
    return zipOf(entries);
}

inline QString xmlEscaped(const QString &text)
{
    return text.toHtmlEscaped();
}

// A run of text ("t" with its spaces kept).
inline QString run(const QString &text)
{
    return QStringLiteral("<w:r><w:t xml:space=\"preserve\">") + xmlEscaped(text) + QStringLiteral("</w:t></w:r>");
}

// A paragraph of one run, with a style id and an outline level when given.
inline QString para(const QString &text, const QString &style = {}, std::optional<int> outlineLevel = {})
{
    QString properties;
    if (!style.isEmpty()) properties += QStringLiteral("<w:pStyle w:val=\"") + xmlEscaped(style) + QStringLiteral("\"/>");
    if (outlineLevel) properties += QStringLiteral("<w:outlineLvl w:val=\"%1\"/>").arg(*outlineLevel);
    const QString pPr = properties.isEmpty() ? QString() : QStringLiteral("<w:pPr>") + properties + QStringLiteral("</w:pPr>");
    return QStringLiteral("<w:p>") + pPr + run(text) + QStringLiteral("</w:p>");
}

// A paragraph style of styles.xml.
inline QString style(const QString &id, const QString &name = {}, const QString &basedOn = {},
                     std::optional<int> outlineLevel = {}, const QString &type = QStringLiteral("paragraph"))
{
    QString s = QStringLiteral("<w:style w:type=\"%1\" w:styleId=\"%2\">").arg(type, xmlEscaped(id));
    if (!name.isEmpty()) s += QStringLiteral("<w:name w:val=\"%1\"/>").arg(xmlEscaped(name));
    if (!basedOn.isEmpty()) s += QStringLiteral("<w:basedOn w:val=\"%1\"/>").arg(xmlEscaped(basedOn));
    if (outlineLevel) s += QStringLiteral("<w:pPr><w:outlineLvl w:val=\"%1\"/></w:pPr>").arg(*outlineLevel);
    return s + QStringLiteral("</w:style>");
}

// A book manuscript as an author writes it in Word: the chapters' titles in "Heading 1"
// (a localised style id whose name says so) and their paragraphs indented.
inline QByteArray manuscriptDocx(const QStringList &titles, const QStringList &bodies)
{
    QString body;
    for (qsizetype i = 0; i < titles.size(); ++i) {
        body += para(titles[i], QStringLiteral("a1"));
        for (const QString &line : bodies.value(i).split(u'\n')) body += para(line);
    }
    return docx(body, style(QStringLiteral("a1"), QStringLiteral("heading 1")));
}

} // namespace docxtest
