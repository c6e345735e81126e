// Any bytes as an FLV file through the incremental reader. The first byte picks the size of
// the pieces the rest arrives in; the tags must be the same as when the file comes whole. The
// tags read are written again with the file writer, and that file must read back to them.
#include "FuzzChecks.h"
#include "platform/media/FlvReader.h"
#include "platform/media/FlvTags.h"

#include <QFile>
#include <QTemporaryFile>
#include <cstdint>
#include <vector>

using platform::media::FlvReader;

namespace {

std::vector<FlvReader::Tag> readAll(FlvReader &r, const QByteArray &file, qsizetype piece)
{
    std::vector<FlvReader::Tag> tags;
    for (qsizetype at = 0; at < file.size() && !r.stopped(); at += piece) {
        fuzzcheck::require(r.append(file.mid(at, piece)), "a piece far below the bound is taken");
        while (auto t = r.take())
            tags.push_back(*t);
        fuzzcheck::require(r.held() <= FlvReader::kMaxAhead, "the reader holds at most its bound");
    }
    r.finish();
    while (auto t = r.take())
        tags.push_back(*t);
    return tags;
}

bool same(const std::vector<FlvReader::Tag> &a, const std::vector<FlvReader::Tag> &b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].type != b[i].type || a[i].timestampMs != b[i].timestampMs || a[i].body != b[i].body)
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const qsizetype piece = 1 + data[0] % 64;
    const QByteArray file(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));

    FlvReader whole;
    const std::vector<FlvReader::Tag> tags = readAll(whole, file, qMax<qsizetype>(1, file.size()));
    FlvReader pieces;
    fuzzcheck::require(same(tags, readAll(pieces, file, piece)), "the same tags in pieces as whole");
    fuzzcheck::require(whole.damaged() == pieces.damaged() && whole.errorOffset() == pieces.errorOffset(),
                       "the same damage in pieces as whole", whole.error() + QStringLiteral(" / ") + pieces.error());
    fuzzcheck::require(whole.atEnd() && whole.held() == 0, "nothing held once every tag is taken");

    // Written and read again through the file system; in memory where the system offers it.
    static QTemporaryFile out(QFile::exists(QStringLiteral("/dev/shm")) ? QStringLiteral("/dev/shm/fuzz_flv_XXXXXX")
                                                                          : QStringLiteral("fuzz_flv_XXXXXX"));
    if (!out.isOpen() && !out.open())
        return 0;
    platform::media::flv::FileWriter w(out.fileName());
    if (!w.open(true, true))
        return 0;
    for (const auto &t : tags)
        w.writeTag(t.type, t.timestampMs, t.body);
    w.close();
    QFile again(out.fileName());
    if (!again.open(QIODevice::ReadOnly))
        return 0;
    FlvReader back;
    const std::vector<FlvReader::Tag> reread = readAll(back, again.readAll(), 1 << 16);
    fuzzcheck::require(!back.damaged() && same(tags, reread), "the tags written again read back", back.error());
    return 0;
}
