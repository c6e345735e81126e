// The chat panel's bot lines: their look, their links and the transcript's line cap, with a
// screenshot of a pane of bot lines.
#include "ChatHost.h"
#include "ControllerFixture.h"
#include "TestMain.h"

#include "components/mainChat.h"
#include "platform/ui/RichTextView.h"

#include <QApplication>
#include <QDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QVBoxLayout>

using components::mainChat;
using platform::ui::RichTextView;

namespace {

// ChatPane hands this address to the controller as its mobile login page, so a link of kind 1 is
// expected to open exactly this.
const QString loginPage = QStringLiteral("https://members.test/mobilelogin");
// Unlike the login page, no test sets this address on the controller. It must equal the
// registration address the controller holds by itself under the fixture's default settings, or the
// rows that open it fail.
const QString registrationPage = QStringLiteral("http://127.0.0.1:1/mobileregister");

// A chat screen with its transcript and its panel, as the chat screen holds them.
struct ChatPane
{
    // Declared before the screen, so it is destroyed after it: members go in reverse order, and
    // the panel and transcript, children of the screen, are gone before their controller.
    testsupport::ControllerFixture controller;
    QWidget screen;
    RichTextView *chat_txt;
    mainChat *messenger;

    // The transcript is created and named before the panel's init runs, because init can reach it
    // only through the screen it is given. The raw pointers own nothing; the screen widget deletes
    // both children. The login address is set first, so every line added later sees it.
    ChatPane()
    {
        controller.controller()->mobLoginURL = loginPage;
        screen.resize(360, 520);
        auto *layout = new QVBoxLayout(&screen);
        chat_txt = new RichTextView(&screen);
        chat_txt->setObjectName(QStringLiteral("chat_txt"));
        layout->addWidget(chat_txt);
        messenger = new mainChat(&screen);
        messenger->setObjectName(QStringLiteral("messenger"));
        messenger->init(&screen);
    }

    QList<QTextFragment> fragments(int line) const { return chattest::fragments(chat_txt, line); }

    // Clicks the middle of the first fragment of line 0 that is (or is not) a link.
    bool click(bool onLink)
    {
        // The window has to be on screen first: only then is the text laid out at its final width
        // and does cursorRect give a place that a mouse click can hit.
        screen.show();
        if (!QTest::qWaitForWindowExposed(&screen))
            return false;
        for (const QTextFragment &f : fragments(0)) {
            if (f.charFormat().isAnchor() != onLink)
                continue;
            QTextCursor cursor(chat_txt->document());
            // Half the length into the fragment keeps the click away from both edges: a fragment
            // of 10 characters starting at position 20 is hit at 25. The rectangle is in viewport
            // coordinates, so the click goes to the viewport and not to the view itself.
            cursor.setPosition(f.position() + f.length() / 2);
            const QPoint at = chat_txt->cursorRect(cursor).center();
            QTest::mouseClick(chat_txt->viewport(), Qt::LeftButton, {}, at);
            return true;
        }
        return false;
    }
};

} // namespace

// Each test builds a ChatPane of its own, so neither transcript lines nor the list of opened pages
// carry over from one test or data row to the next.
class tst_chat_botsay : public QObject
{
    Q_OBJECT
private slots:
    void lineLook_data();
    void lineLook();
    void linkOpensPageOfItsKind_data();
    void linkOpensPageOfItsKind();
    void clickOutsideLinkOpensNothing();
    void newestFirstAndCapped_data();
    void newestFirstAndCapped();
    void chatStopShowsNothing();
    void screenWithoutTranscript();
    void screenshot();
};

void tst_chat_botsay::lineLook_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("colour");
    QTest::addColumn<QString>("size");
    QTest::addColumn<QString>("linkText");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("shownColour"); // "" = no colour of its own
    QTest::addColumn<int>("shownSize");       // 0 = no size of its own
    QTest::addColumn<QString>("target");      // "" = no link

    QTest::newRow("warning") << "Connection problem" << "#e92c2c" << "22" << "" << 0 << "#e92c2c" << 22 << "";
    QTest::newRow("confirmation 21") << "Saved" << "#77dd77" << "21" << "" << 0 << "#77dd77" << 21 << "";
    QTest::newRow("login link") << "Your membership ran out" << "#e92c2c" << "22" << loginPage << 1 << "#e92c2c"
                                << 22 << "botsay:login";
    QTest::newRow("registration link, kind 0")
        << "Register to go on" << "#e92c2c" << "22" << registrationPage << 0 << "#e92c2c" << 22 << "botsay:register";
    // Text and link differ in size here: the text keeps the 21 it was given while the link is 22,
    // as lineLook checks for every link. Kind 4 also shows that a kind other than 1 leads to
    // registration.
    QTest::newRow("green text, link in green at 22")
        << "Welcome" << "#77dd77" << "21" << registrationPage << 4 << "#77dd77" << 21 << "botsay:register";
    QTest::newRow("markup in the text is plain")
        << "<b>bold</b> & <a href=\"https://x.test/\">x</a>" << "#e92c2c" << "22" << "" << 0 << "#e92c2c" << 22
        << "";
    QTest::newRow("markup in the link text is plain")
        << "Go" << "#e92c2c" << "22" << "<img src=x onerror=y> & more" << 1 << "#e92c2c" << 22 << "botsay:login";
    // A colour argument that is not a colour as a whole is dropped whole: neither the red nor the
    // 90 pixels take effect, and the size still comes from its own argument, 22.
    QTest::newRow("colour that is no colour")
        << "Odd" << "red;font-size:90px" << "22" << "" << 0 << "" << 22 << "";
    QTest::newRow("size that is no number") << "Odd" << "#e92c2c" << "big" << "" << 0 << "#e92c2c" << 0 << "";
    QTest::newRow("line break stays in one line")
        << "first\nsecond" << "#e92c2c" << "22" << "" << 0 << "#e92c2c" << 22 << "";
}

// Adds one line to a fresh pane and takes it apart by its fragments. Qt splits a paragraph where
// the character format changes, so plain text gives one fragment and a link a second one; any
// markup that took effect would change the count or the text.
void tst_chat_botsay::lineLook()
{
    QFETCH(QString, text);
    QFETCH(QString, colour);
    QFETCH(QString, size);
    QFETCH(QString, linkText);
    QFETCH(int, kind);
    QFETCH(QString, shownColour);
    QFETCH(int, shownSize);
    QFETCH(QString, target);

    ChatPane pane;
    pane.messenger->botsay(text, colour, size, linkText, kind);

    QCOMPARE(pane.chat_txt->paragraphCount(), 1);
    QString shownText = text;
    // A line break inside a paragraph is held as the Unicode line separator, while a newline would
    // mean a second paragraph. "first\nsecond" is therefore compared with the separator in place
    // of the newline, and the paragraph count stays 1.
    shownText.replace(QLatin1Char('\n'), QChar::LineSeparator);
    const QString expected = linkText.isEmpty() ? shownText : shownText + QLatin1Char(' ') + linkText;
    QCOMPARE(pane.chat_txt->paragraphText(0), expected);

    const QList<QTextFragment> parts = pane.fragments(0);
    QCOMPARE(parts.size(), linkText.isEmpty() ? 1 : 2);

    const QTextCharFormat body = parts.at(0).charFormat();
    QCOMPARE(parts.at(0).text(), shownText);
    QVERIFY(body.fontItalic());
    QCOMPARE(body.fontFamilies().toStringList(), QStringList{QStringLiteral("Times new roman")});
    QVERIFY(!body.isAnchor());
    // An absent property is not the same as a default value: without the brush property the text
    // takes the pane's own colour, so the test asks for the property and not for a colour. The
    // size is checked in the same way.
    if (shownColour.isEmpty())
        QVERIFY(!body.hasProperty(QTextFormat::ForegroundBrush));
    else
        QCOMPARE(body.foreground().color(), QColor(shownColour));
    if (shownSize)
        QCOMPARE(body.property(QTextFormat::FontPixelSize).toInt(), shownSize);
    else
        QVERIFY(!body.hasProperty(QTextFormat::FontPixelSize));

    if (linkText.isEmpty())
        return;
    const QTextCharFormat link = parts.at(1).charFormat();
    // The space between text and link belongs to the link's fragment, so the text fragment ends
    // without one.
    QCOMPARE(parts.at(1).text(), QLatin1Char(' ') + linkText);
    QVERIFY(link.isAnchor());
    QCOMPARE(link.anchorHref(), target);
    QVERIFY(!link.fontItalic());
    QVERIFY(!link.hasProperty(QTextFormat::FontFamilies));
    QCOMPARE(link.foreground().color(), QColor(shownColour));
    QCOMPARE(link.property(QTextFormat::FontPixelSize).toInt(), 22);
}

void tst_chat_botsay::linkOpensPageOfItsKind_data()
{
    QTest::addColumn<QString>("linkText");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("opened");
    QTest::newRow("1: member login") << loginPage << 1 << loginPage;
    QTest::newRow("0: registration") << registrationPage << 0 << registrationPage;
    QTest::newRow("2: registration") << registrationPage << 2 << registrationPage;
    QTest::newRow("-1: registration") << registrationPage << -1 << registrationPage;
    // The kind alone picks the page, whatever the link text says.
    QTest::newRow("1 with another address as text") << "https://elsewhere.test/" << 1 << loginPage;
    QTest::newRow("0 with the login address as text") << loginPage << 0 << registrationPage;
}

// The list of opened pages is compared as a whole. A click that opened the page twice, for example
// through a link handler connected by each of the two init calls, would leave two entries and
// fail.
void tst_chat_botsay::linkOpensPageOfItsKind()
{
    QFETCH(QString, linkText);
    QFETCH(int, kind);
    QFETCH(QString, opened);
    ChatPane pane;
    pane.messenger->init(&pane.screen); // a second init of the same screen: still one page per click
    pane.messenger->botsay(QStringLiteral("Notice"), QStringLiteral("#e92c2c"), QStringLiteral("22"), linkText, kind);
    QVERIFY(pane.click(true));
    QCOMPARE(pane.controller.opened, QList<QUrl>{QUrl(opened)});
}

// The click on the text has to come first: opened pages add up in the fixture, so after the click
// on the link the list could no longer be empty.
void tst_chat_botsay::clickOutsideLinkOpensNothing()
{
    ChatPane pane;
    pane.messenger->botsay(QStringLiteral("Notice with a link after it"), QStringLiteral("#e92c2c"),
                           QStringLiteral("22"), loginPage, 1);
    QVERIFY(pane.click(false));
    QVERIFY(pane.controller.opened.isEmpty());
    QVERIFY(pane.click(true)); // the same pane does open the page from its link
    QCOMPARE(pane.controller.opened, QList<QUrl>{QUrl(loginPage)});
}

void tst_chat_botsay::newestFirstAndCapped_data()
{
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("kept");
    QTest::newRow("34") << 34 << 34;
    QTest::newRow("35") << 35 << 35;
    QTest::newRow("36 drops the oldest") << 36 << 35;
    QTest::newRow("50") << 50 << 35;
}

void tst_chat_botsay::newestFirstAndCapped()
{
    QFETCH(int, lines);
    QFETCH(int, kept);
    ChatPane pane;
    // Every third line carries a link and still counts as one line.
    for (int i = 1; i <= lines; ++i)
        pane.messenger->botsay(QStringLiteral("line %1").arg(i), QStringLiteral("#e92c2c"), QStringLiteral("22"),
                               i % 3 ? QString() : registrationPage, 0);
    QCOMPARE(pane.chat_txt->paragraphCount(), kept);
    for (int at = 0; at < kept; ++at) {
        const int n = lines - at;
        const QString expected = QStringLiteral("line %1").arg(n) + (n % 3 ? QString() : QLatin1Char(' ') + registrationPage);
        QCOMPARE(pane.chat_txt->paragraphText(at), expected);
    }
}

// A line said while chatStop is set is lost, not kept for later: after the flag is cleared, the
// pane holds just the lines from before and after it.
void tst_chat_botsay::chatStopShowsNothing()
{
    ChatPane pane;
    pane.messenger->botsay(QStringLiteral("before"));
    pane.messenger->chatStop = true;
    pane.messenger->botsay(QStringLiteral("while stopped"), QStringLiteral("#77dd77"), QStringLiteral("21"),
                           loginPage, 1);
    QCOMPARE(pane.chat_txt->paragraphCount(), 1);
    pane.messenger->chatStop = false;
    pane.messenger->botsay(QStringLiteral("after"));
    QCOMPARE(pane.chat_txt->paragraphCount(), 2);
    QCOMPARE(pane.chat_txt->paragraphText(0), QStringLiteral("after"));
    QCOMPARE(pane.chat_txt->paragraphText(1), QStringLiteral("before"));
}

// Moves the panel to a screen that has no transcript. The panel must let go of the old pane
// completely: the text catalogue is still there, bot lines go nowhere, and a link with the panel's
// own target, put into the old pane by hand, no longer opens a page.
void tst_chat_botsay::screenWithoutTranscript()
{
    ChatPane pane;
    QWidget bare;
    pane.messenger->init(&bare);
    QVERIFY(!pane.messenger->transcript());
    QCOMPARE(pane.messenger->Texts.data(), pane.controller.controller()->Texts());
    pane.messenger->botsay(QStringLiteral("nowhere"), QStringLiteral("#e92c2c"), QStringLiteral("22"), loginPage, 1);
    QCOMPARE(pane.chat_txt->paragraphCount(), 0);
    // The old screen's transcript no longer reaches the panel's links.
    pane.chat_txt->insertParagraph(0, QStringLiteral("<a href=\"botsay:login\">old</a>"));
    QVERIFY(pane.click(true));
    QVERIFY(pane.controller.opened.isEmpty());
}

// Checks only that the picture could be saved; how the lines look in it is left to whoever opens
// the file.
void tst_chat_botsay::screenshot()
{
    ChatPane pane;
    pane.messenger->botsay(QStringLiteral("Connection problem, reconnecting..."));
    pane.messenger->botsay(QStringLiteral("Your settings were saved"), QStringLiteral("#77dd77"), QStringLiteral("21"));
    pane.messenger->botsay(QStringLiteral("Only members may write here."), QStringLiteral("#e92c2c"),
                           QStringLiteral("22"), registrationPage, 0);
    pane.messenger->botsay(QStringLiteral("Your membership has run out."), QStringLiteral("#e92c2c"),
                           QStringLiteral("22"), loginPage, 1);
    pane.messenger->botsay(QStringLiteral("<b>not bold</b> & <i>not italic</i> <a href='x'>no link</a>"));
    pane.screen.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pane.screen));
    const QString dir = testsupport::screenshotDir();
    QDir().mkpath(dir);
    QVERIFY(pane.screen.grab().save(dir + QStringLiteral("/mainChat-botlines.png")));
}

QTEST_MAIN(tst_chat_botsay)
#include "tst_chat_botsay.moc"
