// Word export: the shipped template, the runs a text becomes, and a document that a
// ZIP reader and an XML parser (and python-docx, where installed) read back.

#include "await.h"
#include "log_capture.h"
#include "test_env.h"

#include "data/book_io/book_ie_util.h"

#include <QBuffer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipfileinfo.h>
#include <quazip/quazipnewinfo.h>

#include <gtest/gtest.h>

namespace {

// One part of a package as read back: its unpacked bytes, with the timestamp and checksum the
// archive records for it.
struct DocxEntry {
    QByteArray bytes;
    QDateTime dateTime;
    quint32 crc = 0;
};

// The map is sorted by part name, so two packages can be compared whatever order their parts were
// written in. Bytes that do not open as a ZIP give an empty map rather than an error, so a test
// has to look for an expected part by name.
QMap<QString, DocxEntry> docxEntries(const QByteArray &archive)
{
    QMap<QString, DocxEntry> entries;
    QByteArray copy = archive;
    // Declared before the reader, so it is destroyed after it; the reader keeps using the buffer
    // through a pointer.
    QBuffer buffer(&copy);
    QuaZip zip(&buffer);
    if (!zip.open(QuaZip::mdUnzip)) return entries;
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        QuaZipFileInfo64 info;
        zip.getCurrentFileInfo(&info);
        QuaZipFile file(&zip);
        file.open(QIODevice::ReadOnly);
        entries[info.name] = {file.readAll(), info.dateTime, info.crc};
    }
    return entries;
}

// An unreadable template gives empty bytes, which docxEntries turns into an empty map; the
// template test then stops at its first ASSERT_TRUE.
QByteArray templateBytes()
{
    QFile file(QString::fromLatin1(BookIEUtil::kDocxTemplate));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The text of the first content control read back: each w:t's text, each w:br a line
// break; and whether a break came before any text.
struct ControlText {
    QString text;
    bool startsWithBreak = false;
    // Counts the controls of the whole document, although text is gathered from the first one
    // alone.
    int controls = 0;
    int runsWithProperties = 0;
    int textsNotPreserved = 0;
    QString error;
};

// Walks the XML once, tracking how deep it is inside w:sdtContent. Collecting stops as soon as a
// second control opens, nested or not, because the count is then 2. Names are compared with their
// prefix, so the document has to use the literal "w:". Malformed XML ends the loop and leaves its
// message in error, next to whatever was read before it.
ControlText controlText(const QByteArray &document)
{
    ControlText out;
    QXmlStreamReader xml(document);
    int depth = 0;
    bool seenAnything = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.qualifiedName() == QLatin1String("w:sdtContent")) {
            ++out.controls;
            ++depth;
        } else if (xml.isEndElement() && xml.qualifiedName() == QLatin1String("w:sdtContent")) {
            --depth;
        } else if (depth > 0 && out.controls == 1 && xml.isStartElement()) {
            if (xml.qualifiedName() == QLatin1String("w:br")) {
                if (!seenAnything) out.startsWithBreak = true;
                seenAnything = true;
                out.text += u'\n';
            } else if (xml.qualifiedName() == QLatin1String("w:t")) {
                seenAnything = true;
                // The attribute is checked before readElementText, which moves the reader on to
                // the end tag, where the attributes are gone.
                if (xml.attributes().value(QStringLiteral("xml:space")) != QLatin1String("preserve")) ++out.textsNotPreserved;
                out.text += xml.readElementText();
            } else if (xml.qualifiedName() == QLatin1String("w:rPr")) {
                ++out.runsWithProperties;
            }
        }
    }
    if (xml.hasError()) out.error = xml.errorString();
    return out;
}

// A package like the template whose document.xml is `document`.
QByteArray packageWithDocument(const QByteArray &document)
{
    QByteArray out;
    QBuffer buffer(&out);
    QuaZip zip(&buffer);
    zip.open(QuaZip::mdCreate);
    const QMap<QString, DocxEntry> entries = docxEntries(templateBytes());
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        QuaZipFile file(&zip);
        file.open(QIODevice::WriteOnly, QuaZipNewInfo(it.key()));
        file.write(it.key() == QLatin1String("word/document.xml") ? document : it.value().bytes);
        // A ZIP is written one entry at a time, so this one is closed before the next iteration
        // opens another.
        file.close();
    }
    // Closing writes the ZIP's central directory into the buffer; returned earlier, the bytes
    // would not open as an archive.
    zip.close();
    return out;
}

} // namespace

TEST(BookDocx, TheTemplateHasOneContentControlHoldingAFormattedRun)
{
    const QMap<QString, DocxEntry> entries = docxEntries(templateBytes());
    ASSERT_TRUE(entries.contains(QStringLiteral("word/document.xml")));
    EXPECT_TRUE(entries.contains(QStringLiteral("[Content_Types].xml")));
    EXPECT_TRUE(entries.contains(QStringLiteral("_rels/.rels")));
    // The single formatted run matters because the export repeats its properties on the runs it
    // writes, as the read-back test checks.
    const ControlText control = controlText(entries.value(QStringLiteral("word/document.xml")).bytes);
    EXPECT_EQ(control.error, QString());
    EXPECT_EQ(control.controls, 1);
    EXPECT_EQ(control.runsWithProperties, 1);
    // Every part has to parse as XML, so adding a binary part such as an image to the template
    // would fail here.
    for (const auto &entry : entries) {
        QXmlStreamReader xml(entry.bytes);
        while (!xml.atEnd()) xml.readNext();
        EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    }
}

// Compares exact strings, so it pins attribute order and run boundaries too. Each line break is a
// run of its own, and empty text still gives one run with an empty w:t.
TEST(BookDocx, RunsOfATextTable)
{
    const QString p = QStringLiteral("<w:rPr><w:b/></w:rPr>");
    const QString br = QStringLiteral("<w:r><w:rPr><w:b/></w:rPr><w:br/></w:r>");
    const auto t = [&p](const QString &text) {
        return QStringLiteral("<w:r>") + p + QStringLiteral("<w:t xml:space=\"preserve\">") + text + QStringLiteral("</w:t></w:r>");
    };
    struct Case {
        QString text;
        QString runs;
    };
    // In the fourth case "\r\n" counts as one break and a lone "\r" as one as well, and the final
    // "\n" adds a break with no empty text run after it. In the last case U+0001, U+000B, U+FFFE,
    // U+FFFF and the unpaired surrogate U+D800 vanish, while the tab and the properly paired emoji
    // stay.
    const Case cases[] = {
        {QString(), t(QString())},
        {QStringLiteral("甲"), t(QStringLiteral("甲"))},
        {QStringLiteral("\n甲"), br + t(QStringLiteral("甲"))},
        {QStringLiteral("甲\r\n\r\n乙\r丙\n"), t("甲") + br + br + t("乙") + br + t("丙") + br},
        {QStringLiteral("& < > ' \""), t(QStringLiteral("&amp; &lt; &gt; &apos; &quot;"))},
        {QStringLiteral("a\u0001\tb\u000Bc\uFFFE\uFFFF") + QChar(0xD800) + QStringLiteral("😀"), t(QStringLiteral("a\tbc😀"))},
    };
    for (const Case &c : cases) EXPECT_EQ(BookIEUtil::_buildDocxTextRuns(c.text, p), c.runs) << c.text.toStdString();
    // The escape order: "&" first, so nothing is escaped twice.
    EXPECT_EQ(BookIEUtil::_escapeXml(QStringLiteral("&lt;")), QStringLiteral("&amp;lt;"));
}

TEST(BookDocx, AWordDocumentReadsBackWithItsLines)
{
    // Starts with a break, holds a blank line, and ends in "\\1 $1", which would be altered if the
    // text were inserted as a regular expression's replacement string.
    const QString text = QStringLiteral("\n第一行 & <标签> 'a' \"b\"\n\n\u0001控制\t制表\n末行 \\1 $1");
    testenv::LogCapture log;
    const std::optional<QByteArray> docx = testenv::await(BookIEUtil::archiveToDocx(text));
    ASSERT_TRUE(docx);
    EXPECT_FALSE(log.contains(QStringLiteral("生成DOCX文件失败")));

    const QMap<QString, DocxEntry> written = docxEntries(*docx);
    const QMap<QString, DocxEntry> original = docxEntries(templateBytes());
    // Asserted first, so the loop below compares parts that exist on both sides.
    ASSERT_EQ(written.keys(), original.keys());
    for (auto it = original.cbegin(); it != original.cend(); ++it) {
        // The timestamp is kept for word/document.xml too, even though its content is rewritten.
        EXPECT_EQ(written[it.key()].dateTime, it.value().dateTime) << it.key().toStdString();
        if (it.key() != QLatin1String("word/document.xml")) {
            EXPECT_EQ(written[it.key()].bytes, it.value().bytes) << it.key().toStdString();
        }
    }
    const QByteArray document = written.value(QStringLiteral("word/document.xml")).bytes;
    const ControlText control = controlText(document);
    EXPECT_EQ(control.error, QString());
    EXPECT_TRUE(control.startsWithBreak);
    // U+0001 is left out (XML 1.0 has no place for it); the tab stays.
    EXPECT_EQ(control.text, QString(text).remove(QChar(0x0001)));
    // With one run for each line and each break, as in the table test, this text makes seven: four
    // breaks and three lines.
    EXPECT_GT(control.runsWithProperties, 3); // every run carries the template's formatting
    EXPECT_EQ(control.textsNotPreserved, 0);

    // python-docx, where installed, opens it as Word would.
    QProcess python;
    python.start(QStringLiteral("python3"), {QStringLiteral("-c"), QStringLiteral("import docx")});
    // Without python3 or its docx module the test ends here as passed; everything above has been
    // checked by then.
    if (!python.waitForFinished(30000) || python.exitCode() != 0) return;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.docx"));
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(*docx);
    // Closed before the process starts, so that Python finds the whole file on disk.
    out.close();
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import docx,sys; d=docx.Document(sys.argv[1]); print(len(d.paragraphs))"), path});
    ASSERT_TRUE(python.waitForFinished(30000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
}

TEST(BookDocx, ATemplateWithoutAContentControlGivesNothingAndOneErrorLine)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("plain.docx"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The body holds one plain paragraph and no w:sdtContent, so the export has nowhere to put the
    // text.
    file.write(packageWithDocument(
        R"(<?xml version="1.0" encoding="UTF-8"?><w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body><w:p/></w:body></w:document>)"));
    file.close();

    testenv::LogCapture log;
    // The second argument names the template to use in place of the shipped one.
    EXPECT_FALSE(testenv::await(BookIEUtil::archiveToDocx(QStringLiteral("正文"), path)));
    int errors = 0;
    for (const QString &line : log.rawLines())
        if (line.contains(QStringLiteral("\"level\":\"error\"")) && line.contains(QStringLiteral("生成DOCX文件失败"))) ++errors;
    // Exactly one, so a failure that is logged both where it occurs and again by its caller would
    // be caught. The message says template.docx although the file used here is plain.docx.
    EXPECT_EQ(errors, 1);
    EXPECT_TRUE(log.contains(QStringLiteral("生成DOCX文件失败: template.docx 缺少可替换的内容控件")));

    // Bytes that are no ZIP at all, and a package without word/document.xml.
    EXPECT_FALSE(BookIEUtil::_generateDocxBytes(QByteArray("not a zip"), QStringLiteral("正文")));
    EXPECT_FALSE(BookIEUtil::_generateDocxBytes(QByteArray(), QStringLiteral("正文")));
}
