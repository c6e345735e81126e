/*
 * Builds and reads group specs: "G:" followed by the lowercase hex of tagged, length-prefixed
 * entries. A spec carries options, a name and a digest for each password that is set; the
 * passwords themselves are added only for the form with authorizations. GroupSpecifier writes
 * specs, and GroupSpec::parse() reads them back and checks any included password against its
 * digest. Both sides rely on the same clipping and digest functions, so a change to either breaks
 * the match with specs already handed out. The group id, and from it the topic, depends on name
 * and options alone.
 */
#include "platform/group/GroupSpecifier.h"

#include <QCryptographicHash>

namespace platform::group {

namespace {

// These values are part of the spec format, and the two digest tags are also hashed into the
// digests, so renumbering them invalidates existing specs.
enum Tag : quint8 {
    TagOptions = 0x01,
    TagName = 0x02,
    TagPostingDigest = 0x03,
    TagPublishDigest = 0x04,
    TagPostingPassword = 0x11,
    TagPublishPassword = 0x12,
};

// The low five bits; parse() refuses a spec with any higher one, such as 0x20.
constexpr quint8 kKnownOptions = 0x1f;
constexpr int kMaxEntry = 4096;          // bytes of one name or password
// Two characters for "G:", then two hex digits per byte for six entries, each with a 3-byte
// header: 2 + 12 * 4099 = 49190. Another tag means raising the 6.
constexpr int kMaxSpecChars = 2 + 2 * 6 * (3 + kMaxEntry);

// The length is two bytes, high byte first: a 32-byte posting digest starts with 03 00 20. Values
// must stay below 65536 bytes, which clipping ensures for names and passwords.
void appendEntry(QByteArray &out, quint8 tag, const QByteArray &value)
{
    out.append(char(tag));
    out.append(char((value.size() >> 8) & 0xff));
    out.append(char(value.size() & 0xff));
    out.append(value);
}

// The leading tag makes posting and publish digests differ even for the same password. The zero
// byte marks where the name ends, so name "ab" with password "c" does not hash like "a" with "bc".
QByteArray digest(quint8 tag, const QString &name, const QString &password)
{
    QCryptographicHash h(QCryptographicHash::Sha256);
    const char t = char(tag);
    h.addData(QByteArrayView(&t, 1));
    h.addData(name.toUtf8());
    h.addData(QByteArrayView("\0", 1));
    h.addData(password.toUtf8());
    return h.result();
}

// At most kMaxEntry bytes, cut before a character that would not fit whole, so that the
// clipped text reads back as the same text.
QByteArray clipped(const QString &s)
{
    QByteArray b = s.toUtf8();
    if (b.size() > kMaxEntry) {
        qsizetype start = kMaxEntry;
        // Bytes of the form 10xxxxxx continue a UTF-8 character. If a 3-byte character starts at
        // 4095, index 4096 is such a byte, the loop steps back to 4095, and the whole character is
        // cut.
        while (start > 0 && (quint8(b[start]) & 0xc0) == 0x80)
            --start;
        b.truncate(start);
    }
    return b;
}

QString encode(const QString &name, quint8 options, const QByteArray &postingDigest,
               const QByteArray &publishDigest, const QString *postingPassword,
               const QString *publishPassword)
{
    QByteArray out;
    appendEntry(out, TagOptions, QByteArray(1, char(options)));
    appendEntry(out, TagName, clipped(name));
    if (!postingDigest.isEmpty())
        appendEntry(out, TagPostingDigest, postingDigest);
    if (!publishDigest.isEmpty())
        appendEntry(out, TagPublishDigest, publishDigest);
    if (postingPassword)
        appendEntry(out, TagPostingPassword, clipped(*postingPassword));
    if (publishPassword)
        appendEntry(out, TagPublishPassword, clipped(*publishPassword));
    return QStringLiteral("G:") + QString::fromLatin1(out.toHex());
}

} // namespace

GroupSpecifier::GroupSpecifier(const QString &name) : m_name(name) {}

QString GroupSpecifier::build(bool withAuthorizations) const
{
    // Names and passwords longer than an entry can hold are cut at the same place everywhere.
    const QString name = QString::fromUtf8(clipped(m_name));
    const QString posting = QString::fromUtf8(clipped(m_postingPassword));
    const QString publish = QString::fromUtf8(clipped(m_publishPassword));
    // An empty password counts as none: it gets no digest, and encode() leaves the entry out.
    const QByteArray pd = posting.isEmpty() ? QByteArray() : digest(TagPostingDigest, name, posting);
    const QByteArray sd = publish.isEmpty() ? QByteArray() : digest(TagPublishDigest, name, publish);
    const bool auth = withAuthorizations;
    return encode(name, m_options, pd, sd, auth && !posting.isEmpty() ? &posting : nullptr,
                  auth && !publish.isEmpty() ? &publish : nullptr);
}

QString GroupSpecifier::groupspecWithAuthorizations() const { return build(true); }
QString GroupSpecifier::groupspecWithoutAuthorizations() const { return build(false); }

// Passwords stay out of the hash, so specs with and without authorizations lead to the same topic.
// Options are written as two hex digits, 5 as "05", and the id keeps the first 32 hex digits, or
// 16 bytes, of the hash.
QString GroupSpec::groupIdFor(const QString &name, quint8 options)
{
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(QByteArrayView("vemora-group\n"));
    h.addData(QByteArray::number(options, 16).rightJustified(2, '0'));
    h.addData(QByteArrayView("\n"));
    h.addData(clipped(name));
    return QString::fromLatin1(h.result().toHex().left(32));
}

QString GroupSpec::groupId() const { return groupIdFor(name, options); }

QString GroupSpec::topic() const { return QStringLiteral("vemora/group/") + groupId(); }

QString GroupSpec::withoutAuthorizations() const
{
    // The digests stay in, so the result still tells which passwords the group has.
    return encode(name, options, postingDigest, publishDigest, nullptr, nullptr);
}

GroupSpec GroupSpec::parse(const QString &spec)
{
    GroupSpec g;
    // Failure returns a fresh object holding only the error, so entries read so far do not reach
    // the caller.
    auto fail = [](const char *why) {
        GroupSpec bad;
        bad.error = QString::fromLatin1(why);
        return bad;
    };
    if (!spec.startsWith(QLatin1String("G:")))
        return fail("not a group spec");
    if (spec.size() > kMaxSpecChars)
        return fail("group spec too long");
    const QByteArray hex = spec.mid(2).toLatin1();
    if (hex.isEmpty() || hex.size() % 2)
        return fail("bad hex");
    // fromHex() skips characters that are not hex digits, so they must be refused beforehand.
    // Uppercase is refused as well.
    for (char c : hex) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return fail("bad hex");
    }
    const QByteArray bytes = QByteArray::fromHex(hex);
    bool seen[256] = {};
    qsizetype i = 0;
    while (i < bytes.size()) {
        // An entry needs its 3 header bytes, and then as many bytes as its length states; both are
        // checked before reading.
        if (bytes.size() - i < 3)
            return fail("truncated entry");
        const quint8 tag = quint8(bytes[i]);
        const int len = (quint8(bytes[i + 1]) << 8) | quint8(bytes[i + 2]);
        i += 3;
        if (len > bytes.size() - i)
            return fail("truncated entry");
        if (len > kMaxEntry)
            return fail("entry too long");
        const QByteArray value = bytes.mid(i, len);
        i += len;
        // Without this, a second entry with the same tag would silently replace the first.
        if (seen[tag])
            return fail("repeated entry");
        seen[tag] = true;
        switch (tag) {
        case TagOptions:
            if (len != 1 || (quint8(value[0]) & ~kKnownOptions))
                return fail("bad options");
            g.options = quint8(value[0]);
            break;
        case TagName:
            g.name = QString::fromUtf8(value);
            break;
        case TagPostingDigest:
        case TagPublishDigest:
            if (len != 32)
                return fail("bad digest");
            (tag == TagPostingDigest ? g.postingDigest : g.publishDigest) = value;
            break;
        case TagPostingPassword:
            g.postingPassword = QString::fromUtf8(value);
            break;
        case TagPublishPassword:
            g.publishPassword = QString::fromUtf8(value);
            break;
        default:
            return fail("unknown entry");
        }
    }
    if (!seen[TagOptions] || !seen[TagName])
        return fail("options or name missing");
    if (g.name.isEmpty())
        return fail("empty group name");
    // Whether the group has a password follows from the digest, so it is also known from a spec
    // without authorizations.
    g.hasPostingPassword = seen[TagPostingDigest];
    g.hasPublishPassword = seen[TagPublishDigest];
    g.withAuthorizations = seen[TagPostingPassword] || seen[TagPublishPassword];
    // A password given must be the one the digest was made of.
    if (seen[TagPostingPassword]
        && (!g.hasPostingPassword || digest(TagPostingDigest, g.name, g.postingPassword) != g.postingDigest))
        return fail("posting password does not match");
    if (seen[TagPublishPassword]
        && (!g.hasPublishPassword || digest(TagPublishDigest, g.name, g.publishPassword) != g.publishDigest))
        return fail("publish password does not match");
    g.valid = true;
    return g;
}

} // namespace platform::group
