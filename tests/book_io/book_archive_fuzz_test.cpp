// Seeded random damage to a small archive: every reading ends in a payload or a
// FormatError, never in a crash or another kind of error. Most value comes from
// damage behind a valid digest (the payload's JSON, the gzip bytes), which the
// container's own checks would otherwise stop early; the rest damages the container
// text itself. Run it under AddressSanitizer (SORV_ASAN=1) as well.

#include "book_io_test_support.h"

#include "utils/book_io/book_archive_codec.h"
#include "utils/gzip_util.h"

#include <random>
#include <typeinfo>

using namespace bookiotest;

namespace {

constexpr int kArchiveFuzzRounds = 10'000;

class ArchiveMutator {
public:
    explicit ArchiveMutator(quint32 seed) : m_random(seed) {}

    int below(int n) { return int(m_random() % quint32(std::max(n, 1))); }

    // A few edits of one of several kinds: flipped bits, bytes from the JSON alphabet,
    // cut or repeated runs.
    QByteArray mutate(QByteArray bytes)
    {
        static const char interesting[] = "{}[]\":,0123456789-.eE+ntfrul\\ \n\r\t=/#ABCxyz";
        const int edits = 1 + below(4);
        for (int e = 0; e < edits && !bytes.isEmpty(); ++e) {
            const qsizetype at = below(int(bytes.size()));
            switch (below(6)) {
            case 0:
                bytes[at] = char(bytes[at] ^ (1 << below(8)));
                break;
            case 1:
                bytes[at] = interesting[below(int(sizeof interesting - 1))];
                break;
            case 2:
                bytes.remove(at, 1 + below(16));
                break;
            case 3:
                bytes.insert(at, bytes.mid(below(int(bytes.size())), 1 + below(32)));
                break;
            case 4:
                bytes.insert(at, char(below(256)));
                break;
            default:
                bytes.truncate(at);
                break;
            }
        }
        return bytes;
    }

    // Whole-line edits of a container: a line dropped, repeated or swapped, or a
    // character of a header line changed.
    QString mutateLines(const QString &container)
    {
        QStringList lines = container.split(u'\n');
        const int at = below(int(lines.size()));
        switch (below(4)) {
        case 0:
            lines.removeAt(at);
            break;
        case 1:
            lines.insert(at, lines.at(below(int(lines.size()))));
            break;
        case 2:
            lines.swapItemsAt(at, below(int(lines.size())));
            break;
        default:
            if (!lines[at].isEmpty()) lines[at][below(int(lines[at].size()))] = QChar(u"0129#/aAf= \r"[below(12)]);
            break;
        }
        return lines.join(u'\n');
    }

private:
    std::mt19937 m_random;
};

} // namespace

TEST(BookArchiveFuzz, DamagedArchivesEndInAPayloadOrAFormatError)
{
    const QByteArray json = QByteArray::fromStdString(sampleArchive().toJson().dump());
    const QByteArray compressed = GZipUtil::gzipEncode(json);
    const QString container = containerFor(compressed, 64);
    ArchiveMutator mutator(20260105);
    int payloads = 0;
    for (int round = 0; round < kArchiveFuzzRounds; ++round) {
        QString text;
        switch (round % 4) {
        case 0:
        case 1: // the JSON, behind a valid digest
            text = withMagic(containerFor(GZipUtil::gzipEncode(mutator.mutate(json))));
            break;
        case 2: // the gzip bytes, behind a valid digest
            text = withMagic(containerFor(mutator.mutate(compressed)));
            break;
        default: // the container text
            text = withMagic(round % 8 == 3 ? mutator.mutateLines(container)
                                            : QString::fromLatin1(mutator.mutate(container.toLatin1())));
            break;
        }
        try {
            if (BookArchiveCodec::decode(text)) ++payloads;
        } catch (const FormatError &) {
        } catch (const std::exception &e) {
            FAIL() << "round " << round << ": " << typeid(e).name() << ": " << e.what();
        } catch (...) {
            FAIL() << "round " << round << ": an unknown exception";
        }
    }
    // Some damage leaves a readable payload (a changed letter in a text, say).
    EXPECT_GT(payloads, 0);
}
