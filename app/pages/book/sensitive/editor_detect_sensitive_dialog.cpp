/*
 * Builds the sensitive-word dialog and connects its controls to EditorDetectSensitiveLogic. User
 * actions go from a control to a detached coroutine of the logic, which updates the shared
 * EditorConfigLogic; the configuration's changed signal then brings the new state back through
 * refresh(). The widgets therefore keep no settings of their own. Callbacks hold the widget and
 * the logic weakly, because a nested import dialog or a running request can finish after this
 * dialog has gone.
 */
#include "pages/book/sensitive/editor_detect_sensitive_dialog.h"

#include "core/async.h"
#include "core/locator.h"
#include "pages/book/appearance/editor_config_logic.h"
#include "pages/book/sensitive/editor_detect_sensitive_logic.h"
#include "pages/book/sensitive/editor_novel_platform_sensitive_option.h"
#include "pages/book/sensitive/sensitive_word_import_dialog.h"
#include "pages/book/sensitive/sensitive_word_list_panel.h"
#include "utils/pc_screen_util.h"
#include "utils/theme_util.h"
#include "widget/account/account_state_watcher.h"
#include "widget/custom_switch.h"
#include "widget/dialog/standard_dialog_frame.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace {

// The colour comes as a function and is called here, so the label takes the value that holds when
// it is built.
QLabel *sensitiveLabel(const QString &text, int size, QColor (*color)(), QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFont(ThemeUtil::uiFont(size));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color());
    label->setPalette(palette);
    return label;
}

QWidget *sensitiveSeparator(Qt::Orientation orientation, QWidget *parent)
{
    auto *line = new QWidget(parent);
    if (orientation == Qt::Horizontal) line->setFixedHeight(1);
    else line->setFixedWidth(1);
    // A plain child QWidget does not paint its palette's Window colour unless this flag is set;
    // without it the line would be invisible.
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, ThemeUtil::containerSeparatorColor());
    line->setPalette(palette);
    return line;
}

// Enter in a word field: the field empties only when the words were taken.
QCoro::Task<> submitWords(QCoro::Task<bool> adding, QPointer<QLineEdit> field)
{
    // The dialog can close while the words are being stored, which deletes the field; the QPointer
    // is then null and nothing is cleared. When the logic answers false, the typed text stays for
    // correction.
    const bool taken = co_await std::move(adding);
    if (taken && field) field->clear();
}

} // namespace

QSize EditorDetectSensitiveDialog::dialogSize(QSize window)
{
    // A window of 1280×800 gives 1120 and 620, clamped to 980×620. One of 800×600 gives 640 and
    // 420, raised to the minimum 760×560.
    return QSize(std::clamp(window.width() - 160, 760, 980), std::clamp(window.height() - 180, 560, 720));
}

DialogHandle EditorDetectSensitiveDialog::show() const
{
    auto config = EditorConfigLogic::registerGlobal();
    // One logic object is shared by the content widget and the dismiss callback. It has to live in
    // a shared_ptr because its coroutines call shared_from_this() to stay alive across their
    // awaits.
    auto logic = std::make_shared<EditorDetectSensitiveLogic>(config, onChanged);
    DialogOptions options;
    options.tag = QString::fromLatin1(kTag);
    options.maskColor = QColor(0, 0, 0, 64);
    options.builder = [logic](const DialogHandle &handle) -> QWidget * {
        return new EditorDetectSensitiveContent(logic, handle);
    };
    options.onDismiss = [logic] { logic->close(); };
    DialogHandle handle = DialogLayer::show(std::move(options));
    // Started after the dialog is on screen, so the cached list shows first and a slow reply does
    // not delay opening.
    core::spawnDetached(logic->loadCloudList(), QStringLiteral("EditorDetectSensitiveDialog.load"));
    return handle;
}

EditorDetectSensitiveContent::EditorDetectSensitiveContent(std::shared_ptr<EditorDetectSensitiveLogic> logic,
                                                           DialogHandle handle)
    : m_logic(std::move(logic)), m_handle(std::move(handle))
{
    setObjectName(QStringLiteral("EditorDetectSensitiveContent"));
    // Without a dialog host the size is taken from the application window instead.
    const QSize window = DialogLayer::host() ? DialogLayer::host()->size() : PcScreenUtil::instance().windowSize();
    const QSize size = EditorDetectSensitiveDialog::dialogSize(window);
    auto *card = new DialogCard(size.width(), this);
    const int margin = DialogCard::shadowMargin();
    // The widget is larger than the visible card by the shadow margin on each of its four sides.
    // The layout below takes the same margin off again, so the contents get exactly the size from
    // dialogSize().
    setFixedSize(size.width() + 2 * margin, size.height() + 2 * margin);
    card->setGeometry(rect());
    auto *outer = new QVBoxLayout(card);
    outer->setContentsMargins(margin, margin, margin, margin);
    outer->setSpacing(0);

    QPointer<EditorDetectSensitiveContent> guard(this);
    std::weak_ptr<EditorDetectSensitiveLogic> weak = m_logic;
    // Starts a coroutine of the logic if the logic still exists. The locked pointer lasts only for
    // this call, so a coroutine started here must take its own shared_from_this() before it first
    // suspends.
    const auto run = [weak](auto make, const char *where) {
        if (auto l = weak.lock()) core::spawnDetached(make(*l), QString::fromLatin1(where));
    };

    // Top bar: the title and the close button.
    auto *top = new QHBoxLayout;
    top->setContentsMargins(20, 0, 0, 0);
    auto *title = sensitiveLabel(QStringLiteral("敏感词检测"), 16, &ThemeUtil::titleColor, card);
    title->setFont(ThemeUtil::uiFont(16, QFont::Medium));
    top->addWidget(title);
    top->addStretch(1);
    // Closing goes through the dialog layer by tag instead of deleting the widget directly.
    auto *close = new DialogCloseButton(48, [] {
        core::spawnDetached(DialogLayer::dismiss(QString::fromLatin1(EditorDetectSensitiveDialog::kTag)),
                            QStringLiteral("EditorDetectSensitiveDialog.close"));
    }, DialogCard::kRadius, card);
    close->setObjectName(QStringLiteral("editorSensitiveClose"));
    top->addWidget(close);
    outer->addLayout(top);
    outer->addWidget(sensitiveSeparator(Qt::Horizontal, card));

    auto *body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);

    // Left column: live highlighting and the sources.
    auto *left = new QWidget(card);
    left->setFixedWidth(EditorDetectSensitiveDialog::kLeftColumnWidth);
    auto *leftColumn = new QVBoxLayout(left);
    leftColumn->setContentsMargins(20, 16, 20, 16);
    leftColumn->setSpacing(6);
    auto *liveRow = new QHBoxLayout;
    liveRow->addWidget(sensitiveLabel(QStringLiteral("实时检测"), 14, &ThemeUtil::titleColor, left));
    liveRow->addWidget(sensitiveLabel(QStringLiteral("(仅高亮显示)"), 12, &ThemeUtil::mutedTextColor, left));
    liveRow->addStretch(1);
    m_highlight = new CustomSwitch({.value = m_logic->config().isSensitiveHighlight(), .onChanged = [run](bool value) {
                                        run([value](EditorDetectSensitiveLogic &l) {
                                            return l.toggle(EditorDetectSensitiveLogic::Switch::highlight, value);
                                        }, "EditorDetectSensitiveDialog.highlight");
                                    }},
                                   left);
    m_highlight->setObjectName(QStringLiteral("editorSensitiveHighlight"));
    liveRow->addWidget(m_highlight);
    leftColumn->addLayout(liveRow);
    leftColumn->addSpacing(6);
    leftColumn->addWidget(sensitiveSeparator(Qt::Horizontal, left));
    leftColumn->addSpacing(6);
    // Binds one switch to a callback for its row. Both captures are copies, because the callback
    // runs long after the constructor's locals are gone.
    const auto toggler = [run](EditorDetectSensitiveLogic::Switch which) {
        return [run, which](bool value) {
            run([which, value](EditorDetectSensitiveLogic &l) { return l.toggle(which, value); },
                "EditorDetectSensitiveDialog.toggle");
        };
    };
    m_local = new SensitiveCheckRow(QStringLiteral("本地默认词库"), toggler(EditorDetectSensitiveLogic::Switch::local), left);
    m_platform = new EditorNovelPlatformSensitiveOption(toggler(EditorDetectSensitiveLogic::Switch::novelPlatform), left);
    m_diy = new SensitiveCheckRow(QStringLiteral("本地自定义词库"), toggler(EditorDetectSensitiveLogic::Switch::diy), left);
    m_cloud = new SensitiveCheckRow(QStringLiteral("云端自定义词库"), toggler(EditorDetectSensitiveLogic::Switch::cloud), left);
    for (QWidget *row : {static_cast<QWidget *>(m_local), static_cast<QWidget *>(m_platform), static_cast<QWidget *>(m_diy),
                         static_cast<QWidget *>(m_cloud)})
        leftColumn->addWidget(row);
    leftColumn->addStretch(1);
    body->addWidget(left);
    body->addWidget(sensitiveSeparator(Qt::Vertical, card));

    // Right: the own list above the cloud list.
    auto *right = new QVBoxLayout;
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(0);
    m_ownPanel = new SensitiveWordListPanel(
        QStringLiteral("ownSensitive"), QStringLiteral("输入单个敏感词，按回车添加"),
        {.clear = [weak] { if (auto l = weak.lock()) l->clearOwnWords(); },
         .import =
             [weak] {
                 // The import dialog is separate from this one and may still be open when this one
                 // has gone, so its callback locks the logic again when the text arrives.
                 SensitiveWordImportDialog{.title = QStringLiteral("导入本地自定义词库"), .onImport = [weak](const QString &text) {
                                               if (auto l = weak.lock())
                                                   core::spawnDetached(l->importOwnWords(text),
                                                                       QStringLiteral("EditorDetectSensitiveDialog.importOwn"));
                                           }}
                     .show();
             },
         .submit =
             [weak, guard](const QString &text) {
                 // The panel is reached through the guard at the time of the call. m_ownPanel
                 // cannot be captured by value here, since it is assigned only after the panel's
                 // constructor, which receives this callback, has returned.
                 auto l = weak.lock();
                 if (!l || !guard) return;
                 core::spawnDetached(submitWords(l->addOwnWords(text), guard->m_ownPanel->field()),
                                     QStringLiteral("EditorDetectSensitiveDialog.addOwn"));
             },
         .remove = [run](int chip) {
             // refresh() shows the own list unfiltered, so a chip's number is also its index in
             // that list. The cloud panel below leaves out empty words and needs a translation.
             run([chip](EditorDetectSensitiveLogic &l) { return l.deleteOwnWord(chip); },
                 "EditorDetectSensitiveDialog.deleteOwn");
         }},
        card);
    right->addWidget(m_ownPanel, 1);
    m_cloudPanel = new SensitiveWordListPanel(
        QStringLiteral("cloudSensitive"), QStringLiteral("输入单个敏感词，按回车同步"),
        {.clear = [weak] { if (auto l = weak.lock()) l->clearCloudWords(); },
         .import =
             [weak] {
                 auto l = weak.lock();
                 if (!l) return;
                 // The check is taken when the import dialog opens, not when its text is
                 // confirmed. If the account changes in between, the text meant for the first
                 // account is not sent to the second.
                 const AccountRequestGuard::Check started = l->beginCloudAction();
                 SensitiveWordImportDialog{.title = QStringLiteral("导入云端自定义词库"),
                                           .onImport = [weak, started](const QString &text) {
                                               if (auto logic = weak.lock())
                                                   core::spawnDetached(logic->importCloudWords(text, started),
                                                                       QStringLiteral("EditorDetectSensitiveDialog.importCloud"));
                                           }}
                     .show();
             },
         .submit =
             [weak, guard](const QString &text) {
                 auto l = weak.lock();
                 if (!l || !guard) return;
                 core::spawnDetached(submitWords(l->addCloudWord(text), guard->m_cloudPanel->field()),
                                     QStringLiteral("EditorDetectSensitiveDialog.addCloud"));
             },
         .remove =
             [weak](int chip) {
                 auto l = weak.lock();
                 if (!l) return;
                 // The chip stands for its item, not for a position in the shown list.
                 QList<EditorSensitiveWordItemEntity> shown;
                 // Uses the same filter as refresh(), so chip numbers and items match. With the
                 // words "a", "" and "b" the panel shows two chips, and chip 1 is "b", where the
                 // unfiltered list has the empty item at index 1. The two filters must change
                 // together.
                 for (const auto &item : l->config().cloudSensitiveList())
                     if (!item.word.isEmpty()) shown.append(item);
                 // The list may have become shorter since the chips were drawn; a number past its
                 // end is ignored.
                 if (chip < 0 || chip >= shown.size()) return;
                 core::spawnDetached(l->deleteCloudWord(shown[chip]), QStringLiteral("EditorDetectSensitiveDialog.deleteCloud"));
             }},
        card);
    right->addWidget(sensitiveSeparator(Qt::Horizontal, card));
    right->addWidget(m_cloudPanel, 1);
    body->addLayout(right, 1);
    outer->addLayout(body, 1);

    // Passing this as the context object makes Qt drop the connection when the widget is
    // destroyed, so the lambda cannot run on a deleted dialog.
    QObject::connect(&m_logic->config(), &EditorConfigLogic::changed, this, [this] { refresh(); });
    m_watcher = new AccountStateWatcher(
        this, [guard] {
            if (guard) guard->refresh();
        },
        [guard] {
            // accountChanged() also starts a reload of the cloud list, so it has to be called even
            // when the field is not cleared. A half-typed word is dropped only when the session
            // generation really moved.
            if (guard && guard->m_logic->accountChanged()) guard->m_ownPanel->field()->clear();
        });
    // Has to come after all rows and both panels are created, because refresh() uses their
    // pointers without testing them.
    refresh();
}

EditorDetectSensitiveContent::~EditorDetectSensitiveContent()
{
    // Covers a widget destroyed in another way than by dismissal. Cloud requests that still hold
    // the logic then find it closed after their await and drop the reply.
    m_logic->close();
}

void EditorDetectSensitiveContent::refresh()
{
    const EditorConfigLogic &config = m_logic->config();
    m_highlight->setValue(config.isSensitiveHighlight());
    m_local->setChecked(config.isUseLocalSensitive());
    m_platform->setChecked(config.isUseNovelPlatformSensitive());
    m_diy->setChecked(config.isUseDiySensitive());
    // The cloud row and panel depend on a stored token alone. Whether the session is ready for
    // requests is a stricter test, which the logic makes before each cloud call.
    const bool cloud = m_logic->hasLoginToken();
    m_cloud->setVisible(cloud);
    m_cloud->setChecked(config.isUseCloudSensitive());
    const QStringList own = *config.diySensitiveList();
    m_ownPanel->setTitle(QStringLiteral("本地自定义词库 ") + QString::number(own.size()));
    m_ownPanel->setWords(own);
    m_cloudPanel->setVisible(cloud);
    // Without a token the hidden panel is left as it is; it is filled again by the first refresh()
    // that finds one.
    if (!cloud) return;
    const QList<EditorSensitiveWordItemEntity> items = config.cloudSensitiveList();
    QStringList words;
    for (const auto &item : items)
        if (!item.word.isEmpty()) words.append(item.word);
    // The title counts the items, including those with an empty word, against the account's limit.
    // Three items of which one is empty show as 3 in the title and as two chips.
    m_cloudPanel->setTitle(QStringLiteral("云端自定义词库 %1/%2").arg(items.size()).arg(config.cloudSensitiveLimit()));
    m_cloudPanel->setWords(words);
}
