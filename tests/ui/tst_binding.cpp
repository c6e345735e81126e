/*
 * Checks that a control tied to an Observable shows the field's value at once and after each
 * assignment, that such updates do not look like user input, and that either side may go first.
 * Each test puts its fields on a local owner object, binds them to controls and then assigns
 * through the field. No event loop runs between an assignment and its check, so the update has to
 * reach the control within the assignment itself.
 */
#include "platform/ui/Binding.h"

#include <QCheckBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace platform;
using namespace platform::ui;

class tst_binding : public QObject
{
    Q_OBJECT
private slots:
    void controlsFollowTheirFields();
    void bindingRaisesNoUserSignals();
    void bindingEndsWithEitherSide();
};

void tst_binding::controlsFollowTheirFields()
{
    QObject owner;
    Observable<bool> shown(&owner, "modelRateVisible", false);
    Observable<bool> usable(&owner, "usable", true);
    Observable<QString> caption(&owner, "typePassTxt", QStringLiteral("<b>first</b>"));
    QWidget window;
    auto *panel = new QWidget(&window);
    auto *label = new QLabel(&window);
    auto *button = new QPushButton(&window);
    auto *edit = new QLineEdit(&window);
    bindVisible(shown, panel);
    bindEnabled(usable, button);
    bindText(caption, label);
    bindText(caption, button);
    bindText(caption, edit);
    // isVisible() is true only when the ancestors are shown too, so the panel check after the
    // change needs the window shown.
    window.show();

    // At once, from the current values.
    QVERIFY(panel->isHidden());
    QVERIFY(button->isEnabled());
    QCOMPARE(label->text(), QStringLiteral("<b>first</b>"));
    // A QLabel detects rich text by default and would render the tags, so the binding has to have
    // set plain text.
    QCOMPARE(label->textFormat(), Qt::PlainText);
    QCOMPARE(button->text(), QStringLiteral("<b>first</b>"));
    QCOMPARE(edit->text(), QStringLiteral("<b>first</b>"));

    shown = true;
    usable = false;
    caption = QStringLiteral("second");
    QVERIFY(panel->isVisible());
    QVERIFY(!button->isEnabled());
    QCOMPARE(label->text(), QStringLiteral("second"));
    QCOMPARE(button->text(), QStringLiteral("second"));
    QCOMPARE(edit->text(), QStringLiteral("second"));
}

void tst_binding::bindingRaisesNoUserSignals()
{
    QObject owner;
    Observable<QString> value(&owner, "value");
    Observable<bool> on(&owner, "on");
    QLineEdit edit;
    QCheckBox box;
    bindText(value, &edit);
    bind(on, &box, [&box](bool v) { box.setChecked(v); });
    // textEdited and clicked come from user input only; setText() and setChecked() do not emit
    // them.
    QSignalSpy edited(&edit, &QLineEdit::textEdited);
    QSignalSpy clicked(&box, &QCheckBox::clicked);
    edit.setCursorPosition(0);
    value = QStringLiteral("from code");
    on = true;
    QCOMPARE(edit.text(), QStringLiteral("from code"));
    QVERIFY(box.isChecked());
    QCOMPARE(edited.count(), 0);
    QCOMPARE(clicked.count(), 0);

    // The user's own edit is a user signal, and an equal value written back changes nothing.
    edit.setFocus();
    // End puts the cursor behind the text, so the typed "!" gives "from code!".
    QTest::keyClick(&edit, Qt::Key_End);
    QTest::keyClicks(&edit, QStringLiteral("!"));
    QCOMPARE(edited.count(), 1);
    value = edit.text();
    QCOMPARE(edit.text(), QStringLiteral("from code!"));
}

void tst_binding::bindingEndsWithEitherSide()
{
    auto owner = std::make_unique<QObject>();
    Observable<QString> caption(owner.get(), "caption", QStringLiteral("a"));
    auto *label = new QLabel;
    bindText(caption, label);
    delete label;
    caption = QStringLiteral("b"); // the control is gone: nothing happens

    auto other = std::make_unique<QLabel>();
    {
        // The field and its owner go at the closing brace while the label lives on, the reverse of
        // the case above.
        QObject scope;
        Observable<QString> shortLived(&scope, "shortLived", QStringLiteral("x"));
        bindText(shortLived, other.get());
        QCOMPARE(other->text(), QStringLiteral("x"));
    }
    other->setText(QStringLiteral("kept"));
    QCOMPARE(other->text(), QStringLiteral("kept"));
}

QTEST_MAIN(tst_binding)
#include "tst_binding.moc"
