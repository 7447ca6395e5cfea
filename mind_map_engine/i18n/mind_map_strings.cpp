/*
 * Builds the Chinese and English text sets once each and hands them out as shared constants. A
 * caller gets a set through `resolve`, which uses the explicit setting or, for `system`, the
 * language of the platform locale. Plain texts are then read straight from the fields, while texts
 * with a placeholder go through a method that fills a copy of the template. The base constructor
 * of the exceptions is here too; it joins a kind and a message into the text behind `what()`.
 */
#include "mind_map_engine/i18n/mind_map_strings.h"

namespace mind_map {

namespace {

// Assigns the fields by name onto a default-constructed set. A field left out here still compiles
// and shows up as an empty text, so a new field in the struct needs a line both here and in the
// English builder.
MindMapStrings makeChineseMindMapStrings()
{
    MindMapStrings s;
    s.addChildNode = QStringLiteral("添加子节点");
    s.addSiblingNode = QStringLiteral("添加兄弟节点");
    s.addParentNode = QStringLiteral("添加父节点");
    s.deleteNode = QStringLiteral("删除节点");
    s.editProperties = QStringLiteral("编辑属性");
    s.createArrow = QStringLiteral("创建箭头");
    s.createSummary = QStringLiteral("创建摘要");
    s.focusMode = QStringLiteral("聚焦模式");
    s.insertImage = QStringLiteral("插入图片");
    s.removeImage = QStringLiteral("移除图片");
    s.setHyperlink = QStringLiteral("设置链接");
    s.removeHyperlink = QStringLiteral("移除链接");
    s.addTag = QStringLiteral("添加标签");
    s.addIcon = QStringLiteral("添加图标");
    s.expandNode = QStringLiteral("展开节点");
    s.collapseNode = QStringLiteral("折叠节点");
    s.cancel = QStringLiteral("取消");
    s.confirm = QStringLiteral("确定");
    s.setImageTitle = QStringLiteral("设置图片");
    s.setHyperlinkTitle = QStringLiteral("设置链接");
    s.addTagTitle = QStringLiteral("添加标签");
    s.addIconTitle = QStringLiteral("添加图标");
    s.imageUrlLabel = QStringLiteral("图片地址");
    s.widthLabel = QStringLiteral("宽度");
    s.heightLabel = QStringLiteral("高度");
    s.fitLabel = QStringLiteral("适应模式");
    s.hyperlinkLabel = QStringLiteral("链接地址");
    s.tagLabel = QStringLiteral("标签");
    s.iconLabel = QStringLiteral("图标");
    // Also the prefix that `focusModeTitle` puts before a node name, so a change here alters that
    // title as well, whereas `focusMode` can change without touching it.
    s.focusModeLabel = QStringLiteral("聚焦模式");
    s.nodeNameFallback = QStringLiteral("未知节点");
    s.escToExit = QStringLiteral("ESC 退出");
    s.centralTopic = QStringLiteral("中心主题");
    s.newNode = QStringLiteral("新节点");
    s.summary = QStringLiteral("摘要");
    s.errorCannotDeleteRoot = QStringLiteral("不能删除根节点");
    s.errorCannotMoveIntoMovedNodes = QStringLiteral("不能把节点移动到待移动节点自身或其后代中");
    s.errorCannotMoveToDescendant = QStringLiteral("不能把节点移动到它自己的后代节点下");
    s.errorCannotMoveRoot = QStringLiteral("不能移动根节点");
    s.errorCannotMoveToSelf = QStringLiteral("不能把节点移动到它自己");
    s.errorCannotInsertParentForRoot = QStringLiteral("不能为根节点插入父节点");
    s.errorNoArrowSource = QStringLiteral("未选择箭头起点节点");
    s.errorNotInArrowMode = QStringLiteral("当前不在箭头创建模式");
    s.errorNotInSummaryMode = QStringLiteral("当前不在摘要创建模式");
    s.errorNoNodesForSummary = QStringLiteral("未选择用于创建摘要的节点");
    // Carries two placeholders, and no method of the struct fills them: reading the field gives
    // the text with `{start}` and `{end}` still in it.
    s.errorInvalidChildRange = QStringLiteral("无效的子节点范围: {start} 到 {end}");
    s.errorClipboardEmpty = QStringLiteral("剪贴板中没有节点");
    s.errorRepaintBoundaryKeyNotSet = QStringLiteral("未设置 RepaintBoundary key，请确认组件已初始化");
    s.errorRenderBoundaryUnavailable = QStringLiteral("获取 RenderRepaintBoundary 失败，请确认组件已渲染");
    s.errorPngConversionFailed = QStringLiteral("将图像转换为 PNG 失败");
    s.errorNoNodesSelected = QStringLiteral("未选择任何节点");
    s.errorCannotSelectRoot = QStringLiteral("不能选择根节点");
    // From here on the `{id}` and `{error}` marks must stay exactly as spelled, because the
    // filling methods search for them literally and case-sensitively. Their place in the sentence
    // is free, which lets each language use its own word order.
    s.errorInvalidNodeIdTemplate = QStringLiteral("未找到节点 ID: {id}");
    s.errorCannotFindParentOfNodeTemplate = QStringLiteral("找不到节点 {id} 的父节点");
    s.errorFailedToCreateSummaryTemplate = QStringLiteral("创建摘要失败: {error}");
    s.errorArrowNotFoundTemplate = QStringLiteral("未找到箭头 ID: {id}");
    s.errorSummaryNotFoundTemplate = QStringLiteral("未找到摘要 ID: {id}");
    s.errorNodeNotFoundTemplate = QStringLiteral("未找到节点: {id}");
    return s;
}

// Must assign the same fields as the Chinese builder and keep the same placeholder names in the
// templates, since one set of filling methods serves both languages.
MindMapStrings makeEnglishMindMapStrings()
{
    MindMapStrings s;
    s.addChildNode = QStringLiteral("Add Child Node");
    s.addSiblingNode = QStringLiteral("Add Sibling Node");
    s.addParentNode = QStringLiteral("Add Parent Node");
    s.deleteNode = QStringLiteral("Delete Node");
    s.editProperties = QStringLiteral("Edit Properties");
    s.createArrow = QStringLiteral("Create Arrow");
    s.createSummary = QStringLiteral("Create Summary");
    s.focusMode = QStringLiteral("Focus Mode");
    s.insertImage = QStringLiteral("Insert Image");
    s.removeImage = QStringLiteral("Remove Image");
    s.setHyperlink = QStringLiteral("Set Hyperlink");
    s.removeHyperlink = QStringLiteral("Remove Hyperlink");
    s.addTag = QStringLiteral("Add Tag");
    s.addIcon = QStringLiteral("Add Icon");
    s.expandNode = QStringLiteral("Expand Node");
    s.collapseNode = QStringLiteral("Collapse Node");
    s.cancel = QStringLiteral("Cancel");
    s.confirm = QStringLiteral("Confirm");
    // Titles are stored apart from the similar action texts because they can differ: here the
    // title says "Set Image" where `insertImage` says "Insert Image".
    s.setImageTitle = QStringLiteral("Set Image");
    s.setHyperlinkTitle = QStringLiteral("Set Hyperlink");
    s.addTagTitle = QStringLiteral("Add Tag");
    s.addIconTitle = QStringLiteral("Add Icon");
    s.imageUrlLabel = QStringLiteral("Image URL");
    s.widthLabel = QStringLiteral("Width");
    s.heightLabel = QStringLiteral("Height");
    s.fitLabel = QStringLiteral("Fit");
    s.hyperlinkLabel = QStringLiteral("Hyperlink");
    s.tagLabel = QStringLiteral("Tag");
    s.iconLabel = QStringLiteral("Icon");
    s.focusModeLabel = QStringLiteral("Focus Mode");
    s.nodeNameFallback = QStringLiteral("Unknown Node");
    s.escToExit = QStringLiteral("ESC Exit");
    s.centralTopic = QStringLiteral("Central Topic");
    s.newNode = QStringLiteral("New Node");
    s.summary = QStringLiteral("Summary");
    s.errorCannotDeleteRoot = QStringLiteral("Cannot delete root node");
    s.errorCannotMoveIntoMovedNodes = QStringLiteral("Cannot move nodes to one of the nodes being moved");
    s.errorCannotMoveToDescendant = QStringLiteral("Cannot move node to its own descendant");
    s.errorCannotMoveRoot = QStringLiteral("Cannot move root node");
    s.errorCannotMoveToSelf = QStringLiteral("Cannot move node to itself");
    s.errorCannotInsertParentForRoot = QStringLiteral("Cannot insert parent for root node");
    s.errorNoArrowSource = QStringLiteral("No source node selected");
    s.errorNotInArrowMode = QStringLiteral("Not in arrow creation mode");
    s.errorNotInSummaryMode = QStringLiteral("Not in summary creation mode");
    s.errorNoNodesForSummary = QStringLiteral("No nodes selected for summary");
    s.errorInvalidChildRange = QStringLiteral("Invalid child range: {start} to {end}");
    s.errorClipboardEmpty = QStringLiteral("No node in clipboard");
    s.errorRepaintBoundaryKeyNotSet = QStringLiteral("RepaintBoundary key not set. Make sure the widget is initialized.");
    s.errorRenderBoundaryUnavailable = QStringLiteral("Failed to get RenderRepaintBoundary. Make sure the widget is rendered.");
    s.errorPngConversionFailed = QStringLiteral("Failed to convert image to PNG format.");
    s.errorNoNodesSelected = QStringLiteral("No nodes selected");
    s.errorCannotSelectRoot = QStringLiteral("Cannot select root node");
    // Close to `errorNodeNotFoundTemplate` but worded differently: for the id n7 this one gives
    // "Node with ID n7 not found", the other "Node not found: n7".
    s.errorInvalidNodeIdTemplate = QStringLiteral("Node with ID {id} not found");
    s.errorCannotFindParentOfNodeTemplate = QStringLiteral("Cannot find parent of node {id}");
    s.errorFailedToCreateSummaryTemplate = QStringLiteral("Failed to create summary: {error}");
    s.errorArrowNotFoundTemplate = QStringLiteral("Arrow with ID {id} not found");
    s.errorSummaryNotFoundTemplate = QStringLiteral("Summary with ID {id} not found");
    s.errorNodeNotFoundTemplate = QStringLiteral("Node not found: {id}");
    return s;
}

} // namespace

// Fills a temporary copy, because `replace` edits the string in place and the set is shared and
// constant. The inserted id is not searched again, so an id that itself contains `{id}` appears as
// it is. An empty id merely leaves a gap in the sentence.
QString MindMapStrings::errorInvalidNodeId(const QString &id) const
{
    return QString(errorInvalidNodeIdTemplate).replace(QLatin1String("{id}"), id);
}

QString MindMapStrings::errorCannotFindParentOfNode(const QString &id) const
{
    return QString(errorCannotFindParentOfNodeTemplate).replace(QLatin1String("{id}"), id);
}

// The one filler whose placeholder is `{error}` instead of `{id}`; the given text goes in
// unchanged, so it stays in whatever language the caller passes.
QString MindMapStrings::errorFailedToCreateSummary(const QString &error) const
{
    return QString(errorFailedToCreateSummaryTemplate).replace(QLatin1String("{error}"), error);
}

QString MindMapStrings::errorArrowNotFound(const QString &id) const
{
    return QString(errorArrowNotFoundTemplate).replace(QLatin1String("{id}"), id);
}

QString MindMapStrings::errorSummaryNotFound(const QString &id) const
{
    return QString(errorSummaryNotFoundTemplate).replace(QLatin1String("{id}"), id);
}

QString MindMapStrings::errorNodeNotFound(const QString &id) const
{
    return QString(errorNodeNotFoundTemplate).replace(QLatin1String("{id}"), id);
}

// Gives "Focus Mode: Budget" for the name Budget in the English set. The colon and space are the
// same in both languages. An empty name leaves the bare prefix; `nodeNameFallback` is not applied
// here, so a caller that wants it must pass it as the name.
QString MindMapStrings::focusModeTitle(const QString &name) const
{
    return focusModeLabel + QStringLiteral(": ") + name;
}

// The set is built on the first call, and the language guarantees a single initialization even
// when threads race for it. Later calls return the same object, so references may be kept for as
// long as static objects live.
const MindMapStrings &MindMapStrings::zh()
{
    static const MindMapStrings strings = makeChineseMindMapStrings();
    return strings;
}

const MindMapStrings &MindMapStrings::en()
{
    static const MindMapStrings strings = makeEnglishMindMapStrings();
    return strings;
}

// Lower-cases the code and turns underscores into hyphens before comparing, so "zh", "zh_CN" and
// "ZH-Hant" all match. The hyphen in the prefix test matters: a code such as "zhx" starts with the
// same letters but is rejected. An empty code is not Chinese.
bool MindMapStrings::isChinese(const QString &languageCode)
{
    QString code = languageCode.toLower();
    code.replace(QLatin1Char('_'), QLatin1Char('-'));
    return code == QLatin1String("zh") || code.startsWith(QLatin1String("zh-"));
}

// Looks at the language alone; script and territory play no part, so Simplified and Traditional
// Chinese locales get the same set.
bool MindMapStrings::isChinese(const QLocale &platformLocale)
{
    return platformLocale.language() == QLocale::Chinese;
}

const MindMapStrings &MindMapStrings::resolve(MindMapLocale locale, const QLocale &platformLocale)
{
    // The explicit settings return at once and ignore `platformLocale`. Only `system` leaves the
    // switch and reaches the platform test below. With no default case, compilers that check enum
    // switches can point out a locale added later without a branch.
    switch (locale) {
    case MindMapLocale::en: return en();
    case MindMapLocale::zh: return zh();
    case MindMapLocale::system: break;
    }
    // English is the fallback for every platform language other than Chinese; a French locale, for
    // example, gets `en()`.
    return isChinese(platformLocale) ? zh() : en();
}

// The base class holds narrow text, so the message is converted to UTF-8 for `what()`, while
// `m_message` keeps the original without the kind prefix. `toString` relies on this encoding when
// it decodes `what()` again. `kind` must not be null, as it is used to build a `std::string`.
MindMapException::MindMapException(const char *kind, const QString &message)
    : std::runtime_error(std::string(kind) + ": " + message.toStdString()), m_message(message)
{
}

} // namespace mind_map
