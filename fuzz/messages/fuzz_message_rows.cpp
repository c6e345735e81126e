// Any bytes as an AMF3 reply, read as the inbox, the thread and a comment list read theirs.
// The inbox and the thread always end with at least one row (the placeholder when nothing in
// the reply is a message); unread rows stand before read ones; a preview is at most 60 units
// and "...", holds no line break and ends no surrogate pair halfway; a date is empty or of its
// form; a comment list has one item per row of the reply, the last one first.
#include "FuzzChecks.h"
#include "comments/commentItem.h"
#include "components/messageItem.h"
#include "platform/amf/Amf3.h"

#include <QRegularExpression>

using platform::Value;
namespace messages = components::messages;

namespace {

const QRegularExpression messageDate(QStringLiteral("^-?\\d+-\\d{1,2}-\\d{1,2} \\d\\d:\\d\\d:\\d\\d$"));
const QRegularExpression commentDate(QStringLiteral("^\\(\\d{1,2}\\.\\d{1,2}\\.-?\\d+ \\d\\d:\\d\\d\\)$"));

void checkDate(const QString &date, const QRegularExpression &form)
{
    fuzzcheck::require(date.isEmpty() || form.match(date).hasMatch(), "a date out of its form", date);
}

void checkInbox(const Value &rows)
{
    const QList<components::messageItem> items = messages::inboxItems(rows, {QStringLiteral("m"), QStringLiteral("f")},
                                                                       QTimeZone::utc());
    fuzzcheck::require(!items.isEmpty(), "an inbox without rows");
    bool readSeen = false;
    for (const components::messageItem &m : items) {
        if (m.user_id.isEmpty() && m.label.isEmpty() && m.comment == messages::noMessages)
            continue;
        fuzzcheck::require(!(readSeen && m.unread()), "an unread row below a read one");
        readSeen = readSeen || !m.unread();
        const QString &p = m.comment;
        fuzzcheck::require(p.endsWith(QStringLiteral("...")) && p.size() <= 63, "a preview out of its form", p);
        fuzzcheck::require(!p.contains(QLatin1Char('\r')) && !p.contains(QLatin1Char('\n')), "a line break in a preview", p);
        const QString cut = p.chopped(3);
        fuzzcheck::require(cut.isEmpty() || !cut.back().isHighSurrogate(), "a preview splits a surrogate pair", p);
        checkDate(m.creation_date, messageDate);
    }
}

void checkThread(const Value &rows)
{
    const QList<components::messageItem> items =
        messages::threadItems(rows, QStringLiteral("101"), QStringLiteral("You"), QStringLiteral("Bert"), QTimeZone::utc());
    fuzzcheck::require(!items.isEmpty(), "a thread without rows");
    for (const components::messageItem &m : items) {
        fuzzcheck::require(!m.comment.contains(QLatin1Char('\r')) && !m.comment.contains(QLatin1Char('\n')),
                           "a line break in a thread row", m.comment);
        checkDate(m.creation_date, messageDate);
    }
}

void checkComments(const Value &rows)
{
    const QList<comments::commentItem> items = comments::onCommentsResult(rows, QTimeZone::utc());
    const qsizetype expected = rows.isStructured() ? rows.dense().size() + rows.fields().size() : 0;
    fuzzcheck::require(items.size() == expected, "not one comment item per row");
    if (!items.isEmpty() && !rows.dense().isEmpty() && rows.fields().isEmpty())
        fuzzcheck::require(items.front().count == QString::number(rows.dense().size() - 1), "the last row not first");
    for (const comments::commentItem &c : items)
        checkDate(c.date, commentDate);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Value reply;
    if (!platform::amf::decodeAmf3(fuzzcheck::view(data, size), reply, nullptr, platform::amf::kRemotingLimits))
        return 0;
    checkInbox(reply.at(0));
    checkThread(reply.at(1));
    checkComments(reply);
    // A text alone goes to the preview as a body.
    if (reply.isText()) {
        const QString p = messages::preview(reply.textValue());
        fuzzcheck::require(p.size() <= 63 && p.endsWith(QStringLiteral("...")), "a preview out of its form", p);
    }
    return 0;
}
