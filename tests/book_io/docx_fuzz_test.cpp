// Seeded mutations of Word packages through the text reader, as the book import (with
// heading marks) and the chapter import (without) read them: every one ends in a text
// or a DOCX format error, never in a crash, a hang or another exception. Run it under
// AddressSanitizer (SORV_ASAN=1) as well.

#include "docx_fixture.h"

#include "data/book_io/docx_text.h"
#include "utils/format_error.h"

#include <QScopeGuard>

#include <gtest/gtest.h>

#include <random>

using namespace docxtest;

namespace {

// Each round reads one package twice, with and without heading marks, so a full run makes 3,000
// extractions.
constexpr int kDocxFuzzRounds = 1'500;

// Builds and damages packages from one random sequence. A seed stands for its packages only
// together with the exact order of draws: adding a draw, or a piece to a table, changes what
// follows it, and a seed noted earlier no longer leads to the same bytes.
class DocxFuzzer {
public:
    explicit DocxFuzzer(quint32 seed) : m_random(seed) {}

    // Gives 0 to n - 1. An n of zero or less counts as 1 and gives 0, which avoids a division by
    // zero but still uses up a draw.
    int below(int n) { return int(m_random() % quint32(std::max(n, 1))); }

    // A body of pieces that reach every rule: paragraphs, styles, levels, breaks, text
    // boxes, tables, tracked changes, entities, and broken or stray markup.
    QString body()
    {
        // The pieces are strung together blindly, so tags seldom balance. The index comes from
        // std::size, so a new piece is picked up without further change.
        static const char *const pieces[] = {
            "<w:p>", "</w:p>", "<w:p/>", "<w:r>", "</w:r>", "<w:t>", "</w:t>", "<w:t xml:space=\"preserve\">", "第一章", " 风 ",
            "<w:pPr>", "</w:pPr>", "<w:pStyle w:val=\"Heading1\"/>", "<w:pStyle w:val=\"a1\"/>", "<w:pStyle/>",
            "<w:outlineLvl w:val=\"0\"/>", "<w:outlineLvl w:val=\"9\"/>", "<w:outlineLvl w:val=\"x\"/>", "<w:br/>", "<w:cr/>",
            "<w:tab/>", "<w:noBreakHyphen/>", "<w:softHyphen/>", "<w:txbxContent>", "</w:txbxContent>", "<w:tbl><w:tr><w:tc>",
            "</w:tc></w:tr></w:tbl>", "<w:del><w:r><w:delText>删</w:delText></w:r></w:del>", "<w:instrText>PAGE</w:instrText>",
            "&amp;", "&lt;", "&#x4E00;", "&#0;", "&bogus;", "<![CDATA[a<b]]>", "<!-- c -->", "<?pi x?>", "<", ">", "&", "\"",
            "<x:p>", "</x:p>", ":p", "<:p>", "<w:tabs><w:tab w:pos=\"1\"/></w:tabs>", "\xF0\x9F\x98\x80", "\t", "\n", "\r\n"};
        QString out;
        const int count = below(80);
        for (int i = 0; i < count; ++i) out += QString::fromUtf8(pieces[below(int(std::size(pieces)))]);
        return out;
    }

    // A well-formed body: paragraphs with random properties and runs, some holding a
    // text box or a table of further paragraphs.
    QString wellFormedBody(int depth = 0)
    {
        // Unlike the piece tables, these two are indexed with fixed numbers, below(7) for the
        // texts and below(6) for the styles. An entry added here is not drawn until its number
        // grows, and one removed would let the index run past the end.
        static const char *const texts[] = {"第一章", "  ", "", "风起云涌", "a&amp;b", "\xF0\x9F\x98\x80", "\t"};
        // "Heading1", "a1" and "b" are also ids that styles() can define, so a paragraph may point
        // at a definition, at a damaged one or at none.
        static const char *const styles[] = {"Heading1", "a1", "b", "Normal", "标题 2", ""};
        QString out;
        for (int p = below(8); p > 0; --p) {
            QString properties;
            if (below(2)) properties += QStringLiteral("<w:pStyle w:val=\"%1\"/>").arg(QString::fromUtf8(styles[below(6)]));
            // One paragraph in three gets a level from -1 to 9, so values outside the heading
            // levels 0 to 8 occur at both ends.
            if (below(3) == 0) properties += QStringLiteral("<w:outlineLvl w:val=\"%1\"/>").arg(below(11) - 1);
            out += QStringLiteral("<w:p>");
            // A paragraph without properties still gets an empty w:pPr one time in four.
            if (!properties.isEmpty() || below(4) == 0) out += QStringLiteral("<w:pPr>") + properties + QStringLiteral("</w:pPr>");
            for (int r = below(4); r > 0; --r) {
                // Half the runs, cases 3 to 5, are text; a break, a tab and a text box take a
                // sixth each.
                switch (below(6)) {
                case 0: out += QStringLiteral("<w:r><w:br/></w:r>"); break;
                case 1: out += QStringLiteral("<w:r><w:tab/></w:r>"); break;
                case 2:
                    // Bounds the recursion: text boxes nest at most three deep, and at depth 3
                    // this draw adds nothing.
                    if (depth < 3)
                        out += QStringLiteral("<w:r><w:txbxContent>") + wellFormedBody(depth + 1) + QStringLiteral("</w:txbxContent></w:r>");
                    break;
                default:
                    out += QStringLiteral("<w:r><w:t xml:space=\"preserve\">") + QString::fromUtf8(texts[below(7)]) + QStringLiteral("</w:t></w:r>");
                }
            }
            out += QStringLiteral("</w:p>");
        }
        return out;
    }

    QString styles()
    {
        static const char *const pieces[] = {
            "<w:style w:type=\"paragraph\" w:styleId=\"a1\">", "<w:style w:styleId=\"b\">", "</w:style>",
            "<w:name w:val=\"heading 2\"/>", "<w:name w:val=\"Normal\"/>", "<w:basedOn w:val=\"a1\"/>", "<w:basedOn w:val=\"b\"/>",
            "<w:pPr><w:outlineLvl w:val=\"3\"/></w:pPr>", "<w:style w:type=\"character\" w:styleId=\"Heading1\">", "<", "&"};
        QString out;
        const int count = below(20);
        for (int i = 0; i < count; ++i) out += QString::fromUtf8(pieces[below(int(std::size(pieces)))]);
        return out;
    }

    QByteArray package()
    {
        DocxEntries entries;
        // Either required part is left out one time in ten, independently, so a package may lack
        // both and may even be a ZIP without entries.
        if (below(10) != 0) entries.append({QStringLiteral("[Content_Types].xml"), contentTypesXml()});
        if (below(10) != 0) entries.append({QStringLiteral("word/document.xml"), documentXml(below(2) ? wellFormedBody() : body())});
        if (below(2) == 0) entries.append({QStringLiteral("word/styles.xml"), stylesXml(styles())});
        if (below(4) == 0) entries.append({QStringLiteral("word/media/image1.png"), QByteArray(below(2000), char(below(256)))});
        // Shuffled so that the parts do not always arrive in the order they were appended.
        std::shuffle(entries.begin(), entries.end(), m_random);
        // The level runs from -1, zlib's default, to 8. At 0 the data is stored uncompressed, so a
        // later byte change hits the XML itself.
        return zipOf(entries, below(10) - 1);
    }

    // A few flipped, dropped, inserted or cut bytes.
    QByteArray mutated(QByteArray bytes)
    {
        // Makes zero to four edits, so one package in five comes back as it was. The emptiness
        // check is needed because a cut at offset 0 leaves nothing for the next edit to index.
        for (int e = below(5); e > 0 && !bytes.isEmpty(); --e) {
            const qsizetype at = below(int(bytes.size()));
            switch (below(5)) {
            case 0:
                // Flips one bit, so the byte certainly changes; the default case may happen to
                // write the value already there.
                bytes[at] = char(bytes.at(at) ^ (1 << below(8)));
                break;
            case 1:
                bytes.remove(at, 1 + below(8));
                break;
            case 2:
                bytes.insert(at, char(below(256)));
                break;
            case 3:
                bytes.truncate(at);
                break;
            default:
                bytes[at] = char(below(256));
                break;
            }
        }
        return bytes;
    }

private:
    std::mt19937 m_random;
};

// A damaged package makes QuaZip's buffer complain of every bad offset; those lines
// say nothing here.
QtMessageHandler g_docxFuzzPreviousHandler = nullptr;

// Qt takes a plain function pointer as handler, so the previous one has to be kept in a global to
// pass other messages on.
void quietDocxFuzzMessages(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message.startsWith(QLatin1String("QBuffer::seek"))) return;
    if (g_docxFuzzPreviousHandler) g_docxFuzzPreviousHandler(type, context, message);
}

TEST(DocxFuzz, MutatedPackagesEndInTextOrADocxError)
{
    g_docxFuzzPreviousHandler = qInstallMessageHandler(quietDocxFuzzMessages);
    // A failed ASSERT or FAIL returns from the test at once; the guard puts the old handler back
    // on that way out too.
    const auto restore = qScopeGuard([] { qInstallMessageHandler(g_docxFuzzPreviousHandler); });
    // Failures print the seed, and setting the variable to it repeats the run. A round cannot be
    // replayed alone, since its bytes depend on the draws of the rounds before it. A value that is
    // no number is read as 0.
    const quint32 seed = qEnvironmentVariableIsSet("SORV_DOCX_SEED") ? quint32(qEnvironmentVariableIntValue("SORV_DOCX_SEED"))
                                                                     : 20260105u;
    DocxFuzzer fuzz(seed);
    int texts = 0, errors = 0;
    for (int round = 0; round < kDocxFuzzRounds; ++round) {
        const QByteArray package = fuzz.package();
        // Half the packages stay whole (their XML is the fuzzed part), half lose bytes.
        const QByteArray bytes = round % 2 == 0 ? package : fuzz.mutated(package);
        for (const bool marks : {true, false}) {
            try {
                const QString text = DocxFileTextExtractor::extract(bytes, marks);
                // No piece or text of the fuzzer holds the mark, so finding one here means the
                // extractor added it unasked.
                if (!marks) ASSERT_FALSE(text.contains(kHeadingMark)) << "seed " << seed << " round " << round;
                ++texts;
            } catch (const FormatError &e) {
                // Checked before the std::exception handler, as handlers are tried in order and
                // the general one fails the test.
                ASSERT_TRUE(e.message().startsWith(QStringLiteral("DOCX"))) << e.message().toStdString() << " seed " << seed
                                                                             << " round " << round;
                ++errors;
            } catch (const std::exception &e) {
                FAIL() << "not a format error: " << e.what() << " seed " << seed << " round " << round;
            }
        }
    }
    // Both ends were reached often.
    EXPECT_GT(texts, kDocxFuzzRounds / 10);
    // Each outcome must exceed 150 of the 3,000 reads. Otherwise the generator may have drifted to
    // packages that nearly all fail, or nearly all pass, and the rounds would prove little.
    EXPECT_GT(errors, kDocxFuzzRounds / 10);
}

} // namespace
