/*
 * Keeps a widget's role, checked and selected values as dynamic properties on the widget itself
 * and answers Qt's accessibility queries from them. The first role set installs a factory, which
 * builds a KitAccessible for a widget carrying the role property. The checked and selected setters
 * write the property, then send a change event; the interface keeps no copy and reads the
 * properties again at each query.
 */
#include "widget/accessible_info.h"

#include <QAccessibleWidget>
#include <QVariant>
#include <QWidget>

namespace {

const char *const kRole = "sorvA11yRole";
const char *const kChecked = "sorvA11yChecked";
const char *const kSelected = "sorvA11ySelected";

class KitAccessible final : public QAccessibleWidget {
public:
    explicit KitAccessible(QWidget *w) : QAccessibleWidget(w, QAccessible::Role(w->property(kRole).toInt())) {}

    QAccessible::Role role() const override { return QAccessible::Role(widget()->property(kRole).toInt()); }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        const QVariant checked = widget()->property(kChecked);
        // Validity decides, not the value: an unticked box holds false, so it is checkable but not
        // checked, while a widget without the property gets neither flag.
        if (checked.isValid()) {
            s.checkable = true;
            s.checked = checked.toBool();
        }
        const QVariant selected = widget()->property(kSelected);
        if (selected.isValid()) {
            s.selectable = true;
            s.selected = selected.toBool();
        }
        return s;
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name && !widget()->accessibleName().isEmpty()) return widget()->accessibleName();
        return QAccessibleWidget::text(t);
    }

    QStringList actionNames() const override
    {
        // AccessibleActivatable is no base of QWidget, so it takes a dynamic_cast to find it on
        // the concrete widget.
        if (!widget()->isEnabled() || !dynamic_cast<AccessibleActivatable *>(widget())) return {};
        return {QAccessibleActionInterface::pressAction()};
    }

    void doAction(const QString &name) override
    {
        if (name != QAccessibleActionInterface::pressAction() || !widget()->isEnabled()) return;
        if (auto *a = dynamic_cast<AccessibleActivatable *>(widget())) a->accessibleActivate();
    }

    // Painted controls have no accessible children of their own.
    int childCount() const override
    {
        return role() == QAccessible::Button || role() == QAccessible::CheckBox ? 0 : QAccessibleWidget::childCount();
    }
};

QAccessibleInterface *factory(const QString &, QObject *object)
{
    // Returning nullptr leaves the object to Qt's other interfaces. Qt takes ownership of the one
    // returned below.
    if (!object || !object->isWidgetType() || !object->property(kRole).isValid()) return nullptr;
    return new KitAccessible(static_cast<QWidget *>(object));
}

void ensureFactory()
{
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace

void AccessibleInfo::setRole(QWidget *w, QAccessible::Role role)
{
    ensureFactory();
    w->setProperty(kRole, int(role));
}

void AccessibleInfo::setLabel(QWidget *w, const QString &label)
{
    w->setAccessibleName(label);
}

void AccessibleInfo::setChecked(QWidget *w, bool checked)
{
    // An unset property also reads as false, so without the isValid() test a first
    // setChecked(false) would be dropped and the widget would never become checkable.
    if (w->property(kChecked).isValid() && w->property(kChecked).toBool() == checked) return;
    w->setProperty(kChecked, checked);
    QAccessible::State changed;
    // Marks which flag changed, not its new value: it is true for unticking as well. The new value
    // comes from state(), so the property is written first.
    changed.checked = true;
    QAccessibleStateChangeEvent event(w, changed);
    QAccessible::updateAccessibility(&event);
}

void AccessibleInfo::setSelected(QWidget *w, bool selected)
{
    if (w->property(kSelected).isValid() && w->property(kSelected).toBool() == selected) return;
    w->setProperty(kSelected, selected);
    QAccessible::State changed;
    changed.selected = true;
    QAccessibleStateChangeEvent event(w, changed);
    QAccessible::updateAccessibility(&event);
}

void AccessibleInfo::clearChecked(QWidget *w)
{
    if (!w->property(kChecked).isValid()) return;
    // An invalid QVariant removes a dynamic property, so state() stops reporting checkable.
    w->setProperty(kChecked, QVariant());
    QAccessible::State changed;
    changed.checkable = true;
    QAccessibleStateChangeEvent event(w, changed);
    QAccessible::updateAccessibility(&event);
}

void AccessibleInfo::clearSelected(QWidget *w)
{
    if (!w->property(kSelected).isValid()) return;
    w->setProperty(kSelected, QVariant());
    QAccessible::State changed;
    changed.selectable = true;
    QAccessibleStateChangeEvent event(w, changed);
    QAccessible::updateAccessibility(&event);
}

QAccessible::Role AccessibleInfo::role(const QWidget *w)
{
    // With no role set, toInt() gives 0, which is QAccessible::NoRole.
    return QAccessible::Role(w->property(kRole).toInt());
}

bool AccessibleInfo::isChecked(const QWidget *w)
{
    return w->property(kChecked).toBool();
}

bool AccessibleInfo::isSelected(const QWidget *w)
{
    return w->property(kSelected).toBool();
}
