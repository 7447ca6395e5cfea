// The rich-text editor, viewer and toolbar rendered in both appearances into
// SORV_SHOTS_DIR/richtext_*.png for a person to look at: every format, nested lists,
// images, a placeholder, the viewer, toolbar states and the find box.

#include "richtext_test_support.h"

#include "richtext/rich_text_toolbar.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

using richtexttest::RichTextFixture;

namespace {

// Pictures at their stored size (memo images know theirs before they load).
class ShotImageBuilder final : public RichTextEmbedBuilder {
public:
    QString key() const override { return QStringLiteral("image"); }
    QSizeF size(const RichTextEmbedContext &context, double lineWidth) const override
    {
        const QSizeF stored = context.embed.valueText().contains(u"wide") ? QSizeF(1600, 400) : QSizeF(320, 180);
        const double scale = std::min(1.0, lineWidth / stored.width());
        return stored * scale + QSizeF(0, 16);
    }
    // Draws a rounded gradient box with the embed's own value written in it, so pictures can be
    // told apart without loading one. The gradient runs between the corners of the box and so
    // spans it at any scale.
    void paint(QPainter &p, const QRectF &rect, const RichTextEmbedContext &context) const override
    {
        const QRectF r = rect.adjusted(0, 8, 0, -8);
        QLinearGradient g(r.topLeft(), r.bottomRight());
        g.setColorAt(0, QColor(0xFF7FB3D5));
        g.setColorAt(1, QColor(0xFFF7DC6F));
        QPainterPath path;
        path.addRoundedRect(r, 8, 8);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(path, g);
        p.setPen(Qt::white);
        p.setFont(ThemeUtil::uiFont(14, QFont::Medium));
        p.drawText(r, Qt::AlignCenter, QStringLiteral("图片 %1").arg(context.embed.valueText()));
    }
};

// Block formats sit on the newline that ends their line, character formats on the text itself. The
// raw string needs its json delimiter: the code sample ends in a parenthesis followed by a quote,
// which would close a plain raw string there. Each \n stays a backslash and an n until the JSON is
// parsed.
const char *const kEveryFormat = R"json([
{"insert":"备忘录标题"},{"insert":"\n","attributes":{"header":1}},
{"insert":"二级标题"},{"insert":"\n","attributes":{"header":2}},
{"insert":"三级标题"},{"insert":"\n","attributes":{"header":3}},
{"insert":"正文有"},{"insert":"加粗","attributes":{"bold":true}},{"insert":"、"},{"insert":"斜体","attributes":{"italic":true}},
{"insert":"、"},{"insert":"下划线","attributes":{"underline":true}},{"insert":"、"},{"insert":"删除线","attributes":{"strike":true}},
{"insert":"、H"},{"insert":"2","attributes":{"script":"sub"}},{"insert":"O 与 x"},{"insert":"2","attributes":{"script":"super"}},
{"insert":"、"},{"insert":"红字","attributes":{"color":"#e53935"}},{"insert":"、"},{"insert":"黄底","attributes":{"background":"#ffe082"}},
{"insert":"、"},{"insert":"行内代码","attributes":{"code":true}},{"insert":"、"},{"insert":"链接","attributes":{"link":"https://example.com"}},
{"insert":"、"},{"insert":"小字","attributes":{"small":true}},{"insert":"、"},{"insert":"大字","attributes":{"size":"large"}},
{"insert":"、"},{"insert":"24号","attributes":{"size":24}},{"insert":"、"},{"insert":"等宽","attributes":{"font":"monospace"}},
{"insert":"、"},{"insert":"未知属性","attributes":{"mystery":true}},{"insert":"。\n第一项"},
{"insert":"\n","attributes":{"list":"ordered"}},{"insert":"子项甲"},{"insert":"\n","attributes":{"list":"ordered","indent":1}},
{"insert":"子项乙"},{"insert":"\n","attributes":{"list":"ordered","indent":1}},{"insert":"更深一层"},
{"insert":"\n","attributes":{"list":"ordered","indent":2}},{"insert":"第二项"},{"insert":"\n","attributes":{"list":"ordered"}},
{"insert":"要点"},{"insert":"\n","attributes":{"list":"bullet"}},{"insert":"嵌套要点"},{"insert":"\n","attributes":{"list":"bullet","indent":1}},
{"insert":"已完成的待办"},{"insert":"\n","attributes":{"list":"checked"}},{"insert":"未完成的待办"},{"insert":"\n","attributes":{"list":"unchecked"}},
{"insert":"引用的一段话，说明灵感的来处。"},{"insert":"\n","attributes":{"blockquote":true}},
{"insert":"for (int i = 0; i < 3; ++i)"},{"insert":"\n","attributes":{"code-block":true}},{"insert":"    write(i);"},{"insert":"\n","attributes":{"code-block":true}},
{"insert":"居中的一行"},{"insert":"\n","attributes":{"align":"center"}},{"insert":"右对齐"},{"insert":"\n","attributes":{"align":"right"}},
{"insert":"缩进两级的段落"},{"insert":"\n","attributes":{"indent":2}},
{"insert":{"image":"memo-image://a"}},{"insert":"\n"},{"insert":"行内"},{"insert":{"video":"v"}},{"insert":"嵌入与未知类型\n"}
])json";

} // namespace

// Takes each scene through the same steps: useTheme picks the appearance, prepare sets up a view
// for it and shoot saves the picture. The order matters, as prepare reads the theme's colour once
// and shoot names the file after the theme in force. The pictures are not compared with anything;
// the test checks that they are saved and what the find box reports.
class RichTextScreens : public RichTextFixture {
protected:
    // useTheme installs its store through a static call, so it could outlast the test; clearing it
    // keeps the fixed appearance away from later ones. The base teardown still runs with the store
    // in place.
    void TearDown() override
    {
        RichTextFixture::TearDown();
        ThemeUtil::setAppearanceStore(nullptr, nullptr);
    }
    void useTheme(bool dark)
    {
        // The first function answers with a fixed appearance and the second ignores a change, so
        // the shots neither depend on a saved setting nor alter one. dark is captured by value
        // because the store is used after this call returns. It has to be in place before
        // applyTheme.
        ThemeUtil::setAppearanceStore([dark] { return dark; }, [](bool) -> QCoro::Task<> { co_return; });
        ThemeUtil::applyTheme();
        advance(0);
    }
    void shoot(QWidget *w, const QString &name)
    {
        const QString dir = QStringLiteral(SORV_SHOTS_DIR);
        ASSERT_TRUE(QDir().mkpath(dir));
        // Lets pending layout and resize events run before the grab; without this a view just made
        // or resized could be caught in its old geometry.
        QCoreApplication::processEvents();
        advance(50);
        const QString suffix = ThemeUtil::isDarkMode() ? QStringLiteral("dark") : QStringLiteral("light");
        // The name viewer in the dark theme goes to richtext_viewer_dark.png, so names have to be
        // unique within one theme. A failed save is recorded, but the remaining shots are still
        // taken.
        EXPECT_TRUE(w->grab().save(dir + QStringLiteral("/richtext_%1_%2.png").arg(name, suffix)));
    }
    void prepare(RichTextView *view)
    {
        auto *c = view->controller();
        c->setPadding(QMarginsF(28, 20, 28, 28));
        c->setEmbedBuilders({std::make_shared<ShotImageBuilder>()});
        c->restyle(RichTextStyleSet::defaults());
        // The colour goes into the style sheet as text and does not follow a later theme change,
        // so prepare has to run after useTheme.
        view->setStyleSheet(QStringLiteral("QTextEdit { background: %1; }").arg(ThemeUtil::containerColor().name()));
    }
};

TEST_F(RichTextScreens, All)
{
    // Each pass takes six shots, twelve in all, with widgets built after useTheme and deleted at
    // the end of their block.
    for (bool dark : {false, true}) {
        useTheme(dark);
        {
            auto *editor = makeEditor(QString::fromUtf8(kEveryFormat), QSize(900, 1240));
            prepare(editor);
            shoot(editor, QStringLiteral("formats"));
            // The same at a narrow width: the image shrinks to the line, lists keep their markers.
            editor->setFixedSize(420, 1240);
            shoot(editor, QStringLiteral("formats_narrow"));
            // The controller goes first because it is reached through the editor, whose pointer
            // can no longer be used once it is deleted.
            delete editor->controller();
            delete editor;
        }
        {
            auto *editor = makeEditor(QString(), QSize(600, 200));
            prepare(editor);
            editor->setPlaceholder(QStringLiteral("写点什么……"));
            shoot(editor, QStringLiteral("placeholder"));
            delete editor->controller();
            delete editor;
        }
        {
            auto *viewer = makeViewer(kEveryFormat, QSize(700, 600));
            prepare(viewer);
            viewer->controller()->setSelection(40, 60);
            shoot(viewer, QStringLiteral("viewer"));
            delete viewer->controller();
            delete viewer;
        }
        {
            auto *panel = new QWidget(page);
            panel->setFixedSize(900, 420);
            layout->addWidget(panel);
            auto *column = new QVBoxLayout(panel);
            column->setContentsMargins(0, 0, 0, 0);
            // The editor and the toolbar buttons share this one controller, which is how an edit
            // or a selection reaches both. Everything here sits under panel, so the single delete
            // at the end of the block frees it all.
            auto *controller = new RichTextController(panel);
            controller->load(QStringLiteral(R"([{"insert":"查找的关键词在这里，关键词又出现，"},{"insert":"加粗斜体","attributes":{"bold":true,"italic":true,"color":"#e53935"}},{"insert":"\n待办事项"},{"insert":"\n","attributes":{"list":"unchecked"}}])"));
            auto *editor = new RichTextEditor(controller, panel);
            prepare(editor);
            auto *bar = new QWidget(panel);
            bar->setFixedHeight(52);
            bar->setAutoFillBackground(true);
            auto *row = new QHBoxLayout(bar);
            row->setContentsMargins(8, 10, 8, 10);
            row->setSpacing(2);
            using B = RichTextToolbarButtons;
            using G = RichTextToolbarButton::Glyph;
            row->addWidget(B::undo(controller));
            row->addWidget(B::redo(controller));
            row->addWidget(B::fontFamily(controller));
            row->addWidget(B::fontSize(controller));
            row->addWidget(B::toggle(controller, QStringLiteral("bold"), true, G::bold, QStringLiteral("加粗")));
            row->addWidget(B::toggle(controller, QStringLiteral("italic"), true, G::italic, QStringLiteral("斜体")));
            row->addWidget(B::toggle(controller, QStringLiteral("underline"), true, G::underline, QStringLiteral("下划线")));
            row->addWidget(B::toggle(controller, QStringLiteral("strike"), true, G::strike, QStringLiteral("删除线")));
            // Two toggles can share a key and differ only in value, here sub and super of script;
            // the list and align buttons follow the same pattern.
            row->addWidget(B::toggle(controller, QStringLiteral("script"), "sub", G::subscript, QStringLiteral("下标")));
            row->addWidget(B::toggle(controller, QStringLiteral("script"), "super", G::superscript, QStringLiteral("上标")));
            row->addWidget(B::color(controller));
            row->addWidget(B::backgroundColor(controller));
            row->addWidget(B::clearFormat(controller));
            row->addWidget(B::header(controller));
            row->addWidget(B::toggle(controller, QStringLiteral("list"), "ordered", G::listNumbers, QStringLiteral("有序列表")));
            row->addWidget(B::toggle(controller, QStringLiteral("list"), "bullet", G::listBullets, QStringLiteral("无序列表")));
            row->addWidget(B::checkList(controller));
            row->addWidget(B::toggle(controller, QStringLiteral("blockquote"), true, G::quote, QStringLiteral("引用")));
            row->addWidget(B::indent(controller, true));
            row->addWidget(B::indent(controller, false));
            // The labels come out of the tuples as char pointers and are converted at run time,
            // since QStringLiteral takes only a literal.
            for (auto [value, glyph, label] : {std::tuple{"left", G::alignLeft, "左对齐"}, std::tuple{"center", G::alignCenter, "居中"},
                                              std::tuple{"right", G::alignRight, "右对齐"}, std::tuple{"justify", G::alignJustify, "两端对齐"}})
                row->addWidget(B::toggle(controller, QStringLiteral("align"), value, glyph, QString::fromUtf8(label)));
            auto *search = B::search(controller);
            row->addWidget(search);
            row->addWidget(B::custom(QStringLiteral(":/assets/svgs/image.svg"), QStringLiteral("插入图片"), [] {}));
            row->addStretch();
            column->addWidget(editor);
            column->addWidget(bar);
            panel->show();
            QCoreApplication::processEvents();
            // The bold, italic red run selected: its toggles and colour show; undo is off.
            controller->setSelection(18, 20);
            shoot(panel, QStringLiteral("toolbar"));
            // After an edit undo comes on; the check list line has the caret.
            controller->format(0, 2, QStringLiteral("underline"), true);
            // The first line's newline is at 21 and the next line's text begins at 22, so 23 falls
            // inside the check list line. Equal ends give a caret with nothing selected.
            controller->setSelection(23, 23);
            // The find box over the editor, the second of two matches current.
            search->click();
            ASSERT_NE(RichTextToolbarButtons::findBoxOf(controller), nullptr);
            RichTextToolbarButtons::findBoxOf(controller)->setKeyword(QStringLiteral("关键词"));
            RichTextToolbarButtons::findBoxOf(controller)->next();
            // The keyword stands at positions 3 and 10. current counts from 0, so 1 is the second
            // match, reached with one call of next.
            EXPECT_EQ(RichTextToolbarButtons::findBoxOf(controller)->matches().size(), 2);
            EXPECT_EQ(RichTextToolbarButtons::findBoxOf(controller)->current(), 1);
            shoot(panel, QStringLiteral("toolbar_find"));
            delete panel;
        }
    }
}
