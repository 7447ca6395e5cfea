// The memo body's look: the preference tables over the rich-text component's style set,
// explicit sizes, list markers, the editor's insets and the documents built with them
// (the stored delta never changes).

#include "core/json/json.h"
#include "pages/memo/memo_editor_components.h"
#include "pages/memo/memo_editor_settings.h"
#include "pages/memo/memo_editor_styles.h"
#include "richtext/rich_text_document.h"

#include <QApplication>
#include <QTextBlock>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The arguments are positions in the preference tables, not values, and fields not set here keep
// the struct's defaults. The cases below pin what some positions mean: scale 1 is factor 1.0 and
// scale 4 is 1.5, line height 2 is 1.5, paragraph spacing 3 is 12, letter spacing 2 is 0.5. For
// the last three, 0 means no preference, which differs from a chosen value of 0.
MemoEditorPreferences memoPrefs(int scale, int lineHeight = 0, int paragraph = 0, int letters = 0)
{
    MemoEditorPreferences p;
    p.displayScaleIndex = scale;
    p.lineHeightIndex = lineHeight;
    p.paragraphSpacingIndex = paragraph;
    p.letterSpacingIndex = letters;
    return p;
}

// A base set with the heights and spacings the cases name.
RichTextStyleSet memoBase()
{
    // Each override sets up one branch of the tables. Heading 0 has exactly the reference height
    // 1.15, heading 1 a different one, and heading 2 none at all. The tops 8 and 16 lie on either
    // side of the paragraph spacing 12, so one is raised and the other is kept.
    RichTextStyleSet base = RichTextStyleSet::defaults(false);
    base.headers[0]->text.size = 34;
    base.headers[0]->text.lineHeight = 1.15;
    base.headers[0]->vertical = {8, 0};
    base.headers[1]->text.lineHeight = 1.3;
    base.headers[1]->vertical = {16, 0};
    base.headers[2]->text.lineHeight.reset();
    base.paragraph->line = {2, 0};
    base.code->text.letterSpacing = 0.25;
    return base;
}

// Reading and writing share one string on the heap, so what the settings write is what they would
// read next, and it lives as long as either callback does. The preferences go in as their own
// JSON, which also sends them through the parser.
std::shared_ptr<MemoEditorSettings> memoSettingsWith(const MemoEditorPreferences &p)
{
    auto stored = std::make_shared<QString>(QString::fromStdString(p.toJson().dump()));
    MemoEditorSettings::Dependencies d;
    d.readStored = [stored] { return *stored; };
    // The body runs to its end without suspending, so the captured pointer is used while the
    // closure still exists. A co_await before the assignment would make the write depend on the
    // closure's lifetime.
    d.writeStored = [stored](QString json) -> QCoro::Task<> {
        *stored = json;
        co_return;
    };
    d.fontList = [] { return QList<DynamicFontEntity>(); };
    d.loadFont = [](DynamicFontEntity) -> QCoro::Task<> { co_return; };
    auto settings = std::make_shared<MemoEditorSettings>(d);
    auto task = settings->initialize();
    Q_UNUSED(task);
    return settings;
}

} // namespace

TEST(MemoEditorStyles, AtTheDefaultsEverySlotKeepsTheBase)
{
    const RichTextStyleSet base = memoBase();
    const RichTextStyleSet resolved = MemoEditorStyles(MemoEditorPreferences(), std::nullopt).resolve(base);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(resolved.headers[i], base.headers[i]) << i;
    EXPECT_EQ(resolved.paragraph, base.paragraph);
    EXPECT_EQ(resolved.lists, base.lists);
    EXPECT_EQ(resolved.quote, base.quote);
    EXPECT_EQ(resolved.code, base.code);
    EXPECT_EQ(resolved.lineHeightDouble, base.lineHeightDouble);
    EXPECT_EQ(resolved.sizeLarge, base.sizeLarge);
    EXPECT_EQ(resolved.bold, base.bold);
    EXPECT_EQ(resolved.link, base.link);
    ASSERT_TRUE(resolved.inlineCode);
    // The inline code slot is compared by its parts: the text style must equal the base's, while
    // the radius is pinned to the number 3.
    EXPECT_EQ(resolved.inlineCode->base, base.inlineCode->base);
    EXPECT_EQ(resolved.inlineCode->radius, 3);
    EXPECT_TRUE(resolved.inlineStyle);
    EXPECT_TRUE(resolved.listMarker);

    // A slot the base lacks stays missing.
    RichTextStyleSet sparse = base;
    sparse.quote.reset();
    sparse.sizeHuge.reset();
    // Every table is switched on here, so scaling, line height, spacing and letter spacing each
    // meet the missing slots and must neither read through them nor create them.
    const RichTextStyleSet resolvedSparse = MemoEditorStyles(memoPrefs(4, 2, 3, 2), std::nullopt).resolve(sparse);
    EXPECT_FALSE(resolvedSparse.quote);
    EXPECT_FALSE(resolvedSparse.sizeHuge);
}

TEST(MemoEditorStyles, DisplayScaleAndExplicitSizes)
{
    const MemoEditorStyles styles(memoPrefs(4), QStringLiteral("LXGW"));
    const RichTextStyleSet base = memoBase();
    const RichTextStyleSet resolved = styles.resolve(base);
    // Heading size 34 × 1.5 = 51. The font family reaches headings, while code blocks and inline
    // code take the scale and keep their own family.
    EXPECT_DOUBLE_EQ(*resolved.headers[0]->text.size, 51);
    EXPECT_DOUBLE_EQ(*resolved.sizeLarge->size, *base.sizeLarge->size * 1.5);
    EXPECT_DOUBLE_EQ(*resolved.inlineCode->base.size, *base.inlineCode->base.size * 1.5);
    EXPECT_EQ(resolved.headers[0]->text.family, std::optional<QString>(QStringLiteral("LXGW")));
    EXPECT_EQ(resolved.code->text.family, base.code->text.family) << "code keeps its own family";
    EXPECT_EQ(resolved.inlineCode->base.family, base.inlineCode->base.family);

    struct Case {
        const char *name;
        core::Json value;
        std::optional<double> size;
    };
    // An empty result means the attribute sets no explicit size. Numbers may come as text with
    // blanks around them: " 12.5 " gives 12.5 × 1.5 = 18.75. A name such as "large" yields nothing
    // here, as the named slot checked above already carries the scale. The limit applies before
    // the factor, so a huge size ends at the limit times 1.5.
    const Case cases[] = {
        {"number", core::Json(18), 27.0},
        {"text", core::Json("18"), 27.0},
        {"decimal text", core::Json(" 12.5 "), 18.75},
        {"named large", core::Json("large"), std::nullopt},
        {"zero", core::Json(0), std::nullopt},
        {"negative", core::Json(-1), std::nullopt},
        {"not a number", core::Json("abc"), std::nullopt},
        {"null", core::Json(nullptr), std::nullopt},
        {"huge", core::Json(1e12), MemoEditorStyles::kMaxExplicitSize * 1.5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(styles.scaledExplicitSize(c.value), c.size);
        // The style hook must agree with the size function for every row, including the rows that
        // yield nothing. Exact comparison works because 27 and 18.75 have exact binary forms.
        EXPECT_EQ(styles.attributeStyle(QStringLiteral("size"), c.value).size, c.size);
    }
    EXPECT_EQ(styles.attributeStyle(QStringLiteral("bold"), core::Json(true)), RichTextTextStyle{});
}

TEST(MemoEditorStyles, LineHeightSpacingAndLetterSpacingTables)
{
    const RichTextStyleSet base = memoBase();
    {
        SCOPED_TRACE("line height 1.5");
        // A heading's own height is scaled in proportion to 1.15, so taller headings stay taller:
        // 1.3 × 1.5 / 1.15 is about 1.696, while 1.15 comes out as 1.5. Code and the explicit
        // line-height slots are left out, so a height the author picked for a line still wins over
        // the preference.
        const RichTextStyleSet r = MemoEditorStyles(memoPrefs(1, 2), std::nullopt).resolve(base);
        EXPECT_DOUBLE_EQ(*r.paragraph->text.lineHeight, 1.5);
        EXPECT_DOUBLE_EQ(*r.lists->text.lineHeight, 1.5);
        EXPECT_DOUBLE_EQ(*r.headers[0]->text.lineHeight, 1.5);
        EXPECT_DOUBLE_EQ(*r.headers[1]->text.lineHeight, 1.3 * 1.5 / 1.15);
        EXPECT_DOUBLE_EQ(*r.headers[2]->text.lineHeight, 1.5) << "a heading without height counts as 1.15";
        EXPECT_EQ(r.code->text.lineHeight, base.code->text.lineHeight);
        EXPECT_EQ(r.lineHeightDouble->text.lineHeight, base.lineHeightDouble->text.lineHeight);
        EXPECT_EQ(r.lineHeightTight->text.lineHeight, base.lineHeightTight->text.lineHeight);
    }
    {
        SCOPED_TRACE("paragraph spacing 12");
        // The spacing becomes the bottom of each affected block, and a heading's top is the larger
        // of its own and the preference: max(8, 12) = 12, max(16, 12) = 16. Paragraphs and lists
        // keep their top. Only paragraphs also take the spacing as their line bottom.
        const RichTextStyleSet r = MemoEditorStyles(memoPrefs(1, 0, 3), std::nullopt).resolve(base);
        EXPECT_EQ(r.paragraph->vertical, (RichTextSpacing{base.paragraph->vertical.top, 12}));
        EXPECT_EQ(r.paragraph->line, (RichTextSpacing{2, 12}));
        EXPECT_EQ(r.headers[0]->vertical, (RichTextSpacing{12, 12}));
        EXPECT_EQ(r.headers[1]->vertical, (RichTextSpacing{16, 12}));
        EXPECT_EQ(r.headers[0]->line, base.headers[0]->line) << "only paragraphs change their line spacing";
        EXPECT_EQ(r.lists->vertical, (RichTextSpacing{base.lists->vertical.top, 12}));
        EXPECT_EQ(r.lists->line, base.lists->line);
        EXPECT_EQ(r.quote->vertical, (RichTextSpacing{base.quote->vertical.top, 12}));
        EXPECT_EQ(r.code->vertical, base.code->vertical);
        EXPECT_EQ(r.code->line, base.code->line);
        EXPECT_EQ(r.lineHeightNormal->vertical, base.lineHeightNormal->vertical);
        EXPECT_EQ(r.quote->decoration, base.quote->decoration);
        EXPECT_EQ(r.quote->horizontal, base.quote->horizontal);
    }
    {
        SCOPED_TRACE("paragraph spacing 0 is a value, not none");
        // With the value 0 the heading top is max(16, 0) = 16 and the bottoms are 0, while the
        // paragraph's own line top of 2 stays.
        const RichTextStyleSet r = MemoEditorStyles(memoPrefs(1, 0, 1), std::nullopt).resolve(base);
        EXPECT_EQ(r.headers[1]->vertical, (RichTextSpacing{16, 0}));
        EXPECT_EQ(r.paragraph->line, (RichTextSpacing{2, 0}));
    }
    struct Letters {
        int index;
        std::optional<double> text;
        std::optional<double> code;
    };
    // Index 1 is an explicit 0.0 and index 0 is no value, so the optional has to tell them apart.
    // Code holds 0.25 in every row.
    const Letters letters[] = {
        {0, std::nullopt, 0.25}, // none: everything keeps its own
        {1, 0.0, 0.25},
        {4, 2.0, 0.25},
    };
    for (const Letters &c : letters) {
        SCOPED_TRACE(c.index);
        const RichTextStyleSet r = MemoEditorStyles(memoPrefs(1, 0, 0, c.index), std::nullopt).resolve(base);
        EXPECT_EQ(r.paragraph->text.letterSpacing, c.text);
        EXPECT_EQ(r.headers[3]->text.letterSpacing, c.text);
        EXPECT_EQ(r.code->text.letterSpacing, c.code);
    }
    RichTextStyleSet plainCode = base;
    plainCode.code->text.letterSpacing.reset();
    EXPECT_EQ(MemoEditorStyles(memoPrefs(1, 0, 0, 2), std::nullopt).resolve(plainCode).code->text.letterSpacing,
              std::optional<double>(0.0))
        << "code without its own spacing gets 0, never the preference";
    EXPECT_EQ(MemoEditorStyles(memoPrefs(1, 0, 0, 0), std::nullopt).resolve(plainCode).code->text.letterSpacing,
              std::nullopt);
}

TEST(MemoEditorStyles, ListMarkersFollowTheFirstExplicitSizeWhenScaled)
{
    RichTextListMarkerContext ordered;
    ordered.list = QStringLiteral("ordered");
    ordered.numberText = QStringLiteral("3.");
    ordered.firstRunAttributes.set(QStringLiteral("size"), core::Json(18));
    // The surrounding text has size 16 and the first run 18, so a marker of 27 can only come from
    // 18 × 1.5; scaling the text format would give 24. The other contexts are copies of this one,
    // so shared fields must be set before the copies are made.
    RichTextTextStyle{.size = 16}.applyTo(ordered.textFormat);
    RichTextListMarkerContext bullet = ordered;
    bullet.list = QStringLiteral("bullet");
    bullet.numberText = QStringLiteral("•");
    RichTextListMarkerContext checked = ordered;
    checked.list = QStringLiteral("checked");
    RichTextListMarkerContext unsized = ordered;
    unsized.firstRunAttributes = DeltaAttributes();

    const MemoEditorStyles scaled(memoPrefs(4), std::nullopt);
    const MemoEditorStyles plain(memoPrefs(1), std::nullopt);
    RichTextTextStyle expected{.size = 27};
    QTextCharFormat expectedFormat;
    // The expected font goes through the same applyTo() as the marker's style, so the test doesn't
    // depend on how a style size turns into points.
    expected.applyTo(expectedFormat);
    for (const RichTextListMarkerContext *c : {&ordered, &bullet}) {
        SCOPED_TRACE(c->list.toStdString());
        const std::optional<RichTextListMarker> marker = scaled.leadingBuilder(*c);
        ASSERT_TRUE(marker);
        EXPECT_EQ(marker->text, c->numberText);
        EXPECT_DOUBLE_EQ(marker->font.pointSizeF(), expectedFormat.font().pointSizeF());
        EXPECT_FALSE(plain.leadingBuilder(*c)) << "scale 1.0 leaves markers to the component";
    }
    // An empty answer hands the marker back to the component. Check boxes get it at any size, and
    // so does an item whose first run has no explicit size.
    EXPECT_FALSE(scaled.leadingBuilder(checked));
    EXPECT_FALSE(scaled.leadingBuilder(unsized));
}

TEST(MemoEditorStyles, DocumentsTakeTheLookButTheDeltaStaysAsStored)
{
    // One size is stored as text and the other as a number. Both forms must survive unchanged in
    // the delta although both are shown as 27.
    const QString stored = QStringLiteral(
        R"([{"insert":"标题"},{"insert":"\n","attributes":{"header":1}},)"
        R"({"insert":"正文","attributes":{"size":"18"}},{"insert":"\n"},)"
        R"({"insert":"一项","attributes":{"size":18}},{"insert":"\n","attributes":{"list":"ordered"}}])");
    RichTextController controller;
    controller.restyle(MemoRichEditor::stylesFor(memoPrefs(4, 2, 3, 2), std::nullopt));
    ASSERT_TRUE(controller.load(stored));
    // Both sides are written out by Delta, so spacing and key order in the stored text don't
    // matter, only its content.
    EXPECT_EQ(controller.toJson(), Delta::parse(stored)->toJson());
    QTextDocument *doc = controller.document();
    const QTextBlock heading = doc->begin();
    const QTextBlock paragraph = heading.next();
    const QTextCharFormat bodyRun = paragraph.begin().fragment().charFormat();
    QTextCharFormat expected;
    RichTextTextStyle{.size = 27}.applyTo(expected);
    EXPECT_DOUBLE_EQ(bodyRun.fontPointSize(), expected.fontPointSize()) << "explicit size × 1.5";
    EXPECT_EQ(bodyRun.fontLetterSpacingType(), QFont::AbsoluteSpacing);
    EXPECT_DOUBLE_EQ(bodyRun.fontLetterSpacing(), 0.5);
    // The margin is the sum of two parts: the paragraph's bottom of 12 and its line bottom of 12.
    EXPECT_DOUBLE_EQ(paragraph.blockFormat().bottomMargin(), 24) << "paragraph and line spacing of 12";
    RichTextTextStyle headingSize{.size = 34 * 1.5};
    QTextCharFormat headingFormat;
    headingSize.applyTo(headingFormat);
    EXPECT_DOUBLE_EQ(heading.begin().fragment().charFormat().fontPointSize(), headingFormat.fontPointSize());
}

TEST(MemoEditorStyles, TheEditorInsetsFollowMarginAndBottomPreferences)
{
    auto settings = memoSettingsWith(MemoEditorPreferences());
    RichTextController controller;
    MemoRichEditor editor(&controller, settings);
    editor.setBaseInsets(QMarginsF(28, 8, 28, 28));
    struct Case {
        int margin;
        int bottom;
        double width;
        double side;
        double bottomInset;
    };
    // With a base side of 28, index 2 gives 28 × 1.6 = 44.8 and index 0 gives 28 × 0.6 = 16.8. At
    // width 200 the side is 24, which is 0.12 of the width, so a narrow editor keeps room for
    // text. Bottom indexes 0, 1 and 2 give 14, 28 and 56. A width of zero or NaN leaves the base
    // side of 28, although index 2 asks for more.
    const Case cases[] = {
        {2, 0, 500, 44.8, 14}, {2, 0, 1000, 44.8, 14}, {0, 2, 1000, 16.8, 56}, {1, 1, 200, 24, 28},
        {2, 1, 0, 28, 28}, // the width is not known yet
        {2, 1, std::nan(""), 28, 28},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.width);
        MemoEditorPreferences p;
        p.horizontalMarginIndex = c.margin;
        p.bottomPaddingIndex = c.bottom;
        // The preferences are passed in, so the stored settings the editor was built with play no
        // part in these rows.
        const QMarginsF insets = editor.insetsFor(p, c.width);
        EXPECT_NEAR(insets.left(), c.side, 1e-9);
        EXPECT_NEAR(insets.right(), c.side, 1e-9);
        EXPECT_EQ(insets.top(), 8);
        EXPECT_NEAR(insets.bottom(), c.bottomInset, 1e-9);
    }
    editor.setLayoutPreferencesApplied(false);
    MemoEditorPreferences wide;
    wide.horizontalMarginIndex = 2;
    wide.bottomPaddingIndex = 0;
    EXPECT_EQ(editor.insetsFor(wide, 1000), QMarginsF(28, 8, 28, 28)) << "the viewer keeps its own padding";
}
