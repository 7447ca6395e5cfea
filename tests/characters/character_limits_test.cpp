// Character field limits: the save-time checks in their order with opening values, the
// whole-list JSON checks, and the typing formatter with pastes and input methods.

#include "entity/character/book_character_entity.h"
#include "entity/character/book_character_relation_entity.h"
#include "utils/business_text_input_formatter.h"
#include "utils/character/character_text_limit.h"

#include "core/json/json.h"

#include <gtest/gtest.h>

namespace {

// Checks the limits as plain functions, with no database or window. The save-time tests pass
// candidate values together with the values the form opened with, and read back an optional
// message, where nullopt means accepted. The typing tests feed pairs of before and after values to
// a formatter and look at the text it returns and the toasts it raises. In both, text already over
// its limit may stay or shrink but not grow. The helpers build texts of an exact length and the
// JSON and editing values around them.
QString limitsRepeat(const QString &unit, int times)
{
    QString out;
    for (int i = 0; i < times; ++i) out += unit;
    return out;
}

core::Json limitsAlias(const char *id, const QString &name)
{
    return core::Json{{"id", id}, {"name", name.toStdString()}, {"enableMatch", true}};
}

core::Json limitsAttribute(const char *id, const QString &name, const QString &value)
{
    return core::Json{{"id", id}, {"name", name.toStdString()}, {"value", value.toStdString()}, {"inputType", "text"}, {"sort", 0}};
}

// The caret sits collapsed at the end of the text. The composing range counts UTF-16 units, and -1
// for both ends means that no composition is running.
TextEditingValue limitsValue(const QString &text, int composingStart = -1, int composingEnd = -1)
{
    TextEditingValue value;
    value.text = text;
    value.selectionBase = value.selectionExtent = int(text.size());
    value.composingStart = composingStart;
    value.composingEnd = composingEnd;
    return value;
}

} // namespace

TEST(CharacterLimits, SaveChecksRunInTheFormsOrderWithOpeningValues)
{
    BookCharacterEntity stored;
    stored.id = QStringLiteral("c1");
    // The name, alias, tag and attribute value are each over their limits of 100, 100, 20 and 500,
    // so the snapshot holds an allowance of every kind for the cases below.
    stored.name = limitsRepeat(QStringLiteral("名"), 120);
    stored.setAliases({limitsAlias("a1", limitsRepeat(QStringLiteral("别"), 130))});
    stored.setTags({limitsRepeat(QStringLiteral("签"), 30)});
    const QList<core::Json> storedAttributes{limitsAttribute("t1", QStringLiteral("身高"), limitsRepeat(QStringLiteral("高"), 600))};
    const BookCharacterEntity opening = CharacterInputLimits::snapshotOriginal(stored, storedAttributes);

    // One visible character made of four emoji and three joiners, 11 UTF-16 units in all. A
    // hundred of them pass the limit of 100 visible characters but take 1100 units, which the
    // separate capacity check refuses.
    const QString family = QStringLiteral("👨‍👩‍👧‍👦");
    const QString bigValue = limitsRepeat(QStringLiteral("长"), 400);
    QList<core::Json> manyAttributes;
    // Each value has 400 characters and passes its own limit of 500; only the 700 of them
    // together, 280,000 characters, are too much. This keeps the whole-list check apart from the
    // one for single values.
    for (int i = 0; i < 700; ++i) manyAttributes << limitsAttribute("x", QStringLiteral("属性"), bigValue);

    struct Case {
        const char *name;
        QString characterName;
        QList<core::Json> aliases;
        QStringList tags;
        QList<core::Json> attributes;
        // False stands for a new character, which has no opening values and gets the plain limits:
        // the same 120-character name is accepted with the snapshot and refused without it.
        bool withOpening;
        std::optional<QString> error;
    };
    const QList<core::Json> keptAlias{limitsAlias("a1", limitsRepeat(QStringLiteral("别"), 130))};
    // The cases around 120 characters show the allowance: 120 and 110 pass, 121 does not.
    // Attribute t9 shares its name with the stored t1, yet its 501 characters are refused, so an
    // equal name alone does not pass on the allowance of 600.
    const Case cases[] = {
        {"empty name", QString(), {}, {}, {}, true, QStringLiteral("请输入角色名字")},
        {"over-long name kept", stored.name, keptAlias, stored.tags(), storedAttributes, true, std::nullopt},
        {"over-long name shortened", stored.name.left(110), keptAlias, stored.tags(), storedAttributes, true, std::nullopt},
        {"over-long name lengthened", stored.name + QStringLiteral("名"), {}, {}, {}, true,
         QStringLiteral("角色名字最多100个可见字符")},
        {"new character gets the full limits", stored.name, {}, {}, {}, false, QStringLiteral("角色名字最多100个可见字符")},
        {"100 family emoji", limitsRepeat(family, 100), {}, {}, {}, false,
         QStringLiteral("角色名字包含过多组合字符，超过存储容量，原文未被截断")},
        {"second alias too long", QStringLiteral("林远"),
         {limitsAlias("n1", QStringLiteral("小远")), limitsAlias("n2", limitsRepeat(QStringLiteral("别"), 101))}, {}, {}, true,
         QStringLiteral("第2个别名最多100个可见字符")},
        {"a new 21-character tag", QStringLiteral("林远"), {}, {limitsRepeat(QStringLiteral("签"), 21)}, {}, true,
         QStringLiteral("自定义标签最多20个可见字符")},
        {"attribute value too long", QStringLiteral("林远"), {}, {},
         {limitsAttribute("t9", QStringLiteral("身高"), limitsRepeat(QStringLiteral("高"), 501))}, true,
         QStringLiteral("属性「身高」的内容最多500个可见字符")},
        {"the opening attribute value may stay", QStringLiteral("林远"), {}, {}, storedAttributes, true, std::nullopt},
        {"attribute list too large as a whole", QStringLiteral("林远"), {}, {}, manyAttributes, false,
         QStringLiteral("角色属性总内容过多，请减少后保存")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<BookCharacterEntity> open = c.withOpening ? std::optional(opening) : std::nullopt;
        // Aliases and attributes have the same type, so swapping them would still compile; note
        // that the argument order differs from the order of the fields in Case.
        EXPECT_EQ(CharacterInputLimits::validateCharacter(c.aliases, c.attributes, c.characterName, QString(), open, c.tags),
                  c.error);
    }
}

TEST(CharacterLimits, RelationAndImportedNames)
{
    BookCharacterRelationEntity stored;
    stored.aToBLabel = limitsRepeat(QStringLiteral("师"), 120);
    stored.description = QStringLiteral("说明");
    // The 120-character label passes only because the stored relation already holds it; the next
    // call, without that relation, gets the plain limit of 100.
    EXPECT_EQ(CharacterInputLimits::validateRelation(stored.aToBLabel, QStringLiteral("徒弟"), QString(), stored), std::nullopt);
    EXPECT_EQ(CharacterInputLimits::validateRelation(stored.aToBLabel, QStringLiteral("徒弟"), QString(), std::nullopt),
              QStringLiteral("关系称谓最多100个可见字符"));
    EXPECT_EQ(CharacterInputLimits::validateRelation(QStringLiteral("师父"), QStringLiteral("徒弟"),
                                                     limitsRepeat(QStringLiteral("说"), 2001), stored),
              QStringLiteral("关系说明最多2000个可见字符"));
    EXPECT_EQ(CharacterInputLimits::validateAttributeNames({QStringLiteral("身高"), limitsRepeat(QStringLiteral("名"), 51)}),
              QStringLiteral("导入的属性名称最多50个可见字符"));
    EXPECT_EQ(CharacterTextLimit::name.message(QStringLiteral("角色名字")), QStringLiteral("角色名字最多100字"));
}

TEST(CharacterLimits, TypingNeverLengthensPastTheAllowance)
{
    int toasts = 0;
    // One formatter serves all cases in turn. What it allows depends on the text before the edit:
    // after a cut to 110, going to 111 is refused although 120 was there earlier.
    CharacterTextInputFormatter formatter(CharacterTextLimit::name, [&] { ++toasts; });
    const QString n120 = limitsRepeat(QStringLiteral("名"), 120);
    struct Case {
        const char *name;
        QString before;
        QString after;
        bool accepted;
    };
    const Case cases[] = {
        {"typing into an over-long name", n120, n120 + QStringLiteral("字"), false},
        {"deleting from it", n120, n120.left(119), true},
        {"typing at 110 is still refused", n120.left(110), n120.left(110) + QStringLiteral("字"), false},
        {"typing at 99", n120.left(99), n120.left(99) + QStringLiteral("字"), true},
        {"typing at 100", n120.left(100), n120.left(100) + QStringLiteral("字"), false},
        {"a 30-character paste into 90 is refused whole", n120.left(90), n120.left(90) + limitsRepeat(QStringLiteral("贴"), 30),
         false},
        {"replacing with the same length", n120, QStringLiteral("换") + n120.mid(1), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const int toastsBefore = toasts;
        const TextEditingValue result = formatter.formatEditUpdate(limitsValue(c.before), limitsValue(c.after));
        // A refused edit gives back the whole earlier text. The paste that would make 90 + 30 =
        // 120 is not cut down to the 10 characters that still fit.
        EXPECT_EQ(result.text, c.accepted ? c.after : c.before);
        EXPECT_EQ(toasts - toastsBefore, c.accepted ? 0 : 1);
    }
}

TEST(CharacterLimits, ACompositionEndingOverTheAllowanceReturnsToTheTextBeforeIt)
{
    int toasts = 0;
    CharacterTextInputFormatter formatter(CharacterTextLimit::tag, [&] { ++toasts; });
    const QString base = limitsRepeat(QStringLiteral("签"), 18);
    // Composing may show any amount of text.
    TextEditingValue composing = formatter.formatEditUpdate(limitsValue(base), limitsValue(base + QStringLiteral("zhang"), 18, 23));
    EXPECT_EQ(composing.text, base + QStringLiteral("zhang"));
    // The earlier result is passed in as the old value, as a text field would do. The formatter
    // must therefore remember the text from before the composition itself, since the old value at
    // commit time already ends in "zhangsan".
    composing = formatter.formatEditUpdate(composing, limitsValue(base + QStringLiteral("zhangsan"), 18, 26));
    EXPECT_EQ(composing.text, base + QStringLiteral("zhangsan"));
    EXPECT_EQ(toasts, 0);
    // Committed as three characters: 21 > 20, so back to the text before composing.
    const TextEditingValue committed = formatter.formatEditUpdate(composing, limitsValue(base + QStringLiteral("张三丰")));
    EXPECT_EQ(committed.text, base);
    EXPECT_FALSE(committed.hasComposing());
    EXPECT_EQ(toasts, 1);
    // A commit that fits is kept.
    composing = formatter.formatEditUpdate(limitsValue(base), limitsValue(base + QStringLiteral("zh"), 18, 20));
    EXPECT_EQ(formatter.formatEditUpdate(composing, limitsValue(base + QStringLiteral("张"))).text, base + QStringLiteral("张"));
}
