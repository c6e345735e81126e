/*
 * Checks how text becomes rich text and how the view treats it. Text from users is escaped whole,
 * service markup is reduced to a small set of tags, and both results are compared as exact HTML
 * strings. Further tests put such text into a RichTextView and read back its document, formats and
 * paragraphs, or click into its viewport and watch which signals come. The tests share no state:
 * each builds its own view or document, and those that click must show the view first so that it
 * has a layout.
 */
#include "platform/ui/Markup.h"
#include "platform/ui/RichTextView.h"

#include <QAbstractTextDocumentLayout>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

using namespace platform::ui;

namespace {

// The viewport point over the first character of the given text in the view.
QPoint pointOver(RichTextView &view, const QString &text)
{
    // Finds the first occurrence only, so the text passed in must not appear earlier in the view.
    const int at = view.document()->toPlainText().indexOf(text);
    // A point outside the viewport marks text that was not found. linksAreRoutedNotOpened() checks
    // for it before clicking.
    if (at < 0)
        return {-1, -1};
    QTextCursor c(view.document());
    // One position further on, the cursor stands behind the first character, so the point lies
    // inside the word and not on its left edge, where a click could miss a link.
    c.setPosition(at + 1);
    const QRect r = view.cursorRect(c);
    // The rectangle is in viewport coordinates, so clicks have to be sent to view.viewport() and
    // not to the view.
    return r.center();
}

} // namespace

class tst_richtext : public QObject
{
    Q_OBJECT
private slots:
    void escapesOtherUsersText_data();
    void escapesOtherUsersText();
    void serviceMarkupAllowList_data();
    void serviceMarkupAllowList();
    void serviceMarkupRendersFormatted();
    void linksAreRoutedNotOpened();
    void userTextLinksAreNotLive();
    void paragraphs();
};

void tst_richtext::escapesOtherUsersText_data()
{
    QTest::addColumn<QString>("plain");
    QTest::addColumn<QString>("html");
    QTest::newRow("plain") << "hello" << "hello";
    QTest::newRow("tags") << "<b>hi</b>" << "&lt;b&gt;hi&lt;/b&gt;";
    QTest::newRow("link") << "<a href=\"http://x.test\">x</a>" << "&lt;a href=&quot;http://x.test&quot;&gt;x&lt;/a&gt;";
    // The ampersand is escaped even where it starts an entity. Otherwise a typed "&lt;" would be
    // shown as "<".
    QTest::newRow("entity stays text") << "&amp; &lt;" << "&amp;amp; &amp;lt;";
    // The pair \r\n counts as one break: four letters give three <br>.
    QTest::newRow("line breaks") << "a\nb\r\nc\rd" << "a<br>b<br>c<br>d";
    QTest::newRow("script") << "<script>alert(1)</script>" << "&lt;script&gt;alert(1)&lt;/script&gt;";
    QTest::newRow("empty") << "" << "";
}

void tst_richtext::escapesOtherUsersText()
{
    QFETCH(QString, plain);
    QFETCH(QString, html);
    QCOMPARE(escapeText(plain), html);
    // Shown, it reads exactly as typed (line breaks aside).
    QTextDocument doc;
    // The round trip through a document shows that the escaped form also displays as the original
    // characters.
    doc.setHtml(escapeText(plain));
    QString shown = doc.toPlainText();
    shown.replace(QChar::LineSeparator, QLatin1Char('\n'));
    QString expected = plain;
    // The pair has to be replaced first. Replacing a lone \r first would turn "b\r\nc" into two
    // breaks.
    expected.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QCOMPARE(shown, expected);
}

void tst_richtext::serviceMarkupAllowList_data()
{
    QTest::addColumn<QString>("markup");
    QTest::addColumn<QString>("html");
    QTest::newRow("simple tags") << "<b>a</b><i>b</i><u>c</u>" << "<b>a</b><i>b</i><u>c</u>";
    QTest::newRow("upper case") << "<B>a</B><BR>" << "<b>a</b><br>";
    QTest::newRow("br forms") << "a<br>b<br/>c<br />d" << "a<br>b<br>c<br>d";
    QTest::newRow("paragraph") << "<p>one</p><p align='center'>two</p>" << "<p>one</p><p align=\"center\">two</p>";
    // An unknown align value and the style attribute are dropped, but the paragraph itself stays.
    QTest::newRow("paragraph bad align") << "<p align=\"x\" style=\"color:red\">t</p>" << "<p>t</p>";
    // The colour comes out in lower case, and the bare number becomes a size in pixels.
    QTest::newRow("font color and size") << "<font color=\"#E92C2C\" size=\"22\">ban</font>"
                                         << "<span style=\"color:#e92c2c;font-size:22px\">ban</span>";
    QTest::newRow("font short color") << "<font color='#f00'>r</font>" << "<span style=\"color:#f00\">r</span>";
    // Copied as it is, the colour value would add a second CSS property after the semicolon.
    // "22px" is refused because only a bare number is taken. The span remains, so opening and
    // closing tags still pair up.
    QTest::newRow("font bad values") << "<font color=\"red;background:url(x)\" size=\"22px\" face=\"Arial\">t</font>"
                                     << "<span>t</span>";
    // The address is kept with its ampersand escaped, while target is dropped.
    QTest::newRow("http link") << "<a href=\"http://site.test/rules?a=1&amp;b=2\" target=\"_blank\">rules</a>"
                               << "<a href=\"http://site.test/rules?a=1&amp;b=2\">rules</a>";
    QTest::newRow("https link") << "<a href='https://site.test/'>s</a>" << "<a href=\"https://site.test/\">s</a>";
    // A refused address costs the link its tags but not its text. The rows down to "link with
    // space" behave the same way.
    QTest::newRow("javascript link") << "<a href=\"javascript:alert(1)\">x</a>" << "x";
    QTest::newRow("event link") << "<a href=\"event:reg\">x</a>" << "x";
    QTest::newRow("file link") << "<a href=\"file:///etc/passwd\">x</a>" << "x";
    QTest::newRow("link without host") << "<a href=\"http:/x\">x</a>" << "x";
    // The entity decodes to a quote, which would end the attribute early and let onclick become
    // one of its own.
    QTest::newRow("link with quote") << "<a href=\"http://a.test/&quot;onclick=&quot;x\">x</a>" << "x";
    QTest::newRow("link with space") << "<a href=\"http://a.test/a b\">x</a>" << "x";
    // Percent escapes pass through untouched. Decoding %22 would put a bare quote into the
    // attribute.
    QTest::newRow("link encoded") << "<a href=\"http://a.test/%C3%A9?q=%22\">x</a>"
                                  << "<a href=\"http://a.test/%C3%A9?q=%22\">x</a>";
    QTest::newRow("unknown tags dropped, text kept") << "<textformat leading=\"2\"><span>a</span><img src=x>b</textformat>"
                                                      << "ab";
    // For script and style the content goes too, unlike the unknown tags above, and the closing
    // tag matches in either case.
    QTest::newRow("script content dropped") << "a<script>alert(1)</script>b<STYLE>p{}</style>c" << "abc";
    // Without a closing tag, everything up to the end of the text is dropped.
    QTest::newRow("unclosed script") << "a<script>alert(1)" << "a";
    QTest::newRow("event handlers dropped") << "<b onmouseover=\"x()\">t</b>" << "<b>t</b>";
    QTest::newRow("unbalanced closed at end") << "<b><i>t" << "<b><i>t</i></b>";
    QTest::newRow("stray closing") << "t</b></font>" << "t";
    // </b> first closes the <i> opened inside it, so y falls outside both, and the later </i>
    // finds nothing open and is ignored.
    QTest::newRow("misnested") << "<b><i>x</b>y</i>" << "<b><i>x</i></b>y";
    // A new paragraph closes the bold text and the paragraph before it, since paragraphs do not
    // nest.
    QTest::newRow("paragraph closes open tags") << "<p><b>a<p>b" << "<p><b>a</b></p><p>b</p>";
    QTest::newRow("comment") << "a<!-- <b> -->b" << "ab";
    QTest::newRow("lone brackets") << "1 < 2 > 0" << "1 &lt; 2 &gt; 0";
    QTest::newRow("unterminated tag") << "a <b" << "a &lt;b";
    // The quote never closes, so the > after the address belongs to the value and no tag ends. All
    // of it is shown as text.
    QTest::newRow("unterminated attribute") << "<a href=\"http://x.test>x" << "&lt;a href=&quot;http://x.test&gt;x";
    // Complete entities pass unchanged, while "&copy" without its semicolon and the lone ampersand
    // are escaped. escapeText() differs here, as it escapes every ampersand.
    QTest::newRow("entities") << "&amp; &lt; &#65; &#x42; &copy &" << "&amp; &lt; &#65; &#x42; &amp;copy &amp;";
    QTest::newRow("line breaks") << "a\nb\r\nc\rd" << "a<br>b<br>c<br>d";
    QTest::newRow("quotes in text") << "say \"hi\"" << "say &quot;hi&quot;";
    QTest::newRow("empty") << "" << "";
}

void tst_richtext::serviceMarkupAllowList()
{
    QFETCH(QString, markup);
    QFETCH(QString, html);
    QCOMPARE(serviceMarkup(markup), html);
}

void tst_richtext::serviceMarkupRendersFormatted()
{
    RichTextView view;
    view.setServiceText(QStringLiteral("You are <b>banned</b>.<br>Read the <a href=\"https://site.test/rules\">rules</a>"));
    const QString shown = view.document()->toPlainText();
    QVERIFY2(!shown.contains(QLatin1Char('<')), qPrintable(shown));
    QVERIFY(shown.startsWith(QStringLiteral("You are banned.")));
    QVERIFY(shown.endsWith(QStringLiteral("Read the rules")));
    QTextCursor c(view.document());
    // charFormat() describes the character before the cursor, hence the step of one past the start
    // of the word.
    c.setPosition(shown.indexOf(QStringLiteral("banned")) + 1);
    QCOMPARE(c.charFormat().fontWeight(), int(QFont::Bold));
    c.setPosition(shown.indexOf(QStringLiteral("rules")) + 1);
    QVERIFY(c.charFormat().isAnchor());
    QCOMPARE(c.charFormat().anchorHref(), QStringLiteral("https://site.test/rules"));
}

void tst_richtext::linksAreRoutedNotOpened()
{
    RichTextView view;
    view.resize(400, 200);
    view.setHtml(escapeText(QStringLiteral("Guests <must> sign up: ")) + linkHtml(QStringLiteral("register here"), QStringLiteral("reg")));
    view.show();
    // The click point is computed from the layout, so the view has to be on screen before
    // pointOver() is called.
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QSignalSpy links(&view, &RichTextView::linkActivated);
    // QTextBrowser emits sourceChanged when it navigates, so a count of zero shows that the click
    // was only reported.
    QSignalSpy anchors(&view, &QTextBrowser::sourceChanged);
    const QPoint p = pointOver(view, QStringLiteral("register"));
    QVERIFY(p.x() >= 0);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, p);
    QCOMPARE(links.count(), 1);
    // The target arrives exactly as given to linkHtml(), not resolved into a full address.
    QCOMPARE(links.at(0).at(0).toString(), QStringLiteral("reg"));
    QCOMPARE(anchors.count(), 0); // the view did not follow the link
    QVERIFY(view.document()->toPlainText().startsWith(QStringLiteral("Guests <must> sign up")));

    // A click beside the link gives nothing.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, pointOver(view, QStringLiteral("Guests")));
    QCOMPARE(links.count(), 1);
}

void tst_richtext::userTextLinksAreNotLive()
{
    RichTextView view;
    view.resize(400, 200);
    // Holds both a typed tag and a bare address, so neither parsing of tags nor detection of
    // addresses may produce a link.
    const QString typed = QStringLiteral("<a href=\"http://evil.test\">click</a> http://evil.test");
    view.setUserText(typed);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QCOMPARE(view.document()->toPlainText(), typed);
    QSignalSpy links(&view, &RichTextView::linkActivated);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, pointOver(view, QStringLiteral("click")));
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, pointOver(view, QStringLiteral("http://evil")));
    QCOMPARE(links.count(), 0);
    // The clicks test two points only. This walk covers the format of every fragment in every
    // block.
    for (QTextBlock b = view.document()->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            QVERIFY(!it.fragment().charFormat().isAnchor());
}

void tst_richtext::paragraphs()
{
    RichTextView view;
    // A QTextDocument has one block even when empty, so the count has to tell an empty view from
    // one with an empty paragraph.
    QCOMPARE(view.paragraphCount(), 0);
    view.insertParagraph(0, escapeText(QStringLiteral("first")));
    view.insertParagraph(0, colouredText(QStringLiteral("newest"), QStringLiteral("#e92c2c")));
    // Index 2 equals the current count and appends. The list grows as first; newest, first;
    // newest, first, last; and the next line puts middle at index 1.
    view.insertParagraph(2, escapeText(QStringLiteral("last")));
    view.insertParagraph(1, escapeText(QStringLiteral("middle")));
    QCOMPARE(view.paragraphCount(), 4);
    const QStringList order{"newest", "middle", "first", "last"};
    for (int i = 0; i < 4; ++i)
        QCOMPARE(view.paragraphText(i), order.at(i));
    // The colour of one paragraph does not leak into its neighbours.
    QTextCursor c(view.document()->findBlockByNumber(0));
    c.setPosition(c.position() + 1);
    QCOMPARE(c.charFormat().foreground().color(), QColor(QStringLiteral("#e92c2c")));
    QTextCursor d(view.document()->findBlockByNumber(1));
    d.setPosition(d.position() + 1);
    QVERIFY(d.charFormat().foreground().color() != QColor(QStringLiteral("#e92c2c")));

    // The higher index goes first so that it still means "last". Removing index 0 then takes
    // "newest" and leaves "middle" and "first".
    view.removeParagraph(3);
    view.removeParagraph(0);
    QCOMPARE(view.paragraphCount(), 2);
    QCOMPARE(view.paragraphText(0), QStringLiteral("middle"));
    QCOMPARE(view.paragraphText(1), QStringLiteral("first"));
    view.removeParagraph(5); // out of range: nothing
    QCOMPARE(view.paragraphCount(), 2);
    view.clearParagraphs();
    QCOMPARE(view.paragraphCount(), 0);
    // An index past the end appends. In the emptied view the text becomes paragraph 0, with no
    // blank one left in front of it.
    view.insertParagraph(3, escapeText(QStringLiteral("again")));
    QCOMPARE(view.paragraphCount(), 1);
    QCOMPARE(view.paragraphText(0), QStringLiteral("again"));
}

QTEST_MAIN(tst_richtext)
#include "tst_richtext.moc"
