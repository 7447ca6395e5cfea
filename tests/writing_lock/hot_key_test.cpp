// Global hot keys: stored shortcuts, sameness and labels, the three registration groups
// and what a pressed shortcut does. The service is the real one; on the offscreen
// platform it recognises shortcuts among the application's key events, so the tests
// press real keys into a real window.

#include "writing_lock_support.h"

#include "await.h"

#include "platform/hot_key_service.h"
#include "platform/hot_key_util.h"
#include "utils/hive_util.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

using namespace writinglock;

namespace {

// Physical key code for Q. The boss key test compares it with the registrations left after the
// kiosk group is released.
const quint32 kHotKeyTestQ = HotKeyKeys::letter(QLatin1Char('Q'));

// Control comes first, followed by the extra modifiers: ctrl('Z', {"shift"}) holds control and
// shift. The scope is "system" unless the caller names another, which matters because scope is
// part of sameness.
HotKeyRecord ctrl(QChar letter, QStringList more = {}, QString scope = QStringLiteral("system"))
{
    return HotKeyRecord::make(HotKeyKeys::letter(letter), QStringList{QStringLiteral("control")} + more, scope);
}

// Registrations go through the real service; a test can hold them half-way or have
// the X server refuse one.
class HoldingHotKeyService final : public HotKeyService {
public:
    // The order counts: wait, then refuse, then forward. A refused record throws before the real
    // service sees it, so it never shows up in registeredHotKeyList. Record and handler are taken
    // by value, so both live in the coroutine frame while it is suspended.
    QCoro::Task<> registerHotKey(HotKeyRecord record, Handler handler) override
    {
        if (hold) {
            // The coroutine awaits its own copy, so the awaited object does not depend on the hold
            // member staying set. Completing the member resumes the waiter all the same.
            core::Completer<void> h = *hold;
            co_await h;
        }
        if (refuse && isSameHotKey(*refuse, record)) throw HotKeyError(QStringLiteral("快捷键已被其他程序占用: ") + hotKeyDesc(record));
        auto reg = real.registerHotKey(record, handler);
        co_await std::move(reg);
    }
    // Hold and refuse act on registration alone; releasing keys and listing them go straight to
    // the real service.
    QCoro::Task<> unregister(HotKeyRecord record) override { return real.unregister(record); }
    QCoro::Task<> unregisterAll() override { return real.unregisterAll(); }
    QList<HotKeyRecord> registeredHotKeyList() const override { return real.registeredHotKeyList(); }

    DesktopHotKeyService real;
    // Empty lets registrations through at once. Once completed it may stay set: the later
    // registrations of the same pass await the same completed object and go on.
    std::optional<core::Completer<void>> hold;
    // Matched with isSameHotKey, so a record with another identifier but the same key, modifiers
    // and scope is refused too.
    std::optional<HotKeyRecord> refuse;
};

class HotKeyTest : public WritingLockTest {
protected:
    // The base set-up has to run first: it opens the settings storage and creates the host whose
    // page becomes the parent of the field. The service is put in place before a test registers
    // anything, so registrations land in the instance the test inspects.
    void SetUp() override
    {
        WritingLockTest::SetUp();
        service = std::make_shared<HoldingHotKeyService>();
        HotKeyService::setInstance(service);
        // The hooks read the fixture when they are called, so a test can change canOpen between
        // two presses without setting the hooks again.
        HotKeyUtil::setHooks({.canOpenLocalContent = [this] { return canOpen; },
                              .startSync = [this] { actions << QStringLiteral("sync"); },
                              .toggleMainWindow = [this] { actions << QStringLiteral("boss"); }});
        // The page owns the field through Qt parenthood. It takes the focus and is the target of
        // the simulated key presses, so its text shows whether a key got through.
        field = new QLineEdit(host->page());
        field->show();
        field->setFocus();
    }

    HotKeyUtil &util() { return HotKeyUtil::instance(); }
    // The editor callback gets a shortcut type, a phrase index, or neither, and whatever is
    // present is appended to actions. One press that runs two shortcuts therefore leaves two
    // names, in the order in which they were dispatched. An exception from the registration pass
    // comes out of the await here.
    void registerEditor(int phrases)
    {
        testenv::await(util().registerEditorHotKey(phrases, [this](std::optional<HotKeyType> type, std::optional<int> index) {
            if (type) actions << HotKeyUtil::typeName(*type);
            if (index) actions << QStringLiteral("phrase%1").arg(*index);
        }));
    }
    // The list is cleared before the key and read after settling, so the result holds what this
    // one press caused, including work that ran from queued events. An empty list means that no
    // action ran.
    QStringList press(int key, Qt::KeyboardModifiers mods)
    {
        actions.clear();
        QTest::keyClick(field, Qt::Key(key), mods);
        settle();
        return actions;
    }
    // Waits until the write has finished, so a registration made right afterwards reads the new
    // shortcut.
    void store(HotKeyType type, const HotKeyRecord &record) { testenv::await(HotKeyUtil::setHotKey(record, type)); }

    std::shared_ptr<HoldingHotKeyService> service;
    QLineEdit *field = nullptr;
    QStringList actions;
    bool canOpen = true;
};

} // namespace

TEST_F(HotKeyTest, StoredShortcutsReadBackOrGiveTheDefault)
{
    // Indexes are fixed: the editor dispatches on them.
    EXPECT_EQ(int(HotKeyType::undo), 0);
    EXPECT_EQ(int(HotKeyType::boos), 3);
    EXPECT_EQ(int(HotKeyType::immersiveMode), 8);
    EXPECT_EQ(HotKeyUtil::settingsKey(HotKeyType::boos), QStringLiteral("hotkey_boos"));
    EXPECT_EQ(HotKeyUtil::settingsKey(HotKeyType::intent), QStringLiteral("hotkey_intent"));

    struct Default {
        HotKeyType type;
        QString desc;
        QString scope;
    };
    // Immersive mode is the one default with the "inapp" scope; the other eight are "system".
    const Default defaults[] = {
        {HotKeyType::undo, QStringLiteral("Ctrl + Z"), QStringLiteral("system")},
        {HotKeyType::redo, QStringLiteral("Ctrl + Shift + Z"), QStringLiteral("system")},
        {HotKeyType::intent, QStringLiteral("⇥"), QStringLiteral("system")},
        {HotKeyType::boos, QStringLiteral("Ctrl + B"), QStringLiteral("system")},
        {HotKeyType::sync, QStringLiteral("Ctrl + S"), QStringLiteral("system")},
        {HotKeyType::format, QStringLiteral("Ctrl + L"), QStringLiteral("system")},
        {HotKeyType::currentChapterFindReplace, QStringLiteral("Ctrl + F"), QStringLiteral("system")},
        {HotKeyType::fullBookFindReplace, QStringLiteral("Ctrl + Shift + F"), QStringLiteral("system")},
        {HotKeyType::immersiveMode, QStringLiteral("Ctrl + K"), QStringLiteral("inapp")},
    };
    for (const Default &d : defaults) {
        // Nothing is stored yet, so both reads build the default. Two of them are needed to show
        // that the identifier is not a constant.
        const HotKeyRecord a = HotKeyUtil::getHotKey(d.type);
        const HotKeyRecord b = HotKeyUtil::getHotKey(d.type);
        EXPECT_EQ(hotKeyDesc(a), d.desc);
        EXPECT_EQ(a.scope, d.scope);
        EXPECT_NE(a.identifier, b.identifier) << "a fresh identifier at each read";
        EXPECT_EQ(QUuid::fromString(a.identifier).version(), QUuid::Random);
    }

    struct Stored {
        const char *name;
        HotKeyType type;
        QString text;
        QString desc;
        QString scope;
    };
    // Made without a scope argument. The same text is stored for the boss key and for immersive
    // mode, and the two read back with different scopes.
    const QString altJ = HotKeyRecord::make(HotKeyKeys::letter(QLatin1Char('J')), {QStringLiteral("alt")}).toJsonText();
    // Unusable text gives the default of the type it was stored for: "{broken" under boos reads as
    // Ctrl + B, an unknown key under undo as Ctrl + Z. In the row with both a usageCode and a
    // keyId the keyId decides, so Qt::Key_P with shift reads as Shift + P. That row has no scope
    // either, and it reads as "system".
    const Stored stored[] = {
        {"a stored shortcut", HotKeyType::boos, altJ, QStringLiteral("Alt + J"), QStringLiteral("system")},
        {"in-app always for immersive mode", HotKeyType::immersiveMode, altJ, QStringLiteral("Alt + J"), QStringLiteral("inapp")},
        {"the logical key first", HotKeyType::sync,
         QStringLiteral(R"({"identifier":"x","key":{"usageCode":458774,"keyId":%1},"modifiers":["shift"]})").arg(int(Qt::Key_P)),
         QStringLiteral("Shift + P"), QStringLiteral("system")},
        {"null modifiers read as none", HotKeyType::format,
         QStringLiteral(R"({"identifier":"y","key":{"usageCode":458810},"modifiers":null,"scope":"system"})"),
         QStringLiteral("F1"), QStringLiteral("system")},
        {"not JSON", HotKeyType::boos, QStringLiteral("{broken"), QStringLiteral("Ctrl + B"), QStringLiteral("system")},
        {"not an object", HotKeyType::boos, QStringLiteral("[1,2]"), QStringLiteral("Ctrl + B"), QStringLiteral("system")},
        {"an unknown key", HotKeyType::undo,
         QStringLiteral(R"({"identifier":"z","key":{"usageCode":1234},"modifiers":["control"],"scope":"system"})"),
         QStringLiteral("Ctrl + Z"), QStringLiteral("system")},
        {"no key", HotKeyType::undo, QStringLiteral(R"({"identifier":"z","modifiers":[]})"), QStringLiteral("Ctrl + Z"),
         QStringLiteral("system")},
    };
    for (const Stored &s : stored) {
        SCOPED_TRACE(s.name);
        // Several rows share a settings key, and each write replaces the one before, so no row
        // depends on an earlier one.
        testenv::await(HiveUtil().setString(HotKeyUtil::settingsKey(s.type), s.text));
        const HotKeyRecord r = HotKeyUtil::getHotKey(s.type);
        EXPECT_EQ(hotKeyDesc(r), s.desc);
        EXPECT_EQ(r.scope, s.scope);
        // Holds even for the row that stores null: readers get an empty list, not an absent one.
        EXPECT_TRUE(r.modifiers.has_value());
    }

    // What is stored is the normalised record.
    store(HotKeyType::immersiveMode, ctrl(QLatin1Char('M')));
    // Reads the raw setting instead of calling getHotKey, which would give "inapp" for this type
    // whatever was stored. The record went in with scope "system", so finding "inapp" here shows
    // that the write itself changed it.
    const auto back = HotKeyRecord::fromJsonText(HiveUtil().getString(QStringLiteral("hotkey_immersiveMode")));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->scope, QStringLiteral("inapp"));

    // The phrase modifier: Ctrl until chosen; an unknown name counts as unset.
    EXPECT_EQ(HotKeyUtil::getQuickInputKeyModifier(), QStringLiteral("control"));
    testenv::await(HotKeyUtil::setQuickInputKeyModifier(QStringLiteral("alt")));
    EXPECT_EQ(HotKeyUtil::getQuickInputKeyModifier(), QStringLiteral("alt"));
    testenv::await(HotKeyUtil::setQuickInputKeyModifier(QStringLiteral("hyper")));
    EXPECT_EQ(HotKeyUtil::getQuickInputKeyModifier(), QStringLiteral("control"));
}

TEST_F(HotKeyTest, SamenessAndLabels)
{
    const HotKeyRecord base = ctrl(QLatin1Char('Z'), {QStringLiteral("shift")});
    // Carries only the logical key, so comparing it with base works only if Qt::Key_Z is mapped to
    // its physical key.
    HotKeyRecord logical = base;
    logical.usageCode.reset();
    logical.keyId = Qt::Key_Z;
    HotKeyRecord noMods = HotKeyRecord::make(HotKeyKeys::kTab, {});
    // An absent modifier list and an empty one are different values of the optional, yet they have
    // to compare as the same shortcut.
    HotKeyRecord absentMods = noMods;
    absentMods.modifiers.reset();
    struct Same {
        const char *name;
        HotKeyRecord a;
        HotKeyRecord b;
        bool same;
    };
    // In the first row make is a static function called through an object, so the record from ctrl
    // plays no part and only the arguments count: Z with shift before control. The "one more" and
    // "one less" rows make sure that a subset of the modifiers is not enough in either direction.
    const Same cases[] = {
        {"modifiers in another order", base, ctrl(QLatin1Char('Z')).make(HotKeyKeys::letter(QLatin1Char('Z')),
                                                                          {QStringLiteral("shift"), QStringLiteral("control")}),
         true},
        {"a logical key against its physical key", logical, base, true},
        {"another key", base, ctrl(QLatin1Char('Y'), {QStringLiteral("shift")}), false},
        {"another scope", base, ctrl(QLatin1Char('Z'), {QStringLiteral("shift")}, QStringLiteral("inapp")), false},
        {"one modifier more", base, ctrl(QLatin1Char('Z'), {QStringLiteral("shift"), QStringLiteral("alt")}), false},
        {"one modifier less", base, ctrl(QLatin1Char('Z')), false},
        {"absent modifiers are none", absentMods, noMods, true},
    };
    for (const Same &c : cases) EXPECT_EQ(isSameHotKey(c.a, c.b), c.same) << c.name;

    struct Label {
        quint32 usage;
        QStringList mods;
        QString text;
    };
    // Usage codes are built as page base plus offset: page + 0x04 with control and shift gives
    // "Ctrl + Shift + A". Modifiers are printed in the order given. A key without a label becomes
    // "Unknown", while its modifiers are still written out.
    const quint32 page = HotKeyRecord::kPageBase;
    const Label labels[] = {
        {page + 0x04, {"control", "shift"}, QStringLiteral("Ctrl + Shift + A")},
        {HotKeyKeys::digit(0), {"meta"}, QStringLiteral("Super + 0")},
        {page + 0x28, {}, QStringLiteral("\u21A9\uFE0E")},
        {page + 0x34, {}, QStringLiteral("\"")},
        {page + 0x45, {"alt"}, QStringLiteral("Alt + F12")},
        {page + 0x2C, {}, QStringLiteral("␣")},
        {page + 0x4C, {}, QStringLiteral("⌫")},
        {page + 0x52, {}, QStringLiteral("↑")},
        {page + 0xE7, {}, QStringLiteral("⌘")},
        {page + 0x64, {"capsLock", "fn"}, QStringLiteral("CapsLock + Fn + Unknown")},
    };
    for (const Label &l : labels) EXPECT_EQ(hotKeyDesc(HotKeyRecord::make(l.usage, l.mods)), l.text);
}

TEST_F(HotKeyTest, PressedEditorKeysRunEveryMatchingActionInDispatchOrder)
{
    // Sync set to the format key: one registration, and a press runs both.
    store(HotKeyType::sync, HotKeyUtil::getDefaultHotKey(HotKeyType::format));
    // Fifteen phrases are offered but there are only ten digit keys, so ten phrase keys are
    // expected.
    registerEditor(15);
    int phraseKeys = 0;
    for (const HotKeyRecord &r : service->registeredHotKeyList())
        if (util().quickInputKeys().contains(*r.physicalKey())) ++phraseKeys;
    EXPECT_EQ(phraseKeys, 10);
    // Eight is the nine shortcut types less the boss key, which belongs to the global group. The
    // service holds one fewer, seven, because sync and format now share Ctrl + L and one
    // registration serves both.
    EXPECT_EQ(util().editorHotKeys().size(), 8 + 10);
    EXPECT_EQ(service->registeredHotKeyList().size(), 7 + 10);

    struct Press {
        int key;
        Qt::KeyboardModifiers mods;
        QStringList actions;
    };
    // Phrase indexes start at 0 with the key 1 and end with the key 0, so Ctrl + 1 gives phrase0
    // and Ctrl + 0 gives phrase9.
    const Press presses[] = {
        {Qt::Key_L, Qt::ControlModifier, {"sync", "format"}},
        {Qt::Key_Z, Qt::ControlModifier, {"undo"}},
        {Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier, {"redo"}},
        {Qt::Key_Tab, Qt::NoModifier, {"intent"}},
        {Qt::Key_F, Qt::ControlModifier, {"currentChapterFindReplace"}},
        {Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier, {"fullBookFindReplace"}},
        {Qt::Key_K, Qt::ControlModifier, {"immersiveMode"}},
        {Qt::Key_1, Qt::ControlModifier, {"phrase0"}},
        {Qt::Key_0, Qt::ControlModifier, {"phrase9"}},
        {Qt::Key_1, Qt::ControlModifier | Qt::ShiftModifier, {}}, // two modifiers: no phrase key
        {Qt::Key_S, Qt::ControlModifier, {}},                      // sync moved away from Ctrl+S
    };
    for (const Press &p : presses)
        EXPECT_EQ(press(p.key, p.mods), p.actions) << QKeySequence(p.key | p.mods).toString().toStdString();
    EXPECT_TRUE(logs->contains(QStringLiteral("按下热键: Ctrl + L")));

    // Neither while local content cannot be opened nor while the hot key tab captures.
    canOpen = false;
    EXPECT_TRUE(press(Qt::Key_L, Qt::ControlModifier).isEmpty());
    canOpen = true;
    util().setPaused(true);
    EXPECT_TRUE(press(Qt::Key_Z, Qt::ControlModifier).isEmpty());
    util().setPaused(false);

    // Unregistered on focus loss: the keys reach the field again.
    testenv::await(util().unregisterEditor());
    EXPECT_TRUE(service->registeredHotKeyList().isEmpty());
    EXPECT_FALSE(util().hasEditorHandler());
    EXPECT_TRUE(press(Qt::Key_1, Qt::ControlModifier).isEmpty());
}

TEST_F(HotKeyTest, TheBossKeyWinsItsCombinationAndRestsWhileKioskHoldsTheWindow)
{
    testenv::await(util().registerGlobalHotKey());
    testenv::await(util().registerGlobalHotKey()); // once only
    EXPECT_EQ(service->registeredHotKeyList().size(), 1);
    // Format now has the boss key's combination. The boss key is already registered, so the press
    // below runs "boss" alone and format stays silent.
    store(HotKeyType::format, HotKeyUtil::getDefaultHotKey(HotKeyType::boos));
    registerEditor(0);
    EXPECT_EQ(press(Qt::Key_B, Qt::ControlModifier), QStringList{QStringLiteral("boss")});
    testenv::await(util().unregisterEditor());
    // Format shared this combination, so releasing the editor group must not take the boss key's
    // registration with it.
    EXPECT_TRUE(util().isRegistered(HotKeyUtil::getHotKey(HotKeyType::boos)));

    canOpen = false; // the boss key does not ask
    EXPECT_EQ(press(Qt::Key_B, Qt::ControlModifier), QStringList{QStringLiteral("boss")});

    // While the kiosk group is held, the boss key does nothing and Ctrl + Q is caught and logged
    // instead of being passed on.
    testenv::await(util().registerKioskHotKey());
    EXPECT_TRUE(util().kioskActive());
    EXPECT_TRUE(press(Qt::Key_B, Qt::ControlModifier).isEmpty());
    EXPECT_TRUE(press(Qt::Key_Q, Qt::ControlModifier).isEmpty());
    EXPECT_TRUE(logs->contains(QStringLiteral("拦截了热键: Ctrl + Q")));
    EXPECT_TRUE(field->text().isEmpty()) << "the swallowed key never reached the field";
    testenv::await(util().unregisterKioskHotKey());
    EXPECT_FALSE(util().kioskActive());
    // Looks at the physical key of each remaining registration, so a leftover Q would be found
    // whatever its modifiers.
    for (const HotKeyRecord &r : service->registeredHotKeyList()) EXPECT_NE(*r.physicalKey(), kHotKeyTestQ);
    EXPECT_EQ(press(Qt::Key_B, Qt::ControlModifier), QStringList{QStringLiteral("boss")});

    // Everything goes at exit; the flags stay as they were.
    testenv::await(util().unregisterAll());
    EXPECT_TRUE(service->registeredHotKeyList().isEmpty());
    EXPECT_TRUE(press(Qt::Key_B, Qt::ControlModifier).isEmpty());
}

TEST_F(HotKeyTest, AFocusLossWhileRegisteringLeavesNoEditorKeyBehind)
{
    // Set before the pass starts, so the very first registration stops half-way.
    service->hold = core::Completer<void>();
    bool registered = false;
    bool unregistered = false;
    // Both lambdas are named locals on purpose: a coroutine lambda keeps its captures in the
    // closure object, not in the coroutine frame. The closure must live until the task has ended,
    // and a temporary would leave the captures dangling after the first suspension.
    auto registering = [&]() -> QCoro::Task<> {
        auto pass = util().registerEditorHotKey(3, [](std::optional<HotKeyType>, std::optional<int>) {});
        co_await std::move(pass);
        registered = true;
    };
    auto unregistering = [&]() -> QCoro::Task<> {
        auto pass = util().unregisterEditor();
        co_await std::move(pass);
        unregistered = true;
    };
    // Registration is started first, so the release finds a pass under way. If it did not wait, it
    // would remove what was there so far and the pass would then register the remaining keys with
    // no one to release them.
    core::spawnDetached(registering(), QStringLiteral("test.register"));
    core::spawnDetached(unregistering(), QStringLiteral("test.unregister"));
    settle();
    EXPECT_FALSE(registered);
    EXPECT_FALSE(unregistered) << "waits for the registration pass";
    service->hold->complete();
    settle();
    EXPECT_TRUE(registered);
    EXPECT_TRUE(unregistered);
    EXPECT_TRUE(service->registeredHotKeyList().isEmpty());
}

TEST_F(HotKeyTest, ARefusedCombinationFailsItsRegistration)
{
    service->refuse = HotKeyUtil::getDefaultHotKey(HotKeyType::undo);
    EXPECT_THROW(registerEditor(0), HotKeyError);
    // The pass stopped at the refused key; the keys before it are held and let go again.
    EXPECT_EQ(service->registeredHotKeyList().size(), 1);
    // A failed pass must leave enough behind for a normal release to find the keys that did get
    // registered.
    testenv::await(util().unregisterEditor());
    EXPECT_TRUE(service->registeredHotKeyList().isEmpty());
}
