/*
 * Fills a text browser with escaped or filtered HTML and treats the document's text blocks as
 * numbered paragraphs that can be inserted, removed and read. Link clicks leave as a signal with
 * the encoded address.
 */
#include "platform/ui/RichTextView.h"

#include "platform/ui/Markup.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace platform::ui {

RichTextView::RichTextView(QWidget *parent) : QTextBrowser(parent)
{
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setReadOnly(true);
    setUndoRedoEnabled(false);
    // The address goes out fully encoded, so a space in a target arrives as %20.
    connect(this, &QTextBrowser::anchorClicked, this,
            [this](const QUrl &url) { emit linkActivated(url.toString(QUrl::FullyEncoded)); });
}

void RichTextView::setUserText(const QString &plain)
{
    setHtml(escapeText(plain));
}

void RichTextView::setServiceText(const QString &markup)
{
    setHtml(serviceMarkup(markup));
}

int RichTextView::paragraphCount() const
{
    // An empty document still holds one block, which must not count as a paragraph.
    return document()->isEmpty() ? 0 : document()->blockCount();
}

void RichTextView::insertParagraph(int index, const QString &html)
{
    const int count = paragraphCount();
    // An index beyond either end is moved to that end, so a large one appends.
    index = qBound(0, index, count);
    QTextCursor cursor(document());
    cursor.beginEditBlock();
    if (count == 0) {
        document()->clear();
        cursor = QTextCursor(document());
    } else if (index < count) {
        cursor.setPosition(document()->findBlockByNumber(index).position());
        // Splitting at the start of a block leaves an empty block in front of it. Inserting at 1
        // into a, b gives a, empty, b, and the cursor steps back into the empty one.
        cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
        cursor.movePosition(QTextCursor::PreviousBlock);
    } else {
        cursor.movePosition(QTextCursor::End);
        cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
    }
    cursor.setCharFormat(QTextCharFormat());
    cursor.insertHtml(html);
    cursor.endEditBlock();
}

void RichTextView::removeParagraph(int index)
{
    const int count = paragraphCount();
    if (index < 0 || index >= count)
        return;
    if (count == 1) {
        clearParagraphs();
        return;
    }
    const QTextBlock block = document()->findBlockByNumber(index);
    QTextCursor cursor(document());
    // A paragraph goes together with one separator, or an empty block would remain: the one after
    // it, or for the last paragraph the one before. With "ab" and "cd", removing index 1 selects
    // positions 2 to 5, from the end of "ab" to the end of "cd".
    if (index < count - 1) {
        cursor.setPosition(block.position());
        cursor.setPosition(block.next().position(), QTextCursor::KeepAnchor);
    } else {
        cursor.setPosition(block.previous().position() + block.previous().length() - 1);
        cursor.setPosition(block.position() + block.length() - 1, QTextCursor::KeepAnchor);
    }
    cursor.removeSelectedText();
}

void RichTextView::clearParagraphs()
{
    document()->clear();
}

QString RichTextView::paragraphText(int index) const
{
    if (index < 0 || index >= paragraphCount())
        return {};
    return document()->findBlockByNumber(index).text();
}

} // namespace platform::ui
