// The two button looks: what each state changes in the layer stack, how a real button's
// state drives them, the corner radius style, the tint and the half-opacity disabled face.
#include "skins/ButtonSkin.h"

#include <QApplication>
#include <QEnterEvent>
#include <QPainter>
#include <QPushButton>
#include <QTest>

using namespace skins;

// Checks two button looks by applying them to real QPushButton objects and inspecting the
// resulting skin. The table-driven tests pass a state straight to the skin and compare the layers
// it returns with written-out lists, so they need no rendering. The other tests change the button
// through events or properties, then read the skin's state or radii and sample pixels of a
// rendered image. Each test function builds its own button, so no test depends on another having
// run. The state enum is declared as a metatype here because it is a column type in the test
// tables.
Q_DECLARE_METATYPE(skins::ButtonState)

namespace {

// Joins the gradient stops in list order, so a swapped or missing stop changes the string. The
// colour name leaves out the colour's own alpha, and the opacity shown is the entry's separate
// value: opaque white gives "#ffffff@1".
QString describe(const QList<GradientEntry> &entries)
{
    QStringList out;
    for (const GradientEntry &e : entries)
        out << QStringLiteral("%1@%2").arg(e.color.name()).arg(e.alpha);
    return out.join(QLatin1Char(' '));
}

// The result points into the caller's list, so that list must outlive it. The first layer of that
// name wins, and an unknown name gives null, which has to be checked before use.
const Layer *layerOf(const QList<Layer> &layers, const QString &name)
{
    for (const Layer &l : layers)
        if (l.name == name)
            return &l;
    return nullptr;
}

QStringList names(const QList<Layer> &layers)
{
    QStringList out;
    for (const Layer &l : layers)
        out << l.name;
    return out;
}

// Any name other than "mob_button" selects the opener look, so a misspelt look in a data row would
// test the wrong skin instead of failing.
ButtonSkin *skinned(QPushButton *button, const QString &look)
{
    if (look == QLatin1String("mob_button"))
        return mob_button::apply(button);
    return DropDownListButton::apply(button);
}

// Takes its size from the widget, so the button must have been resized first; image pixels then
// match widget coordinates. The white fill also serves as the known backdrop that a translucent
// face blends with.
QImage render(QWidget *w)
{
    QImage image(w->size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    w->render(&image, QPoint(), QRegion(), QWidget::DrawChildren); // over white, not the window colour
    return image;
}

// Near: the lowlight layer darkens the face a little towards the bottom.
bool near(const QColor &a, const QColor &b, int tolerance = 6)
{
    // Each channel is compared on its own and the limit is inclusive: with tolerance 6, a red of
    // 85 matches 91 but not 92.
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance
        && qAbs(a.blue() - b.blue()) <= tolerance;
}

// Delivers the event directly and synchronously, so the skin's new state can be read on return and
// the real mouse pointer plays no part.
void enter(QWidget *w)
{
    QEnterEvent e(QPointF(5, 5), QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(w, &e);
}

void leave(QWidget *w)
{
    QEvent e(QEvent::Leave);
    QApplication::sendEvent(w, &e);
}

} // namespace

// Qt Test runs each private slot as a test. A slot ending in _data is not a test itself but
// supplies the rows for the slot of the same name, so the two must be renamed together.
class tst_skins : public QObject
{
    Q_OBJECT
private slots:
    void stateChangesTheLayers_data();
    void stateChangesTheLayers();
    void layerOrderAndStrokesByState_data();
    void layerOrderAndStrokesByState();
    void followsTheButtonsState();
    void disabledPlainButtonIsHalfOpaque();
    void cornerRadiusStyle_data();
    void cornerRadiusStyle();
    void tintSparesTheArrow();
};

void tst_skins::stateChangesTheLayers_data()
{
    // Values must follow the column order and match the column types exactly. The opacity is
    // therefore written 1.0, since an integer 1 would be rejected when the row is built.
    QTest::addColumn<QString>("look");
    QTest::addColumn<ButtonState>("state");
    QTest::addColumn<QString>("layer");
    QTest::addColumn<QString>("entries"); // colour@opacity, top to bottom
    QTest::addColumn<qreal>("opacity");   // of the whole look
    QTest::addColumn<bool>("centred");    // the label

    const QString mob = QStringLiteral("mob_button"), drop = QStringLiteral("DropDownListButton");
    using S = ButtonState;
    QTest::newRow("plain idle fill") << mob << S::Idle << "fill" << "#ffffff@1 #d8d8d8@1" << 1.0 << true;
    QTest::newRow("plain hovered fill") << mob << S::Hovered << "fill" << "#5571b0@1 #5571b0@1" << 1.0 << true;
    QTest::newRow("plain hovered keeps highlight") << mob << S::Hovered << "highlight" << "#ffffff@0.33 #ffffff@0"
                                                   << 1.0 << true;
    QTest::newRow("plain pressed fill") << mob << S::Pressed << "fill" << "#5571b0@1 #5571b0@1" << 1.0 << true;
    QTest::newRow("plain pressed highlight") << mob << S::Pressed << "highlight" << "#ffffff@0.1 #ffffff@0.1" << 1.0
                                             << true;
    QTest::newRow("plain pressed border") << mob << S::Pressed << "border" << "#000000@0.4375 #000000@0.45" << 1.0
                                          << true;
    // Disabling is expected to fade the whole look to 0.5 while the fill keeps its idle stops at
    // alpha 1; the fade is not part of the layer's entries.
    QTest::newRow("plain disabled keeps the idle face") << mob << S::Disabled << "fill" << "#ffffff@1 #d8d8d8@1" << 0.5
                                                        << true;

    QTest::newRow("opener idle fill") << drop << S::Idle << "fill" << "#ffffff@1 #d8d8d8@1" << 1.0 << true;
    QTest::newRow("opener hovered fill") << drop << S::Hovered << "fill" << "#bbbdbd@1 #9fa0a1@1" << 1.0 << false;
    QTest::newRow("opener hovered highlight") << drop << S::Hovered << "highlight"
                                              << "#ffffff@0.22 #ffffff@0.22 #ffffff@0" << 1.0 << false;
    QTest::newRow("opener hovered highlight stroke") << drop << S::Hovered << "highlightStroke"
                                                     << "#ffffff@0.22 #ffffff@0.22" << 1.0 << false;
    QTest::newRow("opener pressed shadow") << drop << S::Pressed << "shadow" << "#ffffff@0 #ffffff@0.5" << 1.0 << false;
    QTest::newRow("opener pressed fill") << drop << S::Pressed << "fill" << "#aaaaaa@1 #929496@1" << 1.0 << false;
    QTest::newRow("opener pressed highlight") << drop << S::Pressed << "highlight" << "#ffffff@0.12 #ffffff@0.12 #ffffff@0"
                                              << 1.0 << false;
    QTest::newRow("opener pressed border") << drop << S::Pressed << "border" << "#000000@0.6375 #000000@0.85" << 1.0
                                           << false;
    QTest::newRow("opener pressed rectangle") << drop << S::Pressed << "rect" << "#000000@0.6375 #000000@0.85" << 1.0
                                              << false;
    // Disabled is not simply Idle for this look: the colours are the same, but the label is
    // expected off centre, as in the hovered and pressed rows.
    QTest::newRow("opener disabled looks idle") << drop << S::Disabled << "fill" << "#ffffff@1 #d8d8d8@1" << 1.0
                                                << false;
    QTest::newRow("opener disabled highlight stroke") << drop << S::Disabled << "highlightStroke"
                                                      << "#ffffff@0.8 #ffffff@0.2" << 1.0 << false;
}

void tst_skins::stateChangesTheLayers()
{
    QFETCH(QString, look);
    QFETCH(ButtonState, state);
    QFETCH(QString, layer);
    QFETCH(QString, entries);
    QFETCH(qreal, opacity);
    QFETCH(bool, centred);

    QPushButton button(QStringLiteral("Go"));
    ButtonSkin *skin = skinned(&button, look);
    // Kept in a local because the layer pointer found next refers into it.
    const QList<Layer> layers = skin->stack(state);
    const Layer *l = layerOf(layers, layer);
    // Ends the test with the layer's name when it is absent, before the pointer is dereferenced
    // below.
    QVERIFY2(l, qPrintable(layer));
    QCOMPARE(describe(l->entries), entries);
    QCOMPARE(skin->opacity(state), opacity);
    QCOMPARE(bool(skin->labelAlignment(state) & Qt::AlignHCenter), centred);
}

void tst_skins::layerOrderAndStrokesByState_data()
{
    QTest::addColumn<QString>("look");
    QTest::addColumn<ButtonState>("state");
    QTest::addColumn<QStringList>("layers");

    const QStringList plain{"fill", "lowlight", "highlight", "border", "label"};
    const QStringList idle{"shadow", "fill", "lowlight", "highlight", "highlightStroke", "border", "rect", "arrow", "label"};
    // Pressing swaps the single highlightStroke for two pressed strokes in the same position, so
    // the list grows from nine names to ten.
    const QStringList pressed{"shadow", "fill", "lowlight", "highlight", "pressedStroke1", "pressedStroke2",
                              "border", "rect", "arrow", "label"};
    for (ButtonState s : {ButtonState::Idle, ButtonState::Hovered, ButtonState::Pressed, ButtonState::Disabled})
        QTest::addRow("plain %d", int(s)) << "mob_button" << s << plain;
    QTest::newRow("opener idle") << "DropDownListButton" << ButtonState::Idle << idle;
    QTest::newRow("opener hovered") << "DropDownListButton" << ButtonState::Hovered << idle;
    QTest::newRow("opener disabled") << "DropDownListButton" << ButtonState::Disabled << idle;
    QTest::newRow("opener pressed") << "DropDownListButton" << ButtonState::Pressed << pressed;
}

void tst_skins::layerOrderAndStrokesByState()
{
    QFETCH(QString, look);
    QFETCH(ButtonState, state);
    QFETCH(QStringList, layers);
    QPushButton button(QStringLiteral("Go"));
    // Comparing complete lists catches a layer that is extra, missing or out of order, which the
    // lookup by name in the other table test cannot.
    QCOMPARE(names(skinned(&button, look)->stack(state)), layers);
    // A new button has a minimum size of 0, so this holds only if applying the look raises it.
    QVERIFY(button.minimumWidth() >= 21 && button.minimumHeight() >= 21);
}

void tst_skins::followsTheButtonsState()
{
    QWidget window;
    auto *button = new QPushButton(QString(), &window);
    button->setGeometry(10, 10, 120, 40);
    window.resize(200, 80);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    ButtonSkin *skin = mob_button::apply(button);
    const QPoint face(8, 20); // inside the fill, away from the label

    QCOMPARE(skin->state(), ButtonState::Idle);
    const QColor idle = render(button).pixelColor(face);
    // The idle gradient runs from #ffffff to #d8d8d8, leaving room for some darkening above 0xC0.
    // The hovered fill #5571b0 is below that limit in both red and blue, so the two faces cannot
    // be confused.
    QVERIFY2(idle.blue() > 0xC0 && idle.red() > 0xC0, qPrintable(idle.name()));

    enter(button);
    QCOMPARE(skin->state(), ButtonState::Hovered);
    QVERIFY(near(render(button).pixelColor(face), mob_button::activeFace));

    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(60, 20));
    QCOMPARE(skin->state(), ButtonState::Pressed);
    QVERIFY(near(render(button).pixelColor(face), mob_button::activeFace));
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(60, 20));
    // No leave event has arrived, so the release must fall back to Hovered and not to Idle.
    QCOMPARE(skin->state(), ButtonState::Hovered);

    leave(button);
    QCOMPARE(skin->state(), ButtonState::Idle);
    // Exact equality, unlike the tolerant check for the active face: the same idle face must come
    // back with no trace of the hover.
    QCOMPARE(render(button).pixelColor(face), idle);

    // A pressed button that the pointer leaves returns to its idle colours after the release.
    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(60, 20));
    leave(button);
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(60, 20));
    // The skin must have noted the leave while the button was held down; otherwise the release
    // would bring back Hovered.
    QCOMPARE(skin->state(), ButtonState::Idle);
    QCOMPARE(render(button).pixelColor(face), idle);

    button->setEnabled(false);
    QCOMPARE(skin->state(), ButtonState::Disabled);
}

void tst_skins::disabledPlainButtonIsHalfOpaque()
{
    QPushButton button;
    button.resize(120, 40);
    const QColor face(QRgb(0x2F6FDE));
    // Equal top and bottom colours remove the fill's own gradient.
    mob_button::apply(&button, {.fillTop = face, .fillBottom = face, .label = Qt::white});
    const QPoint inside(8, 20);
    // The enabled pixel is measured rather than assumed, because other layers may alter the fill.
    // If its red reads 47, the disabled red must lie within 2 of (47 + 255) / 2 = 151.
    const QColor enabled = render(&button).pixelColor(inside);
    button.setEnabled(false);
    const QColor disabled = render(&button).pixelColor(inside);
    // Half of the face over the white under it.
    for (auto channel : {&QColor::red, &QColor::green, &QColor::blue})
        QVERIFY2(qAbs((disabled.*channel)() - ((enabled.*channel)() + 255) / 2) <= 2,
                 qPrintable(enabled.name() + QLatin1Char(' ') + disabled.name()));
}

void tst_skins::cornerRadiusStyle_data()
{
    QTest::addColumn<QString>("look");
    QTest::addColumn<int>("initial");
    // Layers left out of this list, such as the label or the opener's rect and arrow, must keep
    // their original radius whatever the style.
    QTest::addColumn<QStringList>("rounded"); // the layers that take the style
    QTest::newRow("plain") << "mob_button" << 3 << QStringList{"fill", "lowlight", "highlight", "border"};
    QTest::newRow("opener") << "DropDownListButton" << 2
                            << QStringList{"shadow", "fill", "lowlight", "highlight", "highlightStroke", "border"};
}

void tst_skins::cornerRadiusStyle()
{
    QFETCH(QString, look);
    QFETCH(int, initial);
    QFETCH(QStringList, rounded);

    QPushButton button(QStringLiteral("Go"));
    button.resize(100, 30);
    ButtonSkin *skin = skinned(&button, look);
    QCOMPARE(skin->rememberedRadius(), initial);
    // Taken before the property is first set, as the baseline for every later radius check.
    const QList<Layer> layout = skin->layers();

    // A style equal to the remembered radius keeps the layout's radii.
    button.setProperty("cornerRadius", initial);
    render(&button);
    for (int i = 0; i < layout.size(); ++i)
        QCOMPARE(skin->layers().at(i).radius, layout.at(i).radius);

    // 0 squares every layer on the next layout pass, and a later change takes effect likewise.
    for (int style : {0, 9}) {
        // Both values differ from the radius remembered just before, 3 or 2 and then 0, so each
        // pass tests a real change.
        button.setProperty("cornerRadius", style);
        render(&button);
        QCOMPARE(skin->rememberedRadius(), style);
        for (const Layer &l : skin->layers())
            QCOMPARE(l.radius, rounded.contains(l.name) ? qreal(style) : layout.at(names(layout).indexOf(l.name)).radius);
    }
    // The pressed strokes take it too while they exist.
    if (look == QLatin1String("DropDownListButton")) {
        // The pressed strokes are in the stack only while the button is down. They are expected to
        // have 9, the style left by the last pass of the loop, without another render.
        button.setDown(true);
        for (const QString &name : {QStringLiteral("pressedStroke1"), QStringLiteral("pressedStroke2")})
            QCOMPARE(layerOf(skin->layers(), name)->radius, 9.0);
    }
}

void tst_skins::tintSparesTheArrow()
{
    QPushButton button;
    button.resize(120, 40);
    DropDownListButton::apply(&button);
    const QColor symbol(0x10, 0xA0, 0x30);
    // Set before the first render so that both images share the arrow colour and differ only by
    // the tint.
    button.setProperty("symbolColor", symbol);
    const QImage plain = render(&button);
    button.setProperty("chromeColor", QColor(0xFF, 0x80, 0x80));
    const QImage tinted = render(&button);

    // The arrow's centre, in the column at the right.
    const QPoint arrow(120 - 12, 18);
    // Compared exactly, so the sampled point must lie wholly inside the arrow; moving or resizing
    // the arrow means adjusting the point.
    QCOMPARE(plain.pixelColor(arrow), symbol);
    QCOMPARE(tinted.pixelColor(arrow), symbol);
    // The face takes the tint.
    const QColor face = plain.pixelColor(8, 20), faceTinted = tinted.pixelColor(8, 20);
    // The tint has full red and about half green, so red may drop by at most 2 while green must
    // fall by more than 40: from 236, for example, to below 196.
    QVERIFY2(faceTinted.red() >= face.red() - 2 && faceTinted.green() < face.green() - 40,
             qPrintable(face.name() + QLatin1Char(' ') + faceTinted.name()));
}

// Supplies the main function and the QApplication that widgets require before they are created.
QTEST_MAIN(tst_skins)
#include "tst_skins.moc"
