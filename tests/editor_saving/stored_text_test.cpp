// Whether a text in hand is the text a row stores (its UTF-8 as SQLite keeps it): what a
// save of a text of the same size, the first entry of a journal chain and a mention scan
// decide without decoding the stored text.

#include "data/local/mapper/tb_chapter.h"

#include <gtest/gtest.h>

namespace {

struct StoredCase {
    const char *what;
    QString text;
    QByteArray stored;
    bool same;
};

TEST(StoredText, TheTextInHandIsComparedWithTheStoredBytes)
{
    const QString prose = QString(4000, QChar(u'夜')) + QStringLiteral("灯火𠀀，abc\n");
    const StoredCase cases[] = {
        {"the same prose", prose, prose.toUtf8(), true},
        {"one character other of the same size", prose,
         (QString(4000, QChar(u'夜')) + QStringLiteral("灯光𠀀，abc\n")).toUtf8(), false},
        {"one byte shorter", prose, prose.toUtf8().chopped(1), false},
        {"both empty", QString(), QByteArray(), true},
        {"an empty text against stored bytes", QString(), QByteArrayLiteral("a"), false},
        {"a text against nothing stored", QStringLiteral("a"), QByteArray(), false},
        {"a pair against its own four bytes", QStringLiteral("𠀀"), QStringLiteral("𠀀").toUtf8(), true},
        {"a pair against another pair", QStringLiteral("𠀀"), QStringLiteral("𠀁").toUtf8(), false},
        // SQLite keeps a lone surrogate as U+FFFD: compared as every reader decodes it.
        {"a lone surrogate against its stored form", QStringLiteral("夜") + QChar(0xD83D),
         QStringLiteral("夜\uFFFD").toUtf8(), false},
        {"U+FFFD against its stored form", QStringLiteral("夜\uFFFD"), QStringLiteral("夜\uFFFD").toUtf8(), true},
        // Bytes that are no UTF-8 never equal a well-formed text, whatever they decode to.
        {"an invalid byte against U+FFFD", QStringLiteral("\uFFFD"), QByteArray("\xff", 1), false},
    };
    for (const StoredCase &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(chapterTextEqualsStored(c.text, c.stored), c.same);
    }
}

} // namespace
