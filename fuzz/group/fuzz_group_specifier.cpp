// Group spec strings read back. The first byte picks how the rest is used:
//   0: the rest as the group spec text (UTF-8);
//   1: "G:" and the lowercase hex of the rest, so that the entries themselves are fuzzed;
//   2: name, posting and publish password separated by NUL bytes, options in the second
//      byte, written by GroupSpecifier and read back.
// A spec that reads must write again to a spec that reads the same; one that does not read
// must say why and give no name.
#include "platform/group/GroupSpecifier.h"

#include <QByteArrayList>

#include <cstdint>
#include <cstdlib>

namespace {
using platform::group::GroupSpec;
using platform::group::GroupSpecifier;

void checkParsed(const QString &spec)
{
    const GroupSpec g = GroupSpec::parse(spec);
    if (!g.valid) {
        if (g.error.isEmpty() || !g.name.isEmpty())
            std::abort();
        return;
    }
    if (!g.error.isEmpty() || g.name.isEmpty() || (g.options & ~0x1f))
        std::abort();
    if (g.hasPostingPassword != (g.postingDigest.size() == 32) || g.hasPublishPassword != (g.publishDigest.size() == 32))
        std::abort();
    if (g.groupId().size() != 32 || g.topic() != QStringLiteral("vemora/group/") + g.groupId())
        std::abort();

    const QString again = g.withoutAuthorizations();
    const GroupSpec h = GroupSpec::parse(again);
    if (!h.valid || h.withAuthorizations || h.name != g.name || h.options != g.options
        || h.postingDigest != g.postingDigest || h.publishDigest != g.publishDigest
        || h.groupId() != g.groupId() || h.withoutAuthorizations() != again)
        std::abort();
}

void checkWritten(const QByteArray &in)
{
    if (in.isEmpty())
        return;
    const quint8 options = quint8(in.at(0)) & 0x1f;
    const QList<QByteArray> parts = in.mid(1).split('\0');
    GroupSpecifier s(QString::fromUtf8(parts.value(0)));
    s.setMulticastEnabled(options & GroupSpecifier::Multicast);
    s.setObjectReplicationEnabled(options & GroupSpecifier::ObjectReplication);
    s.setPostingEnabled(options & GroupSpecifier::Posting);
    s.setRoutingEnabled(options & GroupSpecifier::Routing);
    s.setServerChannelEnabled(options & GroupSpecifier::ServerChannel);
    s.setPostingPassword(QString::fromUtf8(parts.value(1)));
    s.setPublishPassword(QString::fromUtf8(parts.value(2)));
    if (s.options() != options)
        std::abort();

    const QString with = s.groupspecWithAuthorizations();
    const QString without = s.groupspecWithoutAuthorizations();
    const GroupSpec w = GroupSpec::parse(with);
    const GroupSpec wo = GroupSpec::parse(without);
    if (s.name().isEmpty()) {
        if (w.valid || wo.valid)
            std::abort();
        return;
    }
    if (!w.valid || !wo.valid || w.options != options || wo.options != options || w.name != wo.name
        || w.withoutAuthorizations() != without || wo.withoutAuthorizations() != without
        || w.groupId() != wo.groupId() || w.groupId() != GroupSpec::groupIdFor(s.name(), options))
        std::abort();
    if (w.hasPostingPassword != !parts.value(1).isEmpty() || w.hasPublishPassword != !parts.value(2).isEmpty())
        std::abort();
    checkParsed(with);
    checkParsed(without);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray rest(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    switch (data[0] % 3) {
    case 0:
        checkParsed(QString::fromUtf8(rest));
        break;
    case 1:
        checkParsed(QStringLiteral("G:") + QString::fromLatin1(rest.toHex()));
        break;
    case 2:
        checkWritten(rest);
        break;
    }
    return 0;
}
