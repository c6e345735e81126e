// The controller's shared rules: one instance, configuration, observable fields, member-level
// texts, links, the debug log, random numbers and list positions.
#include "ControllerFixture.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QTextEdit>
#include <QSignalSpy>
#include <QTest>

using platform::Value;
using namespace components;

// Qt Test runs each private slot as a test, and a slot named with _data supplies the rows for its
// namesake. Tests that touch the controller build their own ControllerFixture as a local, so no
// test relies on fields another one has set.
class tst_controller_core : public QObject
{
    Q_OBJECT
private slots:
    void oneInstance();
    void derivedAddresses_data();
    void derivedAddresses();
    void defaultLanguages();
    void memberLevelText_data();
    void memberLevelText();
    void memberLevelFollowsLoadedWording();
    void openLinkKinds_data();
    void openLinkKinds();
    void observableNotifiesOnlyOnChange();
    void debugLogNewestFirst_data();
    void debugLogNewestFirst();
    void randomRangeBounds();
    void picturesAreThere();
    void elementPositionLoose_data();
    void elementPositionLoose();
};

void tst_controller_core::oneInstance()
{
    testsupport::ControllerFixture f;
    mClass *a = mClass::getInstance();
    QCOMPARE(mClass::getInstance(), a);
    QVERIFY(a->Texts() != nullptr);
    // The texts are a QObject child of the controller, so they are deleted together with it and
    // must not be deleted separately.
    QCOMPARE(a->Texts()->parent(), a);
}

void tst_controller_core::derivedAddresses_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("gateway");
    QTest::addColumn<QString>("registration");
    QTest::newRow("base ending with /") << "http://host.test/" << "http://host.test/amfphp/gateway.php"
                                       << "http://host.test/mobileregister";
    QTest::newRow("base without /") << "http://host.test" << "http://host.test/amfphp/gateway.php"
                                    << "http://host.test/mobileregister";
    // The port and the path survive, and both trailing slashes collapse into the single one before
    // the appended part.
    QTest::newRow("base with path and //") << "http://host.test:8080/site//" << "http://host.test:8080/site/amfphp/gateway.php"
                                           << "http://host.test:8080/site/mobileregister";
}

void tst_controller_core::derivedAddresses()
{
    QFETCH(QString, base);
    QFETCH(QString, gateway);
    QFETCH(QString, registration);
    testsupport::ControllerFixture f(base);
    mClass *c = f.controller();
    // The base is stored exactly as given, trailing slashes included. Only the joined addresses
    // are normalised.
    QCOMPARE(c->siteURL, base);
    QCOMPARE(c->conn_url, gateway);
    QCOMPARE(c->regURL(), registration);
    // The expected value comes from joinUrl() itself, so this line proves only that resURL is
    // built by the same rule. The next check looks at the slash on its own terms.
    QCOMPARE(c->resURL, mClass::joinUrl(base, QStringLiteral("/res/pellaro.php")));
    QVERIFY(!c->resURL.contains(QStringLiteral("//res")));
    // The derived addresses do not follow a later change of the base.
    c->siteURL = QStringLiteral("http://other.test/");
    QCOMPARE(c->conn_url, gateway);
}

void tst_controller_core::defaultLanguages()
{
    testsupport::ControllerFixture f;
    const QList<listOption> langs = f.controller()->LanguagesList();
    // The count includes the dashes entry at position 0, which stands for no choice. Real
    // languages therefore start at position 1.
    QCOMPARE(langs.size(), 58);
    QCOMPARE(langs.first().label, QStringLiteral("---------"));
    QCOMPARE(langs.first().data, QStringLiteral("--"));
    QCOMPARE(langs.at(15).label, QStringLiteral("English"));
    QCOMPARE(langs.at(15).data, QStringLiteral("en"));
    QCOMPARE(langs.at(10).data, QStringLiteral("zh-CN"));
    QCOMPARE(langs.last().data, QStringLiteral("yi"));
    QCOMPARE(f.controller()->myLanguage, QStringLiteral("en"));
    QCOMPARE(f.controller()->myLangStr(), QStringLiteral("English"));
    // This id is a separate number from the list position: English sits at position 15 while the
    // default id is 38.
    QCOMPARE(f.controller()->myLanguageId(), 38);
}

void tst_controller_core::memberLevelText_data()
{
    QTest::addColumn<QString>("vipchat");
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("flag");
    QTest::addColumn<QString>("text");
    // For a guest the level alone gives no title. The next row shows that flag 1 lifts this and
    // level 3 is named as it is for a member.
    QTest::newRow("guest, level 3") << "0" << 3 << 0 << "Undefined";
    QTest::newRow("guest, level 3, flag 1") << "0" << 3 << 1 << "Silver VIP";
    QTest::newRow("member, level 0") << "101" << 0 << 0 << "Undefined";
    QTest::newRow("member, level 1") << "101" << 1 << 0 << "Admin";
    QTest::newRow("member, level 2") << "101" << 2 << 0 << "Nudist";
    QTest::newRow("member, level 3") << "101" << 3 << 0 << "Silver VIP";
    QTest::newRow("member, level 4") << "101" << 4 << 0 << "Gold VIP";
    QTest::newRow("member, level 5") << "101" << 5 << 0 << "Platinum VIP";
    // A level outside 0 to 5 gives an empty text, not "Undefined", and flag 1 does not change
    // that.
    QTest::newRow("level 6, flag 1") << "101" << 6 << 1 << "";
    QTest::newRow("level -1") << "101" << -1 << 0 << "";
}

void tst_controller_core::memberLevelText()
{
    QFETCH(QString, vipchat);
    QFETCH(int, level);
    QFETCH(int, flag);
    QFETCH(QString, text);
    testsupport::ControllerFixture f;
    f.controller()->vipchat = vipchat;
    QCOMPARE(f.controller()->set_my_member_level_txt(level, flag), text);
}

void tst_controller_core::memberLevelFollowsLoadedWording()
{
    testsupport::ControllerFixture f;
    mClass *c = f.controller();
    c->vipchat = QStringLiteral("101");
    // Level 4 takes its wording from admin_status_5, one number higher than the level. The text is
    // read when the method is called, so wording loaded later replaces the built-in "Gold VIP".
    c->Texts()->set_admin_status_5(QStringLiteral("Gold"));
    QCOMPARE(c->set_my_member_level_txt(4), QStringLiteral("Gold"));
}

void tst_controller_core::openLinkKinds_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("opened");
    QTest::newRow("0: update page") << 0 << "" << "https://update.test/get";
    // Kind 1 ignores the address argument and opens regURL(), here derived from the fixture's
    // default base.
    QTest::newRow("1: registration") << 1 << "" << "http://127.0.0.1:1/mobileregister";
    QTest::newRow("2: given address") << 2 << "https://pay.test/offer" << "https://pay.test/offer";
    QTest::newRow("2: empty address") << 2 << "" << "";
    // Kind 2 passes on an address from outside, so a scheme other than http or https must open
    // nothing.
    QTest::newRow("2: not http") << 2 << "javascript:alert(1)" << "";
    QTest::newRow("3: member login") << 3 << "" << "https://members.test/mobilelogin";
    QTest::newRow("4: nothing") << 4 << "https://x.test/" << "";
    QTest::newRow("-1: nothing") << -1 << "https://x.test/" << "";
}

void tst_controller_core::openLinkKinds()
{
    QFETCH(int, kind);
    QFETCH(QString, address);
    QFETCH(QString, opened);
    testsupport::ControllerFixture f;
    mClass *c = f.controller();
    // Kinds 0 and 3 read these two fields instead of the argument, so both are filled before the
    // call whatever the row's kind is.
    c->HtmlLink = QStringLiteral("https://update.test/get");
    c->mobLoginURL = QStringLiteral("https://members.test/mobilelogin");
    c->openLink(kind, address);
    // The fixture records the addresses asked for. Comparing with a list of one also catches an
    // address that is opened twice.
    if (opened.isEmpty())
        QVERIFY(f.opened.isEmpty());
    else
        QCOMPARE(f.opened, QList<QUrl>{QUrl(opened)});
}

void tst_controller_core::observableNotifiesOnlyOnChange()
{
    testsupport::ControllerFixture f;
    mClass *c = f.controller();
    // A change is announced twice: by the controller with the field's name, old value and new
    // value, and by the field itself through changed().
    QSignalSpy all(c, &mClass::propertyChange);
    QSignalSpy one(&c->streamToPlay, &platform::ObservableBase::changed);
    // Both fields already hold these values in a fresh controller, so assigning them must stay
    // silent.
    c->streamToPlay = QString();
    c->usersOnlineNow = 0u;
    QCOMPARE(all.count(), 0);
    // The same address is assigned twice and only the first assignment differs from the stored
    // value, hence a count of one on both spies.
    c->streamToPlay = QStringLiteral("rtmp://media.test/live/abc");
    c->streamToPlay = QStringLiteral("rtmp://media.test/live/abc");
    QCOMPARE(one.count(), 1);
    QCOMPARE(all.count(), 1);
    QCOMPARE(all.at(0).at(0).toString(), QStringLiteral("streamToPlay"));
    QCOMPARE(all.at(0).at(1).toString(), QString());
    QCOMPARE(all.at(0).at(2).toString(), QStringLiteral("rtmp://media.test/live/abc"));
    c->photoWarningShow = true;
    QCOMPARE(all.count(), 2);
    QCOMPARE(all.at(1).at(0).toString(), QStringLiteral("photoWarningShow"));
}

void tst_controller_core::debugLogNewestFirst_data()
{
    QTest::addColumn<QString>("pane"); // the kind of control the chat screen's debugArea is
    QTest::newRow("plain text edit") << "QPlainTextEdit";
    QTest::newRow("text edit") << "QTextEdit";
    QTest::newRow("label") << "QLabel";
}

void tst_controller_core::debugLogNewestFirst()
{
    QFETCH(QString, pane);
    testsupport::ControllerFixture f;
    mClass *c = f.controller();
    QWidget screen;
    // The casts give the branches of the conditional one common type. QLabel and QTextEdit
    // pointers do not convert to each other, so it would not compile without them.
    QWidget *area = pane == QLatin1String("QLabel") ? static_cast<QWidget *>(new QLabel(&screen))
        : pane == QLatin1String("QTextEdit")        ? static_cast<QWidget *>(new QTextEdit(&screen))
                                                    : new QPlainTextEdit(&screen);
    // The controller is handed just the screen, so the pane has to carry this object name to be
    // found.
    area->setObjectName(QStringLiteral("debugArea"));
    // It starts hidden so the test can tell whether log() reveals it. The checks use isHidden()
    // because isVisible() would stay false while the parent screen is never shown.
    area->hide();
    // What the pane shows, as the user reads it.
    const auto shown = [&] {
        if (auto *label = qobject_cast<QLabel *>(area)) {
            if (label->textFormat() == Qt::PlainText)
                return label->text();
            // text() of a rich label returns its markup, so a document renders it to the
            // characters a reader would see.
            QTextDocument doc;
            doc.setHtml(label->text());
            return doc.toPlainText();
        }
        if (auto *rich = qobject_cast<QTextEdit *>(area))
            return rich->toPlainText();
        return static_cast<QPlainTextEdit *>(area)->toPlainText();
    };
    c->app = &screen;
    // With Debug off the line is dropped, not queued: "silent" is missing from the final text as
    // well.
    c->log(QStringLiteral("silent"));
    QVERIFY(area->isHidden());
    QVERIFY(shown().isEmpty());
    c->Debug = true;
    // Each line goes on top with its own line break, so "three" ends up first and "one" last.
    c->log(QStringLiteral("one"));
    c->log(QStringLiteral("<b>two</b> & <img src=\"x\">"), QStringLiteral("#ff0000"));
    c->log(QStringLiteral("three"));
    QVERIFY(!area->isHidden());
    // Markup in a line is shown as it came.
    QCOMPARE(shown(), QStringLiteral("three\n<b>two</b> & <img src=\"x\">\none\n"));
}

void tst_controller_core::randomRangeBounds()
{
    testsupport::ControllerFixture f;
    QMap<int, int> seen;
    for (int i = 0; i < 20000; ++i) {
        // The larger bound is passed first, and the results must still be whole numbers from 1 to
        // 6.
        const double v = f.controller()->randomRange(6, 1);
        QCOMPARE(v, std::floor(v));
        QVERIFY(v >= 1 && v <= 6);
        ++seen[int(v)];
    }
    QCOMPARE(seen.size(), 6);
    // The bounds come half as often as the values between them (1/10 against 2/10).
    QVERIFY(seen[1] > 1500 && seen[1] < 2500);
    // Of 20000 draws a bound is expected about 2000 times and an inner value about 4000 times. The
    // windows are many standard deviations wide, so chance alone practically never fails the test.
    QVERIFY(seen[6] > 1500 && seen[6] < 2500);
    QVERIFY(seen[3] > 3400 && seen[3] < 4600);
}

void tst_controller_core::picturesAreThere()
{
    testsupport::ControllerFixture f;
    mClass *c = f.controller();
    for (const platform::Observable<QString> *picture :
         {&c->noPhoto_male, &c->noPhoto_female, &c->info_icon, &c->mic1, &c->mic2, &c->minus_icon, &c->camera_icon,
          &c->setting_icon, &c->im_icon, &c->search_small}) {
        // QImage is null when the file cannot be found or its format cannot be read, so this
        // checks both the path and the image data.
        const QImage image(picture->get());
        QVERIFY2(!image.isNull(), qPrintable(picture->get()));
        QVERIFY(image.width() >= 64);
    }
}

void tst_controller_core::elementPositionLoose_data()
{
    QTest::addColumn<QList<Value>>("list");
    QTest::addColumn<Value>("value");
    QTest::addColumn<int>("position");
    QTest::newRow("number 17 in a list holding \"17\"") << QList<Value>{Value("5"), Value("17")} << Value(17) << 1;
    QTest::newRow("text in numbers") << QList<Value>{Value(3), Value(17)} << Value("17") << 1;
    // The text and the number both match, and the first position wins.
    QTest::newRow("first of two") << QList<Value>{Value(17), Value("17")} << Value(17) << 0;
    QTest::newRow("absent") << QList<Value>{Value(3)} << Value(4) << -1;
    QTest::newRow("empty list") << QList<Value>{} << Value(4) << -1;
    // Text equals a number only when the whole text is that number, so trailing characters spoil
    // the match. A miss gives -1, as does an empty list.
    QTest::newRow("\"17x\" is not 17") << QList<Value>{Value("17x")} << Value(17) << -1;
}

void tst_controller_core::elementPositionLoose()
{
    QFETCH(QList<Value>, list);
    QFETCH(Value, value);
    QFETCH(int, position);
    QCOMPARE(mClass::elementPosition(list, value), position);
}

int main(int argc, char **argv)
{
    // QApplication, not QCoreApplication, because the log test creates widgets.
    QApplication app(argc, argv);
    tst_controller_core t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_controller_core.moc"
