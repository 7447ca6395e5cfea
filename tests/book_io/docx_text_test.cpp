// Word document text: packages built here with QuaZip, read back as the book import
// (heading marks) and the chapter import (none) read them; the package's faults, the
// inflation cap and the XML reader's entity limit.

#include "book_io_test_support.h"
#include "docx_fixture.h"

#include "data/book_io/docx_text.h"
#include "utils/format_error.h"

#include <QFile>

#include <malloc.h>

#include <gtest/gtest.h>

using namespace docxtest;
using bookiotest::formatErrorOf;

namespace {

QString marked(const QByteArray &bytes)
{
    return DocxFileTextExtractor::extract(bytes, true);
}

QString plain(const QByteArray &bytes)
{
    return DocxFileTextExtractor::extract(bytes, false);
}

qint64 docxStatusKiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field)) return line.mid(qsizetype(strlen(field))).trimmed().split(' ').front().toLongLong();
    return 0;
}

// Sets the sizes both headers of the ZIP's only entry declare (what a forged package
// claims), keeping its data.
QByteArray withDeclaredSize(QByteArray zip, const QByteArray &entryName, quint32 size)
{
    const auto put32 = [&zip](qsizetype at, quint32 value) {
        for (int i = 0; i < 4; ++i) zip[at + i] = char((value >> (8 * i)) & 0xFF);
    };
    for (qsizetype at = zip.indexOf("PK\x03\x04"); at >= 0; at = zip.indexOf("PK\x03\x04", at + 4))
        if (zip.mid(at + 30, entryName.size()) == entryName) put32(at + 22, size);
    for (qsizetype at = zip.indexOf("PK\x01\x02"); at >= 0; at = zip.indexOf("PK\x01\x02", at + 4))
        if (zip.mid(at + 46, entryName.size()) == entryName) put32(at + 24, size);
    return zip;
}

TEST(DocxText, ThePackageMustBeAWordDocument)
{
    struct Case {
        const char *name;
        QByteArray bytes;
        QString error;
    };
    const QByteArray body = documentXml(para(QStringLiteral("正文")));
    const std::vector<Case> cases = {
        {"no bytes", {}, QStringLiteral("DOCX文件头无效")},
        {"three bytes", QByteArrayLiteral("PK\x03"), QStringLiteral("DOCX文件头无效")},
        {"not PK", QByteArrayLiteral("%PDF-1.7 ..."), QStringLiteral("DOCX文件头无效")},
        {"PK but not a ZIP", QByteArrayLiteral("PK\x03\x04 not really a zip at all"), QStringLiteral("DOCX文件结构无效")},
        {"an ordinary ZIP", zipOf({{QStringLiteral("a.txt"), QByteArrayLiteral("hello")}}),
         QStringLiteral("DOCX内容类型缺失")},
        {"content types only", zipOf({{QStringLiteral("[Content_Types].xml"), contentTypesXml()}}),
         QStringLiteral("DOCX正文缺失")},
        {"the document under another case",
         zipOf({{QStringLiteral("[Content_Types].xml"), contentTypesXml()}, {QStringLiteral("Word/Document.xml"), body}}),
         QStringLiteral("DOCX正文缺失")},
        {"a document that is not UTF-8",
         zipOf({{QStringLiteral("[Content_Types].xml"), contentTypesXml()},
                {QStringLiteral("word/document.xml"), QByteArray(body).replace("正文", "\xD5\xFD\xCE\xC4")}}),
         QStringLiteral("DOCX正文编码无效")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(formatErrorOf([&] { marked(c.bytes); }), c.error);
        EXPECT_EQ(formatErrorOf([&] { plain(c.bytes); }), c.error);
    }
    // Broken XML is the reader's fault, told as such.
    const QByteArray broken = zipOf({{QStringLiteral("[Content_Types].xml"), contentTypesXml()},
                                     {QStringLiteral("word/document.xml"), QByteArrayLiteral("<w:document><w:body><w:p>")}});
    EXPECT_TRUE(formatErrorOf([&] { plain(broken); }).startsWith(QStringLiteral("DOCX正文XML无效")));
    const QByteArray mismatched = zipOf({{QStringLiteral("[Content_Types].xml"), contentTypesXml()},
                                         {QStringLiteral("word/document.xml"), QByteArrayLiteral("<a><b></a>")}});
    EXPECT_TRUE(formatErrorOf([&] { plain(mismatched); }).startsWith(QStringLiteral("DOCX正文XML无效")));
}

TEST(DocxText, HeadingsAreMarkedByOutlineLevelStyleOrTheStyleTheyDescendFrom)
{
    const QString styles =
        style(QStringLiteral("Normal"), QStringLiteral("Normal"))
        // Based on a heading through two steps, defined before the step it needs.
        + style(QStringLiteral("BookChapter"), QStringLiteral("章节名"), QStringLiteral("BookPart"))
        + style(QStringLiteral("BookPart"), QStringLiteral("部分"), QStringLiteral("Heading2"))
        + style(QStringLiteral("Heading2"), QStringLiteral("heading 2"))
        // A localised style: its id is a code, its name says heading.
        + style(QStringLiteral("a3"), QStringLiteral("heading 2"))
        // A style that sets an outline level.
        + style(QStringLiteral("Leveled"), QStringLiteral("分级"), {}, 1)
        // A character style with a heading's name is no paragraph style.
        + style(QStringLiteral("zz"), QStringLiteral("heading 3"), {}, {}, QStringLiteral("character"))
        + style(QStringLiteral("Quote"), QStringLiteral("Quote"), QStringLiteral("Normal"));
    struct Case {
        QString paragraph;
        bool heading;
    };
    const std::vector<Case> cases = {
        {para(QStringLiteral("Heading1 样式"), QStringLiteral("Heading1")), true},
        {para(QStringLiteral("带空格的样式"), QStringLiteral("heading 1")), true},
        {para(QStringLiteral("中文样式"), QStringLiteral("标题1")), true},
        {para(QStringLiteral("中文数字"), QStringLiteral("标题 三")), true},
        {para(QStringLiteral("下划线"), QStringLiteral("Heading_4")), true},
        {para(QStringLiteral("两步之后"), QStringLiteral("BookChapter")), true},
        {para(QStringLiteral("本地化"), QStringLiteral("a3")), true},
        {para(QStringLiteral("样式的大纲级别"), QStringLiteral("Leveled")), true},
        {para(QStringLiteral("大纲级别0"), QStringLiteral("Normal"), 0), true},
        {para(QStringLiteral("大纲级别8"), {}, 8), true},
        {para(QStringLiteral("大纲级别9"), {}, 9), false},
        {para(QStringLiteral("大纲级别9但是标题样式"), QStringLiteral("Heading1"), 9), true},
        {para(QStringLiteral("字符样式"), QStringLiteral("zz")), false},
        {para(QStringLiteral("普通"), QStringLiteral("Normal")), false},
        {para(QStringLiteral("引用"), QStringLiteral("Quote")), false},
        {para(QStringLiteral("Title"), QStringLiteral("Title")), false},
        {para(QStringLiteral("没有数字"), QStringLiteral("Heading")), false},
        {para(QStringLiteral("没有属性")), false},
    };
    QString body;
    QStringList expected, unmarked;
    for (const Case &c : cases) {
        body += c.paragraph;
        // The text of the case's paragraph: the run between its tags.
        const qsizetype start = c.paragraph.indexOf(QStringLiteral("preserve\">")) + 10;
        const QString text = c.paragraph.mid(start, c.paragraph.indexOf(QStringLiteral("</w:t>")) - start);
        expected << (c.heading ? kHeadingMark : QString()) + text;
        unmarked << text;
    }
    const QByteArray bytes = docx(body, styles);
    const QStringList lines = marked(bytes).split(u'\n');
    ASSERT_EQ(lines.size(), qsizetype(cases.size()));
    for (qsizetype i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], expected[i]) << "paragraph " << i;
    // Without marks the same lines; and the styles are not even read.
    EXPECT_EQ(plain(bytes).split(u'\n'), unmarked);

    // Without the styles part only what the paragraph itself says counts.
    const QString withoutStyles = marked(docx(body));
    EXPECT_TRUE(withoutStyles.contains(kHeadingMark + QStringLiteral("Heading1 样式")));
    EXPECT_FALSE(withoutStyles.contains(kHeadingMark + QStringLiteral("本地化")));
    EXPECT_FALSE(withoutStyles.contains(kHeadingMark + QStringLiteral("两步之后")));
    EXPECT_TRUE(withoutStyles.contains(kHeadingMark + QStringLiteral("大纲级别0")));
    // Broken styles are no styles.
    const QString brokenStyles = marked(zipOf({{QStringLiteral("[Content_Types].xml"), contentTypesXml()},
                                               {QStringLiteral("word/document.xml"), documentXml(body)},
                                               {QStringLiteral("word/styles.xml"), QByteArrayLiteral("<w:styles><w:style")}}));
    EXPECT_EQ(brokenStyles, withoutStyles);
}

TEST(DocxText, LinesBreaksAndWhatGivesNoText)
{
    const QString heading = QStringLiteral("<w:p><w:pPr><w:pStyle w:val=\"Heading1\"/></w:pPr>") + run(QStringLiteral("第一章"))
                            + QStringLiteral("<w:r><w:br/></w:r>") + run(QStringLiteral("风起")) + QStringLiteral("</w:p>");
    const QString blankHeading = para(QStringLiteral("   "), QStringLiteral("Heading1"));
    const QString emptyHeading = QStringLiteral("<w:p><w:pPr><w:pStyle w:val=\"Heading1\"/></w:pPr></w:p>");
    // Tracked changes: the deleted text is "delText", the inserted text an ordinary run.
    const QString tracked = QStringLiteral("<w:p>") + run(QStringLiteral("留下"))
                            + QStringLiteral("<w:del w:id=\"1\" w:author=\"某人\"><w:r><w:delText>删掉的</w:delText></w:r></w:del>"
                                             "<w:ins w:id=\"2\" w:author=\"某人\">")
                            + run(QStringLiteral("加上的")) + QStringLiteral("</w:ins></w:p>");
    // A page field: its instruction is no text, its shown result is.
    const QString field = QStringLiteral("<w:p>") + run(QStringLiteral("第"))
                          + QStringLiteral("<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText xml:space=\"preserve\"> PAGE </w:instrText></w:r>"
                                           "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r>")
                          + run(QStringLiteral("3")) + QStringLiteral("<w:r><w:fldChar w:fldCharType=\"end\"/></w:r>")
                          + run(QStringLiteral("页")) + QStringLiteral("</w:p>");
    // Tabs, carriage returns, hyphens; tab stops in the properties are no tabs.
    const QString inline_ = QStringLiteral("<w:p><w:pPr><w:tabs><w:tab w:val=\"left\" w:pos=\"720\"/></w:tabs></w:pPr>"
                                           "<w:r><w:tab/><w:t>甲</w:t><w:cr/><w:t>乙</w:t><w:noBreakHyphen/><w:t>丙</w:t>"
                                           "<w:softHyphen/><w:t>丁</w:t></w:r></w:p>");
    // A table: each cell's paragraphs are lines.
    const QString table = QStringLiteral("<w:tbl><w:tr><w:tc>") + para(QStringLiteral("格一")) + QStringLiteral("</w:tc><w:tc>")
                          + para(QStringLiteral("格二")) + QStringLiteral("</w:tc></w:tr></w:tbl>");
    // Text boxes: their paragraphs are lines of their own after the paragraph that holds
    // them, which keeps its own text; an anchor with no text of its own gives no line.
    const QString box = [](const QString &inner) {
        return QStringLiteral("<w:r><w:drawing><wps:wsp><wps:txbx><w:txbxContent>") + inner
               + QStringLiteral("</w:txbxContent></wps:txbx></wps:wsp></w:drawing></w:r>");
    }(para(QStringLiteral("框内一")) + QStringLiteral("<w:p>") + run(QStringLiteral("框内二"))
      + QStringLiteral("<w:r><v:textbox><w:txbxContent>") + para(QStringLiteral("更深")) + QStringLiteral("</w:txbxContent></v:textbox></w:r></w:p>"));
    const QString anchorWithText = QStringLiteral("<w:p>") + run(QStringLiteral("前")) + box + run(QStringLiteral("后")) + QStringLiteral("</w:p>");
    const QString emptyAnchor = QStringLiteral("<w:p>") + box + QStringLiteral("</w:p>");
    // A text box Word wrote twice, as a drawing and as a copy for older readers: one line.
    const QString twice = QStringLiteral("<w:p><w:r><mc:AlternateContent><mc:Choice Requires=\"wps\"><w:drawing><wps:wsp><wps:txbx><w:txbxContent>")
                          + para(QStringLiteral("只一次"))
                          + QStringLiteral("</w:txbxContent></wps:txbx></wps:wsp></w:drawing></mc:Choice><mc:Fallback><w:pict><v:textbox><w:txbxContent>")
                          + para(QStringLiteral("只一次"))
                          + QStringLiteral("</w:txbxContent></v:textbox></w:pict></mc:Fallback></mc:AlternateContent></w:r></w:p>");
    const QString empty = QStringLiteral("<w:p/>");

    const QString body = heading + blankHeading + emptyHeading + tracked + field + inline_ + table + anchorWithText
                         + emptyAnchor + twice + empty + para(QStringLiteral("  缩进和  空格  "));
    const QStringList expected = {
        kHeadingMark + QStringLiteral("第一章"), QStringLiteral("风起"), QStringLiteral("   "), QString(),
        QStringLiteral("留下加上的"), QStringLiteral("第3页"), QStringLiteral("\t甲"), QStringLiteral("乙\u2011丙\u00AD丁"), QStringLiteral("格一"), QStringLiteral("格二"), QStringLiteral("前后"),
        QStringLiteral("框内一"), QStringLiteral("框内二"), QStringLiteral("更深"), QStringLiteral("框内一"),
        QStringLiteral("框内二"), QStringLiteral("更深"), QStringLiteral("只一次"), QString(), QStringLiteral("  缩进和  空格  "),
    };
    const QByteArray bytes = docx(body);
    EXPECT_EQ(marked(bytes).split(u'\n'), expected);
    QStringList unmarked = expected;
    unmarked[0] = QStringLiteral("第一章");
    EXPECT_EQ(plain(bytes).split(u'\n'), unmarked);
}

TEST(DocxText, ABodyWithoutParagraphsGivesItsTextsJoined)
{
    const QString body = QStringLiteral("<w:sdt><w:sdtContent><w:r><w:t>第一</w:t></w:r><w:r><w:t>第二</w:t>"
                                        "<w:tab/><w:t xml:space=\"preserve\"> 三 </w:t></w:r></w:sdtContent></w:sdt>");
    EXPECT_EQ(plain(docx(body)), QStringLiteral("第一第二 三 "));
    EXPECT_EQ(marked(docx(body)), QStringLiteral("第一第二 三 "));
    EXPECT_EQ(plain(docx(QString())), QString());
}

TEST(DocxText, PrefixesAreIgnoredAndTheStringFormsReadTheSame)
{
    // Another prefix, and none at all (a default namespace).
    const QString document =
        QStringLiteral("<x:document xmlns:x=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><x:body>"
                       "<x:p><x:pPr><x:pStyle x:val=\"Heading1\"/></x:pPr><x:r><x:t>一</x:t></x:r></x:p>"
                       "<p><pPr><outlineLvl val=\"2\"/></pPr><r><t>二</t></r></p>"
                       "<x:p><x:pPr><x:pStyle val=\"a1\"/></x:pPr><x:r><x:t>三</x:t></x:r></x:p>"
                       "</x:body></x:document>");
    const QString styles = QString::fromUtf8(stylesXml(style(QStringLiteral("a1"), QStringLiteral("标题 2"))));
    EXPECT_EQ(DocxTextUtil::extractImportText(document, styles),
              kHeadingMark + QStringLiteral("一\n") + kHeadingMark + QStringLiteral("二\n") + kHeadingMark + QStringLiteral("三"));
    EXPECT_EQ(DocxTextUtil::extractImportText(document), kHeadingMark + QStringLiteral("一\n") + kHeadingMark + QStringLiteral("二\n三"));
    EXPECT_EQ(DocxTextUtil::extractDocumentText(document), QStringLiteral("一\n二\n三"));
    EXPECT_TRUE(formatErrorOf([] { DocxTextUtil::extractDocumentText(QStringLiteral("<p><t>未完")); })
                    .startsWith(QStringLiteral("DOCX正文XML无效")));
}

TEST(DocxText, HeadingStyleNames)
{
    for (const char *yes : {"Heading1", "heading 1", "HEADING-2", "heading_9", "Heading10", "标题1", "标题 3", "标题一", "标题九",
                            " heading\u30003"})
        EXPECT_TRUE(DocxTextUtil::_looksLikeHeadingStyle(QString::fromUtf8(yes))) << yes;
    for (const char *no : {"Heading", "Heading0", "Title", "标题", "标题十", "副标题1", "Subheading1", "heading a", ""})
        EXPECT_FALSE(DocxTextUtil::_looksLikeHeadingStyle(QString::fromUtf8(no))) << no;

    // A later style with the same id takes the earlier one's place; styles without an id
    // or of another type are left out.
    const QString styles = QString::fromUtf8(stylesXml(
        style(QStringLiteral("A"), QStringLiteral("heading 1")) + style(QStringLiteral("B"), {}, QStringLiteral("A"))
        + style(QStringLiteral("A"), QStringLiteral("plain")) + QStringLiteral("<w:style w:type=\"paragraph\"><w:name w:val=\"heading 1\"/></w:style>")
        + style(QStringLiteral("T"), QStringLiteral("heading 1"), {}, {}, QStringLiteral("table"))
        + QStringLiteral("<w:style w:styleId=\"NoType\"><w:name w:val=\"Heading 5\"/></w:style>")));
    const auto definitions = DocxTextUtil::_styleDefinitions(styles);
    ASSERT_TRUE(definitions);
    QStringList ids;
    for (const auto &d : *definitions) ids << d.styleId;
    EXPECT_EQ(ids, (QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("NoType")}));
    EXPECT_EQ((*definitions)[0].name, QStringLiteral("plain"));
    EXPECT_EQ(DocxTextUtil::_findHeadingStyleIds(styles), QSet<QString>{QStringLiteral("NoType")});
    EXPECT_TRUE(DocxTextUtil::_findHeadingStyleIds(QStringLiteral("  \n")).isEmpty());
    EXPECT_TRUE(DocxTextUtil::_findHeadingStyleIds(std::nullopt).isEmpty());
}

TEST(DocxText, ALongDocumentStreamsInPiecesWithoutLosingACharacter)
{
    // Far more than one piece of the stream, with characters of every UTF-8 length
    // crossing the pieces' edges.
    QString body;
    QStringList expected;
    for (int i = 0; i < 20000; ++i) {
        const QString text = QStringLiteral("第%1段 é 𠀋 ab").arg(i);
        const bool heading = i % 1000 == 0;
        body += para(text, heading ? QStringLiteral("Heading1") : QString());
        expected << (heading ? kHeadingMark : QString()) + text;
    }
    const QByteArray bytes = docx(body);
    EXPECT_EQ(marked(bytes), expected.join(u'\n'));
}

TEST(DocxText, NoEntityIsEverExpanded)
{
    // A billion laughs in a few hundred bytes: packages may not declare a document
    // type, so it is refused before any entity is read.
    QByteArray laughs = "<?xml version=\"1.0\"?><!DOCTYPE w:document [<!ENTITY l0 \"hahahahahahahahahaha\">";
    for (int i = 1; i < 10; ++i)
        laughs += QStringLiteral("<!ENTITY l%1 \"&l%2;&l%2;&l%2;&l%2;&l%2;&l%2;&l%2;&l%2;&l%2;&l%2;\">").arg(i).arg(i - 1).toUtf8();
    laughs += "]><w:document " + QByteArray(kWordNamespaces) + "><w:body><w:p><w:r><w:t>&l9;</w:t></w:r></w:p></w:body></w:document>";
    const QByteArray bytes =
        zipOf({{QStringLiteral("[Content_Types].xml"), contentTypesXml()}, {QStringLiteral("word/document.xml"), laughs}});
    EXPECT_TRUE(formatErrorOf([&] { plain(bytes); }).startsWith(QStringLiteral("DOCX正文XML无效")));
    // An undeclared entity is a fault; the predefined ones and character references are
    // read as they are meant, in text and in attributes.
    const auto read = [](const QByteArray &body) {
        return plain(zipOf({{QStringLiteral("[Content_Types].xml"), contentTypesXml()},
                            {QStringLiteral("word/document.xml"), documentXml(QString::fromUtf8(body))}}));
    };
    EXPECT_TRUE(formatErrorOf([&] { read("<w:p><w:r><w:t>&name;</w:t></w:r></w:p>"); }).startsWith(QStringLiteral("DOCX正文XML无效")));
    EXPECT_TRUE(formatErrorOf([&] { read("<w:p><w:r><w:t>&#0;</w:t></w:r></w:p>"); }).startsWith(QStringLiteral("DOCX正文XML无效")));
    EXPECT_TRUE(formatErrorOf([&] { read("<w:p><w:r><w:t>a & b</w:t></w:r></w:p>"); }).startsWith(QStringLiteral("DOCX正文XML无效")));
    EXPECT_EQ(read("<w:p><w:r><w:t>&lt;&gt;&amp;&apos;&quot;&#x4E00;&#20108;&#x1F600;</w:t></w:r></w:p>"),
              QStringLiteral("<>&'\"一二\U0001F600"));
    EXPECT_EQ(marked(docx(QStringLiteral("<w:p><w:pPr><w:pStyle w:val=\"&#x48;eading1\"/></w:pPr>") + run(QStringLiteral("甲"))
                          + QStringLiteral("</w:p>"))),
              kHeadingMark + QStringLiteral("甲"));
}

TEST(DocxText, TheScannerReadsWhatXmlAllowsAndRefusesWhatItDoesNot)
{
    const auto read = [](const QByteArray &document) {
        return plain(zipOf({{QStringLiteral("[Content_Types].xml"), contentTypesXml()}, {QStringLiteral("word/document.xml"), document}}));
    };
    // A byte-order mark, comments, processing instructions, CDATA, single quotes, white
    // space in tags, line ends in text (CR LF and CR become LF).
    EXPECT_EQ(read("\xEF\xBB\xBF<?xml version='1.0' encoding='UTF-8'?>\r\n<!-- a <comment> -->"
                   "<w:document xmlns:w='x'><w:body ><w:p\n w:rsidR = '1' ><?pi x?><w:r><w:t xml:space='preserve'>"
                   "<![CDATA[<b>&amp;]]>甲\r\n乙\r丙</w:t></w:r></w:p></w:body></w:document>\n<!-- end -->"),
              QStringLiteral("<b>&amp;甲\n乙\n丙"));
    for (const char *bad : {
             "<w:document><w:body></w:document>",                     // mismatched end tag
             "<w:document></w:document><w:document></w:document>",    // two roots
             "text<w:document/>",                                     // text outside the root
             "<w:document><w:p a=1/></w:document>",                   // unquoted attribute
             "<w:document><w:p a=\"1\"b=\"2\"/></w:document>",        // no space between attributes
             "<w:document><w:p a=\"<\"/></w:document>",               // < in a value
             "<w:document><w:p></w:document>",                        // unclosed element
             "<w:document>",                                          // cut off
             "<w:document><!-- open",                                 // cut-off comment
             "",                                                      // nothing
             "</w:document>",                                         // end without start
             "<w:document><w:t>\x01</w:t>",                           // cut off after text
         }) {
        SCOPED_TRACE(bad);
        EXPECT_TRUE(formatErrorOf([&] { read(QByteArray(bad)); }).startsWith(QStringLiteral("DOCX正文XML无效")));
    }
}

TEST(DocxText, AnEntryThatInflatesPastItsCapIsRefusedWithBoundedMemory)
{
    // Some 8 KB of deflated document inflating to 8 MB: a thousand times its size.
    QByteArray document = QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:document ") + QByteArray(kWordNamespaces)
                          + QByteArrayLiteral("><w:body><w:p><w:r><w:t>");
    document += QByteArray(8 << 20, 'a');
    document += QByteArrayLiteral("</w:t></w:r></w:p></w:body></w:document>");
    const QByteArray bomb = zipOf({{QStringLiteral("[Content_Types].xml"), contentTypesXml()},
                                   {QStringLiteral("word/document.xml"), document}},
                                  9);
    document.clear();
    ASSERT_LT(bomb.size(), 12 * 1024);
    EXPECT_EQ(DocxFileTextExtractor::_entryCap(bomb.size()), DocxFileTextExtractor::kEntryRatioFloor);

    // The same bytes with a forged header that claims a small document: the reader
    // stops where the header says and the rest does not fit.
    const QByteArray forged = withDeclaredSize(bomb, "word/document.xml", 1000);

    // One refused read first: what the reader sets up once on its first run (and where
    // the heap happens to place it, which shifts with every library loaded) is not the
    // bomb's memory.
    formatErrorOf([&] { marked(bomb); });
    malloc_trim(0);
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    const bool peakReset = clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
    clear.close();
    const qint64 before = docxStatusKiB("VmRSS:");
    EXPECT_EQ(formatErrorOf([&] { marked(bomb); }), QStringLiteral("DOCX文件结构无效"));
    EXPECT_TRUE(formatErrorOf([&] { plain(forged); }).startsWith(QStringLiteral("DOCX")));
    const qint64 peak = docxStatusKiB("VmHWM:");
#if defined(__SANITIZE_ADDRESS__)
    Q_UNUSED(peakReset);
    Q_UNUSED(before);
    Q_UNUSED(peak);
#else
    if (peakReset && before > 0 && peak > 0) EXPECT_LT(peak - before, 4 * 1024) << "peak growth in KiB";
#endif

    // Under the cap the same kind of document is read.
    QByteArray small = QByteArrayLiteral("<w:document><w:body><w:p><w:r><w:t>") + QByteArray(1 << 20, 'a')
                       + QByteArrayLiteral("</w:t></w:r></w:p></w:body></w:document>");
    EXPECT_EQ(plain(zipOf({{QStringLiteral("[Content_Types].xml"), contentTypesXml()},
                           {QStringLiteral("word/document.xml"), small}}, 9))
                  .size(),
              1 << 20);
    // Caps by compressed size: the floor, the ratio, the ceiling.
    EXPECT_EQ(DocxFileTextExtractor::_entryCap(0), DocxFileTextExtractor::kEntryRatioFloor);
    EXPECT_EQ(DocxFileTextExtractor::_entryCap(100 << 10), qint64(100 << 10) * DocxFileTextExtractor::kMaxEntryRatio);
    EXPECT_EQ(DocxFileTextExtractor::_entryCap(qint64(20) << 20), DocxFileTextExtractor::kMaxEntryBytes);
}

TEST(DocxText, ADamagedEntryIsRefused)
{
    QByteArray bytes = docx(para(QStringLiteral("一段足够长的正文，一段足够长的正文，一段足够长的正文。")).repeated(50));
    ASSERT_FALSE(plain(bytes).isEmpty());
    // A byte of the deflated document changed: its check sum (or the inflater) fails.
    const qsizetype at = bytes.indexOf("word/document.xml") + 17 + 20;
    bytes[at] = char(bytes[at] ^ 0x55);
    const QString error = formatErrorOf([&] { plain(bytes); });
    EXPECT_TRUE(error == QStringLiteral("DOCX文件结构无效") || error.startsWith(QStringLiteral("DOCX正文"))) << error.toStdString();
}

} // namespace

namespace {

// `count` paragraph styles: ids and names that do not repeat (so the part does not
// deflate far), then "Heading1" and "Chapter" based on it.
QString docxManyStyles(int count)
{
    QString styles;
    quint32 seed = 20261228;
    for (int i = 0; i < count - 2; ++i) {
        seed = seed * 1664525u + 1013904223u;
        styles += style(QStringLiteral("s%1x%2").arg(i).arg(seed, 8, 16, QLatin1Char('0')),
                        QStringLiteral("样式%1").arg(seed % 100000));
    }
    return styles + style(QStringLiteral("Heading1"), QStringLiteral("heading 1"))
           + style(QStringLiteral("Chapter"), QStringLiteral("Chapter"), QStringLiteral("Heading1"));
}

} // namespace

TEST(DocxText, TheStylesAreReadAsAStreamUnderCapsOfTheirOwn)
{
    const QString body = para(QStringLiteral("第一章"), QStringLiteral("Chapter")) + para(QStringLiteral("正文"))
                         + para(QStringLiteral("第二章"), QStringLiteral("Heading1"));
    const QString withStyles = kHeadingMark + QStringLiteral("第一章\n正文\n") + kHeadingMark + QStringLiteral("第二章");
    const QString withoutStyles = QStringLiteral("第一章\n正文\n") + kHeadingMark + QStringLiteral("第二章");

    // Up to the count the styles are read; one more and they are left out, as broken
    // styles are: the text is read all the same, headings by their own style id only.
    EXPECT_EQ(marked(docx(body, docxManyStyles(int(DocxFileTextExtractor::kMaxStyleDefinitions)))), withStyles);
    EXPECT_EQ(marked(docx(body, docxManyStyles(int(DocxFileTextExtractor::kMaxStyleDefinitions) + 1))), withoutStyles);

    // A styles part of some 24 MB (under the package's inflation caps) is left out before
    // it is read: before, it was read whole and turned into UTF-16, a hundred MB at its peak.
    QByteArray big = stylesXml(docxManyStyles(2)).replace("</w:styles>", "");
    big.reserve(25 << 20);
    quint32 seed = 7;
    while (big.size() < (24 << 20)) {
        seed = seed * 1664525u + 1013904223u;
        big += "<w:latentStyles w:lsdName=\"" + QByteArray::number(seed, 36) + "\"/>";
    }
    big += "</w:styles>";
    const QByteArray package = zipOf({{QStringLiteral("[Content_Types].xml"), contentTypesXml()},
                                      {QStringLiteral("word/document.xml"), documentXml(body)},
                                      {QStringLiteral("word/styles.xml"), big}},
                                     1);
    big.clear();
    big.squeeze();
    ASSERT_GT(package.size() * DocxFileTextExtractor::kMaxEntryRatio, 24 << 20) << "within the inflation caps";
    marked(docx(body, docxManyStyles(10)));
    malloc_trim(0);
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    const bool peakReset = clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
    clear.close();
    const qint64 before = docxStatusKiB("VmRSS:");
    EXPECT_EQ(marked(package), withoutStyles);
    const qint64 peak = docxStatusKiB("VmHWM:");
#if defined(__SANITIZE_ADDRESS__)
    Q_UNUSED(peakReset);
    Q_UNUSED(before);
    Q_UNUSED(peak);
#else
    if (peakReset && before > 0 && peak > 0) EXPECT_LT(peak - before, 8 * 1024) << "peak growth in KiB";
#endif
    // The same part with a forged header claiming it small is read only up to the cap.
    const QByteArray forged = withDeclaredSize(package, "word/styles.xml", 1000);
    const QString forgedText = formatErrorOf([&] { marked(forged); });
    EXPECT_TRUE(forgedText.isEmpty() || forgedText.startsWith(QStringLiteral("DOCX"))) << forgedText.toStdString();
}

TEST(DocxText, ElementsNestedPastTheDepthCapAreRefused)
{
    const auto nested = [](int levels) {
        QString body;
        for (int i = 0; i < levels; ++i) body += QStringLiteral("<w:sdt>");
        body += para(QStringLiteral("深处"));
        for (int i = 0; i < levels; ++i) body += QStringLiteral("</w:sdt>");
        return docx(body);
    };
    EXPECT_EQ(plain(nested(5000)), QStringLiteral("深处"));
    EXPECT_TRUE(formatErrorOf([&] { plain(nested(20000)); }).startsWith(QStringLiteral("DOCX正文XML无效：元素嵌套过深")));
}
