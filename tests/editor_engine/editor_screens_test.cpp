// Screens of the body field for a person to look at (build/shots/editor_engine_*.png):
// every highlight layer, focus dimming, the current marks, the composing text, both
// appearances.

#include "editor_field_fixture.h"

#include "pages/book/highlights/editor_focus_range_resolver.h"

#include <QDir>
#include <QLabel>

using namespace editortest;

namespace {

// The tests find their places by searching for phrases in this text. After rewording it, check the
// phrases used below: indexOf() returns -1 for a missing one, and the ranges built from that would
// be wrong.
const QString kChapter = QStringLiteral(
    "\u3000\u3000夜色沉沉，李四推开客栈的木门，只见柜台后坐着一个瘦削的老人。\n"
    "\u3000\u3000“掌柜的，还有空房吗？”李四问道。\n"
    "\u3000\u3000老人抬起头，目光落在他腰间那块青色玉佩上，半晌才开口：“有，只剩一间。”\n"
    "\u3000\u3000王五从楼梯上探出身来，压低声音说：“小心，这里不太平。”李四点了点头，把玉佩往衣襟里塞了塞。\n"
    "\u3000\u3000窗外的雨越下越大，远处传来几声犬吠。他想起三年前那个同样下雨的夜晚，想起师父临终前的嘱托，想起那封没有寄出的信。\n"
    "\u3000\u3000这一夜，注定无眠。");

// The colours are written as 0xAARRGGBB.
struct Theme {
    const char *name;
    QRgb background;
    QRgb font;
    QRgb title;
};

// Each test calls dress() for the colours and the text, adds its marks, and ends with shot(). The
// marks are offsets into the chapter, so they have to come after dress() has loaded it.
class EditorScreens : public EditorFieldTest {
protected:
    // The base class has to run first, as the window and the field are used right after. Both get
    // the same size, so the field fills the picture.
    void SetUp() override
    {
        EditorFieldTest::SetUp();
        window->resize(900, 620);
        field->setGeometry(0, 0, 900, 620);
    }

    void dress(const Theme &theme)
    {
        setSettings([&](EditorTextSettings &s) {
            s.fontColor = QColor::fromRgba(theme.font);
            s.horizontalMarginIndex = 4;
        });
        field->setBackgroundColor(QColor::fromRgba(theme.background));
        auto *title = new QLabel(QStringLiteral("第十二章 雨夜客栈"));
        QFont font(QStringLiteral("Noto Sans CJK SC"));
        font.setPixelSize(24);
        font.setWeight(QFont::DemiBold);
        title->setFont(font);
        // The style sheet gets the colour without its alpha: 0xFF1F2329 becomes 1f2329. Padding to
        // six digits keeps a colour with a small red part valid.
        title->setStyleSheet(QStringLiteral("color: #%1; background: transparent;").arg(theme.title & 0xFFFFFF, 6, 16, QLatin1Char('0')));
        field->setTitleRow(title);
        load(kChapter + u"|"_qs);
        // The text is loaded with the caret at its end, so the view is set back to the top, where
        // the title row is.
        field->setScrollY(0);
    }

    QList<RichTextAnnotation> words(AnnotationType type, const QStringList &list, const EditorTextStyle &style)
    {
        // The matcher is not told the kind of mark, so the type is set on the hits afterwards.
        auto hits = RichTextAnnotation::matchWordList(kChapter, style, list);
        for (auto &h : hits) h.type = type;
        return hits;
    }

    void allLayers()
    {
        auto &c = tab->bodyController();
        // Dialogue: every quotation in a soft colour.
        QList<RichTextAnnotation> dialogue;
        // Ranges end behind their last character, hence end + 1 to take in the closing quote. Each
        // opening quote in the chapter needs a closing one: without it end would be -1 and the
        // range would stop at 0.
        for (qsizetype at = kChapter.indexOf(QChar(0x201C)); at >= 0; at = kChapter.indexOf(QChar(0x201C), at + 1)) {
            const qsizetype end = kChapter.indexOf(QChar(0x201D), at);
            RichTextAnnotation a;
            a.type = AnnotationType::dialogue;
            a.range = {int(at), int(end + 1)};
            EditorTextStyle s;
            s.color = QColor::fromRgba(0xFF2F7D6D);
            a.style = s;
            dialogue.append(a);
        }
        c.changeDialogueAnnotations(dialogue, true);
        EditorTextStyle hero = tab->characterStyle(BookCharacterEntity{.highlightColor = u"#E8590C"_qs}, 1);
        EditorTextStyle friendStyle = tab->characterStyle(BookCharacterEntity{.highlightColor = u"#7048E8"_qs}, 3);
        auto characters = words(AnnotationType::character, {u"李四"_qs}, hero);
        characters += words(AnnotationType::character, {u"王五"_qs}, friendStyle);
        c.changeCharacterAnnotations(characters, true);
        c.changeForeshadowAnnotations(words(AnnotationType::foreshadow, {u"青色玉佩"_qs, u"那封没有寄出的信"_qs},
                                            tab->foreshadowStyle()),
                                      true);
        EditorTextStyle wavy;
        wavy.decoration = EditorTextStyle::Decoration::underline;
        wavy.decorationColor = QColor::fromRgba(0xFFFF5252);
        wavy.decorationStyle = EditorTextStyle::DecorationStyle::dashed;
        c.changeCorrectionAnnotations(0, words(AnnotationType::correction, {u"瘦削"_qs, u"犬吠"_qs}, wavy), true);
        EditorTextStyle orange;
        // An alpha of 0x33 is 51 of 255, a fifth, so the text and the other layers remain visible
        // through the fill.
        orange.backgroundColor = QColor::fromRgba(0x33FF9800);
        c.changeSensitiveAnnotations(true, 1, words(AnnotationType::sensitive, {u"不太平"_qs, u"临终"_qs}, orange));
        EditorTextStyle blue;
        blue.backgroundColor = QColor::fromRgba(0x330099FF);
        c.changeSearchAnnotations(true, words(AnnotationType::searchResult, {u"雨"_qs}, blue), 1);
        const qsizetype speech = kChapter.indexOf(u"窗外"_qs);
        // Eleven characters from 窗外 reach to the end of 远处. The range takes in the first 雨 of that
        // paragraph, so the spoken text and a search hit are seen on top of each other.
        c.changeSpeechRange({int(speech), int(speech + 11)});
    }

    void shot(const QString &name)
    {
        // Work still waiting and the paints it causes are finished first, or the picture could
        // show a state in between.
        vt->runPending();
        QCoreApplication::processEvents();
        const QString dir = QStringLiteral(SORV_SHOTS_DIR);
        QDir().mkpath(dir);
        const QImage image = window->grab().toImage();
        EXPECT_TRUE(image.save(dir + QStringLiteral("/editor_engine_%1.png").arg(name))) << name.toStdString();
        expectConsistent();
    }
};

// The name becomes part of the picture's file name, so two themes with one name would overwrite
// each other. The dark font colour has an alpha of 0xCC, 80 percent.
const Theme kThemes[] = {
    {"light", 0xFFFFFFFF, 0xFF252A38, 0xFF1F2329},
    {"dark", 0xFF1E1F22, 0xCCE9E9E9, 0xFFE9E9E9},
};

TEST_F(EditorScreens, AllLayers)
{
    for (const Theme &theme : kThemes) {
        dress(theme);
        allLayers();
        shot(QStringLiteral("layers_%1").arg(QLatin1String(theme.name)));
    }
}

TEST_F(EditorScreens, FocusDimmingAndSelection)
{
    for (const Theme &theme : kThemes) {
        dress(theme);
        allLayers();
        const int caret = int(kChapter.indexOf(u"半晌"_qs));
        tab->bodyController().changeFocusRange(EditorFocusRangeResolver::sentence(kChapter, caret), true);
        // The selected 30 characters lie two paragraphs below the focused sentence, so the picture
        // shows a selection over dimmed text.
        const int from = int(kChapter.indexOf(u"窗外的雨"_qs));
        field->setSelection(from, from + 30);
        shot(QStringLiteral("focus_%1").arg(QLatin1String(theme.name)));
        // Turns the dimming off, so the next theme starts without it.
        tab->bodyController().changeFocusRange({}, false);
    }
}

TEST_F(EditorScreens, ComposingAndCaret)
{
    for (const Theme &theme : kThemes) {
        dress(theme);
        setSettings([](EditorTextSettings &s) {
            s.caret.width = 3;
            s.caret.radius = 1.5;
            s.caret.color = QColor::fromRgba(0xFF0099FF);
        });
        // Equal ends make a plain caret, here in front of the last paragraph's first word, where
        // the composing letters will appear.
        field->setSelection(int(kChapter.indexOf(u"这一夜"_qs)), int(kChapter.indexOf(u"这一夜"_qs)));
        compose(u"zhu ding"_qs);
        shot(QStringLiteral("composing_%1").arg(QLatin1String(theme.name)));
        // Ends the composition, so that the next dress() does not load its text underneath it.
        compose(QString());
    }
}

} // namespace
