/*
 * Lets callers read and change the controls of a screen by object name, without knowing their
 * widget classes. find() looks the widget up, and where classes differ qobject_cast picks the
 * fitting call. A missing screen, a missing control or an unfit type is answered with false, an
 * empty text or -1, so callers need no null checks of their own. Radio groups are looked up by
 * their own type instead, and invoke() and setProperty() act on the screen object itself.
 */
#include "components/controls.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QEvent>
#include <QIcon>
#include <QMouseEvent>
#include <QPixmap>
#include <QLabel>
#include <QLineEdit>
#include <QMetaMethod>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QPointer>
#include <QWidget>

#include "platform/ui/Density.h"
#include "platform/ui/RadioGroup.h"
#include "platform/ui/RowList.h"

namespace components::controls {

QWidget *find(QObject *screen, const QString &id)
{
    if (!screen)
        return nullptr;
    // findChild() searches descendants and leaves out the object itself, so the screen is tested
    // first. Names should be unique below a screen: with several equally close matches Qt does not
    // define which one is returned.
    if (auto *w = qobject_cast<QWidget *>(screen); w && w->objectName() == id)
        return w;
    return screen->findChild<QWidget *>(id);
}

// The two multi-line editors get the text as plain text, so markup in it shows literally, whereas
// a label may render it.
bool setText(QObject *screen, const QString &id, const QString &text)
{
    QWidget *w = find(screen, id);
    if (auto *l = qobject_cast<QLabel *>(w))
        l->setText(text);
    else if (auto *b = qobject_cast<QAbstractButton *>(w))
        b->setText(text);
    else if (auto *e = qobject_cast<QLineEdit *>(w))
        e->setText(text);
    else if (auto *p = qobject_cast<QPlainTextEdit *>(w))
        p->setPlainText(text);
    else if (auto *t = qobject_cast<QTextEdit *>(w))
        t->setPlainText(text);
    else
        return false;
    return true;
}

// An empty result can mean an empty control as well as a missing one.
QString text(QObject *screen, const QString &id)
{
    QWidget *w = find(screen, id);
    if (auto *l = qobject_cast<QLabel *>(w))
        return l->text();
    if (auto *b = qobject_cast<QAbstractButton *>(w))
        return b->text();
    if (auto *e = qobject_cast<QLineEdit *>(w))
        return e->text();
    if (auto *p = qobject_cast<QPlainTextEdit *>(w))
        return p->toPlainText();
    if (auto *t = qobject_cast<QTextEdit *>(w))
        return t->toPlainText();
    return QString();
}

bool setVisible(QObject *screen, const QString &id, bool visible)
{
    QWidget *w = find(screen, id);
    if (!w)
        return false;
    w->setVisible(visible);
    return true;
}

bool setEnabled(QObject *screen, const QString &id, bool enabled)
{
    QWidget *w = find(screen, id);
    if (!w)
        return false;
    w->setEnabled(enabled);
    return true;
}

bool setColor(QObject *screen, const QString &id, const QString &color)
{
    QWidget *w = find(screen, id);
    if (!w)
        return false;
    // Labels draw with WindowText, buttons with ButtonText and editors with Text, so setting all
    // three covers these kinds without a type test.
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, QColor(color));
    p.setColor(QPalette::ButtonText, QColor(color));
    p.setColor(QPalette::Text, QColor(color));
    w->setPalette(p);
    return true;
}

bool setFocus(QObject *screen, const QString &id)
{
    QWidget *w = find(screen, id);
    if (!w)
        return false;
    w->setFocus(Qt::OtherFocusReason);
    return true;
}

bool setTop(QObject *screen, const QString &id, const QString &top)
{
    QWidget *w = find(screen, id);
    bool ok = false;
    // Read as a number of layout units: "40" or " 40 " moves the widget to px(40), while "40px" is
    // refused before anything changes.
    const double y = top.trimmed().toDouble(&ok);
    if (!w || !ok)
        return false;
    w->setProperty("top", top);
    // The horizontal place is kept. A widget managed by a layout is moved back when that layout
    // next runs.
    w->move(w->x(), platform::ui::px(y));
    return true;
}

bool setRows(QObject *screen, const QString &id, QAbstractItemModel *rows)
{
    QWidget *w = find(screen, id);
    // RowList is tried first so that its own setModel() is the one called.
    if (auto *list = qobject_cast<platform::ui::RowList *>(w)) {
        list->setModel(rows);
        return true;
    }
    if (auto *v = qobject_cast<QAbstractItemView *>(w)) {
        v->setModel(rows);
        return true;
    }
    return false;
}

bool setSelectedIndex(QObject *screen, const QString &id, int index)
{
    QWidget *w = find(screen, id);
    if (auto *c = qobject_cast<QComboBox *>(w)) {
        c->setCurrentIndex(index);
        return true;
    }
    if (auto *v = qobject_cast<QAbstractItemView *>(w)) {
        if (!v->model())
            return false;
        if (index < 0) {
            // A view keeps selection and current item apart, so both are cleared.
            v->clearSelection();
            v->setCurrentIndex(QModelIndex());
        } else {
            // A list model gives an invalid index for a row past its end. The result is true even
            // then, as it tells that the control was found, not that the row exists.
            v->setCurrentIndex(v->model()->index(index, 0));
        }
        return true;
    }
    return false;
}

int selectedIndex(QObject *screen, const QString &id)
{
    QWidget *w = find(screen, id);
    if (auto *c = qobject_cast<QComboBox *>(w))
        return c->currentIndex();
    if (auto *v = qobject_cast<QAbstractItemView *>(w))
        return v->currentIndex().isValid() ? v->currentIndex().row() : -1;
    return -1;
}

QString selectedValue(QObject *screen, const QString &id)
{
    const auto *g = screen ? screen->findChild<platform::ui::RadioGroup *>(id) : nullptr;
    return g ? g->selectedValue() : QString();
}

bool setSelectedValue(QObject *screen, const QString &id, const QString &value)
{
    auto *g = screen ? screen->findChild<platform::ui::RadioGroup *>(id) : nullptr;
    if (!g)
        return false;
    g->setSelectedValue(value);
    return true;
}

bool invoke(QObject *screen, const char *operation)
{
    // A direct call, so the operation has finished on return. It must be a slot, a signal or a
    // Q_INVOKABLE method, else the result is false.
    return screen && QMetaObject::invokeMethod(screen, operation, Qt::DirectConnection);
}

bool invoke(QObject *screen, const char *operation, const QVariant &argument)
{
    // Qt matches the signature, so the operation has to take one QVariant, not the type held
    // inside it.
    return screen && QMetaObject::invokeMethod(screen, operation, Qt::DirectConnection, Q_ARG(QVariant, argument));
}

bool setPicture(QObject *screen, const QString &id, const QString &path)
{
    QWidget *w = find(screen, id);
    if (auto *l = qobject_cast<QLabel *>(w))
        l->setPixmap(QPixmap(path));
    else if (auto *b = qobject_cast<QAbstractButton *>(w))
        b->setIcon(QIcon(path));
    else
        return false;
    // Remembers the path, which a pixmap or an icon cannot give back.
    w->setProperty("picture", path);
    return true;
}

bool setChecked(QObject *screen, const QString &id, bool checked)
{
    auto *b = qobject_cast<QAbstractButton *>(find(screen, id));
    if (!b)
        return false;
    // Handlers listen to clicks, so a value set here runs none of them.
    b->setChecked(checked);
    return true;
}

bool isChecked(QObject *screen, const QString &id)
{
    auto *b = qobject_cast<QAbstractButton *>(find(screen, id));
    return b && b->isChecked();
}

namespace {
// Gives widgets without a clicked signal, such as labels, a click of their own. The filter is a
// child of its target and dies with it, and the QPointer stops the calls once the context is gone.
class ClickFilter : public QObject
{
public:
    ClickFilter(QWidget *target, QObject *context, std::function<void()> fn)
        : QObject(target), m_context(context), m_fn(std::move(fn))
    {
        target->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonRelease && m_context) {
            auto *w = static_cast<QWidget *>(watched);
            const auto *m = static_cast<QMouseEvent *>(event);
            // A release after dragging off the widget does not count as a click.
            if (m->button() == Qt::LeftButton && w->rect().contains(m->position().toPoint()))
                m_fn();
        }
        return false;
    }

private:
    QPointer<QObject> m_context;
    std::function<void()> m_fn;
};
} // namespace

bool onClick(QObject *screen, const QString &id, const char *key, QObject *context, std::function<void()> fn)
{
    QWidget *w = find(screen, id);
    if (!w)
        return false;
    // One mark per key: a second call with the same key returns true and drops its fn, so setting
    // up a screen again does not run a handler twice per click. Another key adds a further handler
    // to the same control.
    const QByteArray mark = QByteArray("onClick:") + key;
    if (w->property(mark.constData()).toBool())
        return true;
    w->setProperty(mark.constData(), true);
    if (auto *b = qobject_cast<QAbstractButton *>(w))
        QObject::connect(b, &QAbstractButton::clicked, context, [fn = std::move(fn)] { fn(); });
    else
        new ClickFilter(w, context, std::move(fn));
    return true;
}

bool setProperty(QObject *screen, const char *name, const QVariant &value)
{
    // True just for a property declared with Q_PROPERTY. For other names Qt stores the value as a
    // dynamic property and returns false, so the value is kept although the result is false.
    return screen && screen->setProperty(name, value) && screen->metaObject()->indexOfProperty(name) >= 0;
}

} // namespace components::controls
