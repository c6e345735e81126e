// The members' photos and videos: the item lists with their comments, the comments of an
// item kind, comments added to an item, video purchases against the member's credits, and
// the media files themselves.
//   "morvessa.getVipImages"(member)           [photo rows, comment rows of those photos]
//   "morvessa.getVipVideos"(member)           [video rows, comment rows of those videos]
//   "morvessa.getVipComments"(member, 1|2)    the comment rows of the member's photos | videos
//   "pellaro.add_comment"(item id, text, author, owner)   "ok" (an item id of 0 goes to the
//                                             profile comments' handler)
//   "hotornot.get_user_photos"(member), "video_hotornot.get_user_photos"(member)   the member's
//                                             own photos | videos with comment counts and sums
//   "hotornot.delete_photo"(item), "video_hotornot.delete_photo"(item)   "ok" once the item,
//                                             its files and comments are gone
//   "pellaro.buyVideo"(member, video)         1 bought (charged once), 2 not enough credits,
//                                             3 no such video or member
//   GET /media/photos/<id>.jpg, /media/small/<id>.jpg (a photo's small form, which the own
//       list shows), /media/avatars/<id>.jpg, /media/videos/<id>.flv,
//       /media/tumb/<id>.jpg (a video's thumbnail)
// At the first start the pictures are drawn (JPEG: the owner's name and the number) and the
// videos encoded (a numbered test pattern in H.264 with a Speex tone, two seconds), into a
// media folder beside the database; files already there are kept.

#include "MemberMedia.h"

#include "Service.h"
#include "gateway.h"
#include "platform/media/FlvReader.h"
#include "platform/media/FlvTags.h"
#include "platform/media/H264Encoder.h"
#include "platform/media/SpeexCodec.h"
#include "platform/media/TestPattern.h"
#include "platform/media/VideoDecoder.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QHttpServerResponse>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPainter>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QThreadPool>
#include <QVariant>
#include <cmath>

namespace service {

using platform::Value;

namespace {

// These values are stored in media_items.kind and also arrive as the second argument of
// getVipComments, so changing them would break both existing databases and callers.
constexpr int kPhoto = 1;
constexpr int kVideo = 2;
constexpr int kVideoFrames = 20;      // 100 ms apart
constexpr qint64 kPatternEpochMs = 1798000000000; // the stamped capture time of frame 0
// Compared with QString::size(), so it counts UTF-16 units after trimming; a character outside the
// basic plane takes two of them.
constexpr int kMaxCommentChars = 2000;

// With a database at /data/members.db the files go to /data/media and are found again at the next
// start. Without a database path the folder carries the process id, so two processes running at
// once do not share one.
QString mediaDir(Service &s)
{
    const QString db = s.options().databasePath;
    if (!db.isEmpty())
        return QFileInfo(db).absolutePath() + QStringLiteral("/media");
    return QDir::tempPath() + QStringLiteral("/vemora-standin-media-%1").arg(QCoreApplication::applicationPid());
}

// Builds the address itemList sends. Photo 7 becomes /media/photos/7.jpg and video 7 becomes
// /media/videos/7; the video route answers only to "7.flv", so the address works once the suffix
// is added.
QString itemUrl(Service &s, int kind, qint64 id)
{
    // A video's address goes without its ".flv": the client adds it.
    return kind == kPhoto ? s.baseUrl() + QStringLiteral("/media/photos/%1.jpg").arg(id)
                          : s.baseUrl() + QStringLiteral("/media/videos/%1").arg(id);
}

// Runs a statement and logs its text when it fails, but does not stop the caller. The ALTER TABLE
// in ensureTables bypasses this helper because it fails whenever the column already exists, which
// is the normal case.
void exec(QSqlQuery &q, const QString &sql)
{
    if (!q.exec(sql))
        qWarning("member media: %s", qPrintable(sql));
}

// Tables, seeded from the sample data's "member_media" when empty.
void ensureTables(Service &s)
{
    QSqlQuery q(s.db());
    exec(q, QStringLiteral("CREATE TABLE IF NOT EXISTS media_items (id INTEGER PRIMARY KEY, owner INTEGER NOT NULL,"
                           " kind INTEGER NOT NULL, category INTEGER NOT NULL, price INTEGER NOT NULL DEFAULT 0)"));
    // seq records the order of buying, which boughtResources sorts by. The UNIQUE pair keeps a
    // member from holding the same item twice, even if the check in buyVideo were passed over.
    exec(q, QStringLiteral("CREATE TABLE IF NOT EXISTS media_purchases (member INTEGER NOT NULL, item INTEGER NOT NULL,"
                           " seq INTEGER PRIMARY KEY AUTOINCREMENT, UNIQUE (member, item))"));
    exec(q, QStringLiteral("CREATE TABLE IF NOT EXISTS member_credits (member INTEGER PRIMARY KEY, credits INTEGER NOT NULL)"));
    exec(q, QStringLiteral("CREATE TABLE IF NOT EXISTS item_comments (id INTEGER PRIMARY KEY AUTOINCREMENT,"
                           " parent_id INTEGER NOT NULL DEFAULT 0, author INTEGER NOT NULL, item INTEGER NOT NULL,"
                           " body TEXT NOT NULL, comment_date INTEGER NOT NULL DEFAULT 0)"));
    // A database of an earlier layout gains the date column.
    q.exec(QStringLiteral("ALTER TABLE item_comments ADD COLUMN comment_date INTEGER NOT NULL DEFAULT 0"));
    // Only media_items decides whether seeding runs; the other tables are not checked. Rows
    // already there mean that the whole seed is skipped, so stored purchases, credits and comments
    // are left as they are.
    exec(q, QStringLiteral("SELECT COUNT(*) FROM media_items"));
    if (!q.next() || q.value(0).toInt() > 0)
        return;
    const QJsonObject seed = s.sampleData().value(QStringLiteral("member_media")).toObject();
    // One transaction around all the inserts spares SQLite a separate commit for each row and
    // makes the seed appear as a whole.
    s.db().transaction();
    const auto insertItems = [&](const QString &key, int kind) {
        for (const QJsonValue &v : seed.value(key).toArray()) {
            const QJsonObject o = v.toObject();
            QSqlQuery ins(s.db());
            ins.prepare(QStringLiteral("INSERT INTO media_items (id, owner, kind, category, price) VALUES (?, ?, ?, ?, ?)"));
            ins.addBindValue(o.value(QStringLiteral("id")).toInteger());
            ins.addBindValue(o.value(QStringLiteral("owner")).toInteger());
            ins.addBindValue(kind);
            ins.addBindValue(o.value(QStringLiteral("category")).toInteger());
            ins.addBindValue(o.value(QStringLiteral("price")).toInteger());
            ins.exec();
        }
    };
    insertItems(QStringLiteral("photos"), kPhoto);
    insertItems(QStringLiteral("videos"), kVideo);
    for (const QJsonValue &v : seed.value(QStringLiteral("purchases")).toArray()) {
        QSqlQuery ins(s.db());
        ins.prepare(QStringLiteral("INSERT INTO media_purchases (member, item) VALUES (?, ?)"));
        ins.addBindValue(v.toObject().value(QStringLiteral("member")).toInteger());
        ins.addBindValue(v.toObject().value(QStringLiteral("video")).toInteger());
        ins.exec();
    }
    const QJsonObject credits = seed.value(QStringLiteral("credits")).toObject();
    for (auto it = credits.begin(); it != credits.end(); ++it) {
        QSqlQuery ins(s.db());
        ins.prepare(QStringLiteral("INSERT INTO member_credits (member, credits) VALUES (?, ?)"));
        // JSON object keys are strings, so the member id is parsed from the key and the credits
        // are read from the value.
        ins.addBindValue(it.key().toLongLong());
        ins.addBindValue(it.value().toInteger());
        ins.exec();
    }
    for (const QJsonValue &v : seed.value(QStringLiteral("comments")).toArray()) {
        const QJsonObject o = v.toObject();
        QSqlQuery ins(s.db());
        ins.prepare(QStringLiteral("INSERT INTO item_comments (id, parent_id, author, item, body, comment_date)"
                                   " VALUES (?, ?, ?, ?, ?, ?)"));
        ins.addBindValue(o.value(QStringLiteral("id")).toInteger());
        ins.addBindValue(o.value(QStringLiteral("parent")).toInteger());
        ins.addBindValue(o.value(QStringLiteral("author")).toInteger());
        ins.addBindValue(o.value(QStringLiteral("item")).toInteger());
        ins.addBindValue(o.value(QStringLiteral("body")).toString());
        ins.addBindValue(o.value(QStringLiteral("date")).toInteger());
        ins.exec();
    }
    s.db().commit();
}

// --- generated files --------------------------------------------------------------------

QColor tint(qint64 id)
{
    // Gives each id its own background hue at fixed saturation and brightness. Id 1 gets hue 67
    // and id 6 gets 402 % 360 = 42. Since 67 shares no factor with 360, hues repeat only after 360
    // consecutive ids.
    return QColor::fromHsv(int((id * 67) % 360), 110, 200);
}

// Draws a placeholder picture: a ring on a tinted ground with two centred lines of text below it.
// All measures are fractions of the size, so one routine serves photos, thumbnails and avatars. At
// 480 x 360 the ring has a radius of 105.6, the name is 45 pixels high in a band from y = 252, and
// the number is 32 pixels high from y = 302.
bool writePicture(const QString &path, const QString &name, const QString &number, qint64 id, QSize size)
{
    QImage img(size, QImage::Format_RGB32);
    img.fill(tint(id));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(255, 255, 255, 160), 6));
    p.drawEllipse(QPointF(size.width() / 2.0, size.height() * 0.42), size.width() * 0.22, size.width() * 0.22);
    QFont f;
    f.setPixelSize(size.height() / 8);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRect(0, int(size.height() * 0.70), size.width(), size.height() / 7), Qt::AlignCenter, name);
    f.setPixelSize(size.height() / 11);
    f.setBold(false);
    p.setFont(f);
    p.drawText(QRect(0, int(size.height() * 0.84), size.width(), size.height() / 9), Qt::AlignCenter, number);
    // Painting ends before the save, so the image is complete and no longer in use by the painter.
    p.end();
    return img.save(path, "JPG", 85);
}

// The numbered test pattern, 100 ms a frame, with a Speex tone beside it.
bool writeVideo(const QString &path)
{
    using namespace platform::media;
    H264Encoder enc;
    H264Settings hs;
    hs.width = 320;
    hs.height = 240;
    hs.fps = 10;
    hs.quality = 80;
    SpeexEncoder speex;
    if (!enc.open(hs) || !speex.open())
        return false;
    // The video is built under a ".part" name and renamed at the end. generateMedia skips a video
    // whose final name exists, so a half-written file under that name would be kept at every later
    // start.
    const QString part = path + QStringLiteral(".part");
    flv::FileWriter out(part);
    if (!out.open(true, true))
        return false;
    // The decoder configuration has to come before the first picture: an FLV player cannot decode
    // H.264 pictures without it, and firstFrame ignores pictures until it has seen one.
    bool ok = out.writeVideo(0, flv::videoSequenceHeader(enc.decoderConfiguration()));
    const int samplesPerFrame = 1600; // 100 ms at 16 kHz
    for (int n = 1; n <= kVideoFrames && ok; ++n) {
        // Frames are numbered from 1 but time starts at 0: frame 1 is at 0 ms and frame 20 at 1900
        // ms. The capture time drawn into the pattern uses n * 100, so frame 1 is stamped 100 ms
        // after the epoch constant.
        const qint64 ts = (n - 1) * 100;
        QList<EncodedVideo> pictures;
        enc.encode(TestPattern::render(hs.width, hs.height, {quint32(n), kPatternEpochMs + n * 100, 0}), ts, n == 1,
                   &pictures);
        // The encoder may hand back no picture or several for one call, hence the loop. Once a
        // write has failed, ok stays false and the short circuit skips further writes.
        for (const EncodedVideo &v : pictures)
            ok = ok && out.writeVideo(quint32(ts), flv::videoNalus(v.data, v.keyframe));
        // 1600 samples of 16 bits make 3200 bytes. The buffer starts uninitialised because the
        // loop below fills every byte, low byte first.
        QByteArray pcm(samplesPerFrame * 2, Qt::Uninitialized);
        for (int i = 0; i < samplesPerFrame; ++i) {
            // The time runs on from the start of the video, not of the frame, so the 440 Hz sine
            // has no jump between blocks: frame 2 starts at sample 1600, which is 0.1 s.
            const double t = double((n - 1) * samplesPerFrame + i) / 16000.0;
            const qint16 v = qint16(6000 * std::sin(2 * M_PI * 440 * t));
            pcm[2 * i] = char(v & 0xFF);
            pcm[2 * i + 1] = char((v >> 8) & 0xFF);
        }
        QList<EncodedAudio> packets;
        speex.encode(pcm, ts, &packets);
        // Audio packets carry the encoder's own timestamps, since their length need not match the
        // 100 ms blocks fed in.
        for (const EncodedAudio &a : packets)
            ok = ok && out.writeAudio(quint32(a.timestampMs), flv::speexAudio(a.data));
    }
    out.close();
    if (!ok) {
        QFile::remove(part);
        return false;
    }
    // QFile::rename does not replace an existing file, so any old one is removed first.
    QFile::remove(path);
    return QFile::rename(part, path);
}

// The small size serves photos and video thumbnails alike. generateMedia spells the same 240 x 184
// out for the thumbnails it draws, so both places have to change together.
constexpr QSize kSmallPhoto(240, 184);
constexpr QSize kBigPhoto(960, 960);

// A picture within a size, never enlarged.
QImage within(const QImage &picture, QSize size)
{
    if (picture.width() <= size.width() && picture.height() <= size.height())
        return picture;
    // The tighter side decides the scale and the proportions stay: 4000 x 3000 within 240 x 184
    // becomes 240 x 180.
    return picture.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

// A photo's small form: the picture within 240 x 184.
bool writeSmallPhoto(const QString &path, const QImage &picture)
{
    return within(picture, kSmallPhoto).save(path, "JPEG", 85);
}

// The first picture of an FLV video's H.264 track; a null image when there is none.
QImage firstFrame(const QByteArray &flv)
{
    platform::media::FlvReader reader;
    // Only as many bytes are handed over as the reader has room for. The search for the first
    // picture is therefore limited to that leading part of a long video.
    if (!reader.append(flv.left(reader.room())))
        return {};
    reader.finish();
    platform::media::VideoDecoder decoder;
    while (auto tag = reader.take()) {
        if (tag->type != platform::media::FlvReader::kVideo)
            continue;
        const auto video = platform::media::flv::parseVideo(tag->body);
        // Codec 7 is H.264 in the FLV format. Tags of other codecs and tags that do not parse are
        // passed over rather than ending the search.
        if (!video || video->codec != 7)
            continue;
        QImage picture;
        // A sequence header sets the decoder up, and a picture tag is tried only after that. When
        // decoding yields no picture the loop goes on to the next tag, so a damaged first picture
        // does not by itself lead to a null result.
        if (video->packetType == platform::media::flv::AvcPacket::SequenceHeader)
            decoder.configure(video->payload);
        else if (video->packetType == platform::media::flv::AvcPacket::Nalu && decoder.isConfigured()
                 && decoder.decode(video->payload, tag->timestampMs, &picture) && !picture.isNull())
            return picture;
    }
    return {};
}

// Brings the media folder in line with the database: every file is made only if its path does not
// exist yet, so a later start fills gaps and leaves uploads alone. It reads media_items and
// members, so ensureTables has to run first.
void generateMedia(Service &s)
{
    const QString dir = mediaDir(s);
    for (const char *sub : {"photos", "small", "videos", "avatars", "tumb"})
        QDir().mkpath(dir + QLatin1Char('/') + QLatin1String(sub));
    QSqlQuery q(s.db());
    // Sorting by id within owner and kind makes the running numbers follow the ids. An owner with
    // photos 4 and 9 gets "photo 1" and "photo 2".
    exec(q, QStringLiteral("SELECT id, owner, kind FROM media_items ORDER BY owner, kind, id"));
    QHash<QString, int> numbers; // owner/kind -> running number
    QString encoded;             // a video written in this run
    while (q.next()) {
        const qint64 id = q.value(0).toLongLong();
        const qint64 owner = q.value(1).toLongLong();
        const int kind = q.value(2).toInt();
        // operator[] creates a missing entry with 0, so the first item of each owner and kind gets
        // number 1. The number rises even when the files exist, which keeps the captions of later
        // items the same whichever files are missing.
        const int number = ++numbers[QStringLiteral("%1/%2").arg(owner).arg(kind)];
        const QString nick = media::member(s, owner).value(QStringLiteral("nick")).toString();
        if (kind == kPhoto) {
            const QString path = dir + QStringLiteral("/photos/%1.jpg").arg(id);
            if (!QFile::exists(path))
                writePicture(path, nick, QStringLiteral("photo %1").arg(number), id, QSize(480, 360));
            const QString small = dir + QStringLiteral("/small/%1.jpg").arg(id);
            // The small form is read back from the photo on disk, not drawn anew, so it also fits
            // a photo that was uploaded.
            if (!QFile::exists(small))
                writeSmallPhoto(small, QImage(path));
        } else {
            const QString thumb = dir + QStringLiteral("/tumb/%1.jpg").arg(id);
            if (!QFile::exists(thumb))
                writePicture(thumb, nick, QStringLiteral("video %1").arg(number), id, QSize(240, 184));
            // Every video shows the same numbered pattern: it is encoded once and copied.
            const QString path = dir + QStringLiteral("/videos/%1.flv").arg(id);
            if (QFile::exists(path))
                continue;
            // The first missing video is encoded and its path remembered; later ones are copied
            // from it. If encoding fails, encoded stays empty and the next missing video tries
            // again.
            if (!(encoded.isEmpty() ? writeVideo(path) : QFile::copy(encoded, path)))
                qWarning("member media: cannot write %s", qPrintable(path));
            else if (encoded.isEmpty())
                encoded = path;
        }
    }
    exec(q, QStringLiteral("SELECT id, data FROM members"));
    while (q.next()) {
        const qint64 id = q.value(0).toLongLong();
        const QJsonObject m = QJsonDocument::fromJson(q.value(1).toString().toUtf8()).object();
        const QString path = dir + QStringLiteral("/avatars/%1.jpg").arg(id);
        // The same test on "photos" as in avatarUrl, so members whose record shows no photos get
        // neither a file nor an address.
        if (m.value(QStringLiteral("photos")).toInt() > 0 && !QFile::exists(path))
            writePicture(path, m.value(QStringLiteral("nick")).toString(), QStringLiteral("#%1").arg(id), id, QSize(240, 240));
    }
}

// Serves one file from a media folder. The name must be 1 to 12 digits, a dot and the route's own
// extension: "12.jpg" is looked up, while "a.jpg", "12.flv" on a photo route or anything with a
// slash is answered with 404, as is a missing file. The path is built from the captured digits,
// and the whole file is read into memory.
QHttpServerResponse mediaFile(Service &s, const QString &sub, const QString &name, const char *ext, const char *type)
{
    static const QRegularExpression re(QStringLiteral("^([0-9]{1,12})\\.([a-z]{3})$"));
    const auto m = re.match(name);
    if (!m.hasMatch() || m.captured(2) != QLatin1String(ext))
        return QHttpServerResponse(QHttpServerResponse::StatusCode::NotFound);
    QFile f(mediaDir(s) + QLatin1Char('/') + sub + QLatin1Char('/') + m.captured(1) + QLatin1Char('.') + QLatin1String(ext));
    if (!f.open(QIODevice::ReadOnly))
        return QHttpServerResponse(QHttpServerResponse::StatusCode::NotFound);
    return QHttpServerResponse(type, f.readAll());
}

// --- replies ------------------------------------------------------------------------------

// Whole-number id of an argument; -1 when it is not one.
qint64 idArg(const Value &v)
{
    // Ids arrive as numbers that may be floating point: 12.0 gives 12, while 12.5, -3 and NaN give
    // -1. Callers either test for a positive id or let the -1 run into a query. 9.0e15 is below
    // 2^53, so every accepted id is exact.
    const double d = v.toNumber();
    if (!std::isfinite(d) || d < 0 || d != std::floor(d) || d > 9.0e15)
        return -1;
    return qint64(d);
}

// Shared by itemList and vipComments. The where text is pasted into the SQL and must come from the
// code, never from a client; values belong in binds, in placeholder order. The join with
// media_items lets the condition name the owner and kind, and it drops comments whose item no
// longer exists.
Value commentRows(Service &s, const QString &where, const QList<QVariant> &binds)
{
    QSqlQuery q(s.db());
    q.prepare(QStringLiteral("SELECT c.id, c.parent_id, c.author, c.body, c.item FROM item_comments c"
                             " JOIN media_items i ON i.id = c.item WHERE ") + where + QStringLiteral(" ORDER BY c.id"));
    for (const QVariant &b : binds)
        q.addBindValue(b);
    Value rows = Value::array();
    if (!q.exec())
        return rows;
    while (q.next()) {
        // commentRecord reads columns 0 to 3 by position, so the SELECT above must keep that
        // order; column 4, the item id, is added here.
        Value row = media::commentRecord(s, q);
        row.set(QStringLiteral("resource_id"), Value(q.value(4).toString()));
        rows.append(row);
    }
    return rows;
}

Value itemList(Service &s, const Value &args, int kind, const QString &method)
{
    s.remember(method, args);
    s.count(QStringLiteral("call ") + method);
    const qint64 owner = idArg(args.at(0));
    Value rows = Value::array();
    QSqlQuery q(s.db());
    q.prepare(QStringLiteral("SELECT id, category, price FROM media_items WHERE owner = ? AND kind = ? ORDER BY id"));
    q.addBindValue(owner);
    q.addBindValue(kind);
    q.exec();
    int adult = 0, nonadult = 0, priv = 0;
    while (q.next()) {
        const int category = q.value(1).toInt();
        // A comparison counts as 1 or 0, so each item raises the counter of its category: 3 adult,
        // 2 non-adult, 1 private. Other categories are listed but not counted.
        adult += category == 3;
        nonadult += category == 2;
        priv += category == 1;
        Value row = Value::record({{"resource_id", Value(q.value(0).toString())},
                                   {"resource_fileName", Value(itemUrl(s, kind, q.value(0).toLongLong()))},
                                   {"resource_category", Value(QString::number(category))}});
        if (kind == kVideo)
            row.set(QStringLiteral("price"), Value(q.value(2).toString()));
        rows.append(row);
    }
    // The totals travel in the first row only, so an owner without items gets an empty list and no
    // totals. The changed row is put back with setAt, which works whether or not at() returned a
    // copy.
    if (rows.length() > 0) {
        Value first = rows.at(0);
        first.set(QStringLiteral("count_adult"), Value(QString::number(adult)));
        first.set(QStringLiteral("count_nonadult"), Value(QString::number(nonadult)));
        first.set(QStringLiteral("count_private"), Value(QString::number(priv)));
        rows.setAt(0, first);
    }
    return Value::array({rows, commentRows(s, QStringLiteral("i.owner = ? AND i.kind = ?"), {owner, kind})});
}

Value vipComments(const Value &args, Service &s)
{
    s.remember(QStringLiteral("morvessa.getVipComments"), args);
    s.count(QStringLiteral("call morvessa.getVipComments"));
    const qint64 owner = idArg(args.at(0));
    const qint64 kind = idArg(args.at(1));
    // Any kind other than the two known ones, including the -1 of an unusable argument, gives an
    // empty list.
    if (kind != kPhoto && kind != kVideo)
        return Value::array();
    return commentRows(s, QStringLiteral("i.owner = ? AND i.kind = ?"), {owner, kind});
}

// Stores a top-level comment. The item must belong to the given owner and the author must exist;
// otherwise the reply is a message instead of "ok". Trimming comes before the empty check, so a
// text of spaces alone is refused.
Value addItemComment(const Value &args, Service &s)
{
    const qint64 item = idArg(args.at(0));
    const QString text = args.at(1).toText().trimmed();
    const qint64 author = idArg(args.at(2));
    const qint64 owner = idArg(args.at(3));
    if (item <= 0 || author <= 0 || text.isEmpty())
        return Value(QStringLiteral("The comment could not be added."));
    if (text.size() > kMaxCommentChars)
        return Value(QStringLiteral("The comment is too long."));
    QSqlQuery q(s.db());
    q.prepare(QStringLiteral("SELECT 1 FROM media_items WHERE id = ? AND owner = ?"));
    q.addBindValue(item);
    q.addBindValue(owner);
    if (!q.exec() || !q.next() || media::member(s, author).isEmpty())
        return Value(QStringLiteral("The comment could not be added."));
    // The query object is used again: preparing drops its old result and binds. parent_id is fixed
    // at 0, so comments added here are never replies.
    q.prepare(QStringLiteral("INSERT INTO item_comments (parent_id, author, item, body, comment_date) VALUES (0, ?, ?, ?, ?)"));
    q.addBindValue(author);
    q.addBindValue(item);
    q.addBindValue(text);
    q.addBindValue(QDateTime::currentSecsSinceEpoch());
    return q.exec() ? Value(QStringLiteral("ok")) : Value(QStringLiteral("The comment could not be added."));
}

// The member's own items of a kind for the rating service, in id order, with their comment
// counts and rating sums. A photo's address is its small form. A video's address holds "big"
// in its path: its thumbnail is the address with "tumb" in its place and ".jpg" after it.
Value ownItems(Service &s, const Value &args, int kind, const QString &method)
{
    s.remember(method, args);
    s.count(QStringLiteral("call ") + method);
    const qint64 owner = idArg(args.at(0));
    // Id 1 and below, the -1 of an unusable argument included, are refused before the lookup, as
    // in addUpload.
    if (owner <= 1 || media::member(s, owner).isEmpty())
        return Value(QStringLiteral("Only members have photos and videos of their own."));
    QSqlQuery q(s.db());
    // The LEFT JOIN keeps items nobody has rated, and COALESCE gives them 0 for both sums.
    // Comments are counted in a subquery, so that they do not multiply the rows of the join.
    q.prepare(QStringLiteral("SELECT i.id, COALESCE(r.rating, 0), COALESCE(r.votes, 0),"
                             " (SELECT COUNT(*) FROM item_comments c WHERE c.item = i.id)"
                             " FROM media_items i LEFT JOIN rating_sums r ON r.item = i.id"
                             " WHERE i.owner = ? AND i.kind = ? ORDER BY i.id"));
    q.addBindValue(owner);
    q.addBindValue(kind);
    if (!q.exec())
        return Value(QStringLiteral("The list is not available."));
    Value rows = Value::array();
    while (q.next()) {
        const qint64 id = q.value(0).toLongLong();
        // For video 5 the address ends in /media/big/5, and swapping "tumb" in and adding ".jpg"
        // gives /media/tumb/5.jpg, which the thumbnail route serves.
        const QString file = kind == kPhoto ? s.baseUrl() + QStringLiteral("/media/small/%1.jpg").arg(id)
                                            : s.baseUrl() + QStringLiteral("/media/big/%1").arg(id);
        rows.append(Value::record({{"resource_id", Value(QString::number(id))},
                                   {"resource_fileName", Value(file)},
                                   {"COUNT", Value(q.value(3).toString())},
                                   {"resource_rating", Value(q.value(1).toString())},
                                   {"resource_voted_sum", Value(q.value(2).toString())}}));
    }
    return rows;
}

// Deletes an item of the kind with its files, comments, rating sum and purchases: "ok", or a
// text when there is no such item.
Value deleteItem(Service &s, const Value &args, int kind, const QString &method)
{
    s.remember(method, args);
    s.count(QStringLiteral("call ") + method);
    const qint64 id = idArg(args.at(0));
    QSqlQuery q(s.db());
    q.prepare(QStringLiteral("SELECT 1 FROM media_items WHERE id = ? AND kind = ?"));
    q.addBindValue(id);
    q.addBindValue(kind);
    if (id <= 0 || !q.exec() || !q.next())
        return Value(kind == kPhoto ? QStringLiteral("There is no such photo.") : QStringLiteral("There is no such video."));
    // The four deletes succeed or fail together: the first error rolls back the earlier ones and
    // leaves the item complete, its files included. The last statement matches on id because it
    // removes the item itself; the others match on item.
    s.db().transaction();
    for (const char *sql : {"DELETE FROM item_comments WHERE item = ?", "DELETE FROM rating_sums WHERE item = ?",
                            "DELETE FROM media_purchases WHERE item = ?", "DELETE FROM media_items WHERE id = ?"}) {
        QSqlQuery d(s.db());
        d.prepare(QLatin1String(sql));
        d.addBindValue(id);
        if (!d.exec()) {
            s.db().rollback();
            return Value(QStringLiteral("The item could not be deleted."));
        }
    }
    s.db().commit();
    // Files go only after the commit, so a rollback never leaves an item without its files.
    // Removing purchases and comments matters too: media_items has no AUTOINCREMENT, so SQLite can
    // give the id of a deleted last item to a new one, which would inherit them.
    const QString dir = mediaDir(s);
    if (kind == kPhoto) {
        QFile::remove(dir + QStringLiteral("/photos/%1.jpg").arg(id));
        QFile::remove(dir + QStringLiteral("/small/%1.jpg").arg(id));
    } else {
        QFile::remove(dir + QStringLiteral("/videos/%1.flv").arg(id));
        // addUpload stores a video that is not FLV under this extension, so both names are tried;
        // removing a file that is not there does no harm.
        QFile::remove(dir + QStringLiteral("/videos/%1.upload").arg(id));
        QFile::remove(dir + QStringLiteral("/tumb/%1.jpg").arg(id));
    }
    return Value(QStringLiteral("ok"));
}

// Checks in turn that the video and the buyer exist, that it was not bought before, and that the
// credits suffice. Only a new purchase changes the database, so repeating a successful call
// returns 1 without a second charge.
Value buyVideo(const Value &args, Service &s)
{
    s.remember(QStringLiteral("pellaro.buyVideo"), args);
    s.count(QStringLiteral("call pellaro.buyVideo"));
    const qint64 buyer = idArg(args.at(0));
    const qint64 video = idArg(args.at(1));
    QSqlQuery q(s.db());
    q.prepare(QStringLiteral("SELECT price FROM media_items WHERE id = ? AND kind = ?"));
    q.addBindValue(video);
    q.addBindValue(kVideo);
    if (buyer <= 0 || !q.exec() || !q.next() || media::member(s, buyer).isEmpty())
        return Value(3);
    // The price is copied out before the query object is prepared again, which discards this row.
    const qint64 price = q.value(0).toLongLong();
    q.prepare(QStringLiteral("SELECT 1 FROM media_purchases WHERE member = ? AND item = ?"));
    q.addBindValue(buyer);
    q.addBindValue(video);
    if (q.exec() && q.next())
        return Value(1); // bought before: not charged again
    // The charge and the purchase in one transaction; the charge only from enough credits.
    s.db().transaction();
    // Check and charge are one statement, so the credits cannot fall below zero between them. At a
    // price of 30, a member with 50 keeps 20; one with 20 matches no row and gets the reply 2. A
    // member without a credits row also matches none, even at price 0.
    q.prepare(QStringLiteral("UPDATE member_credits SET credits = credits - ? WHERE member = ? AND credits >= ?"));
    q.addBindValue(price);
    q.addBindValue(buyer);
    q.addBindValue(price);
    if (!q.exec() || q.numRowsAffected() != 1) {
        s.db().rollback();
        return Value(2);
    }
    q.prepare(QStringLiteral("INSERT INTO media_purchases (member, item) VALUES (?, ?)"));
    q.addBindValue(buyer);
    q.addBindValue(video);
    // If the purchase cannot be stored, the rollback gives the credits back.
    if (!q.exec()) {
        s.db().rollback();
        return Value(3);
    }
    s.db().commit();
    // Counted only after the commit, so the counter shows real charges and not repeated calls.
    s.count(QStringLiteral("charged"));
    return Value(1);
}

// Start-up order matters: the tables first, then the files, which are generated from their rows,
// then the methods and routes. The route handlers hold s by reference, so it has to outlive the
// HTTP server's use of them.
Module memberMedia("member-media", 60, [](Service &s) {
    ensureTables(s);
    generateMedia(s);
    // The picture work left idle threads in the pool: they end now, not half a minute later.
    QThreadPool::globalInstance()->waitForDone();
    Gateway::registerMethod(QStringLiteral("morvessa.getVipImages"),
                            [](const Value &a, Service &s) { return itemList(s, a, kPhoto, QStringLiteral("morvessa.getVipImages")); });
    Gateway::registerMethod(QStringLiteral("morvessa.getVipVideos"),
                            [](const Value &a, Service &s) { return itemList(s, a, kVideo, QStringLiteral("morvessa.getVipVideos")); });
    Gateway::registerMethod(QStringLiteral("morvessa.getVipComments"), vipComments);
    Gateway::registerMethod(QStringLiteral("pellaro.buyVideo"), buyVideo);
    // Both services share the same two functions and differ only in the kind. Each lambda keeps
    // its own copy of the method name, because the local strings are gone after the loop step
    // while the handler lives on.
    for (const auto &[service, kind] : {std::pair{QStringLiteral("hotornot"), kPhoto}, std::pair{QStringLiteral("video_hotornot"), kVideo}}) {
        const QString list = service + QStringLiteral(".get_user_photos"), del = service + QStringLiteral(".delete_photo");
        Gateway::registerMethod(list, [list, kind](const Value &a, Service &s) { return ownItems(s, a, kind, list); });
        Gateway::registerMethod(del, [del, kind](const Value &a, Service &s) { return deleteItem(s, a, kind, del); });
    }
    // Comments on an item; a comment with item 0 is a profile comment, for the handler
    // registered before this one.
    const Gateway::Handler profileComments = Gateway::handler(QStringLiteral("pellaro.add_comment"));
    // The earlier handler was fetched before this registration, since afterwards the name leads
    // here. With no earlier handler, item 0 goes on to addItemComment, which refuses ids that are
    // not positive. Calls passed on are remembered here but not counted.
    Gateway::registerMethod(QStringLiteral("pellaro.add_comment"), [profileComments](const Value &a, Service &s) -> Value {
        s.remember(QStringLiteral("pellaro.add_comment"), a);
        if (a.at(0).toNumber() == 0 && profileComments)
            return profileComments(a, s);
        s.count(QStringLiteral("call pellaro.add_comment"));
        return addItemComment(a, s);
    });
    auto &http = s.http();
    http.route(QStringLiteral("/media/photos/<arg>"), QHttpServerRequest::Method::Get,
               [&s](const QString &n) { return mediaFile(s, QStringLiteral("photos"), n, "jpg", "image/jpeg"); });
    http.route(QStringLiteral("/media/small/<arg>"), QHttpServerRequest::Method::Get,
               [&s](const QString &n) { return mediaFile(s, QStringLiteral("small"), n, "jpg", "image/jpeg"); });
    http.route(QStringLiteral("/media/avatars/<arg>"), QHttpServerRequest::Method::Get,
               [&s](const QString &n) { return mediaFile(s, QStringLiteral("avatars"), n, "jpg", "image/jpeg"); });
    http.route(QStringLiteral("/media/videos/<arg>"), QHttpServerRequest::Method::Get,
               [&s](const QString &n) { return mediaFile(s, QStringLiteral("videos"), n, "flv", "video/x-flv"); });
    http.route(QStringLiteral("/media/tumb/<arg>"), QHttpServerRequest::Method::Get,
               [&s](const QString &n) { return mediaFile(s, QStringLiteral("tumb"), n, "jpg", "image/jpeg"); });
#ifdef VEMORA_TEST_ROUTES
    // An item as stored: whether its row and its file are there, and how many comments it has.
    http.route(QStringLiteral("/test/member-media/item/<arg>"), [&s](const QString &item) {
        // Text that is not a number reads as 0. In the reply, kind 0 means that there is no such
        // row.
        const qint64 id = item.toLongLong();
        QSqlQuery q(s.db());
        q.prepare(QStringLiteral("SELECT kind FROM media_items WHERE id = ?"));
        q.addBindValue(id);
        const int kind = q.exec() && q.next() ? q.value(0).toInt() : 0;
        q.prepare(QStringLiteral("SELECT COUNT(*) FROM item_comments WHERE item = ?"));
        q.addBindValue(id);
        const int comments = q.exec() && q.next() ? q.value(0).toInt() : 0;
        const QString dir = mediaDir(s);
        const bool file = QFile::exists(dir + QStringLiteral("/photos/%1.jpg").arg(id))
            || QFile::exists(dir + QStringLiteral("/videos/%1.flv").arg(id));
        const QJsonObject o{{QStringLiteral("kind"), kind}, {QStringLiteral("comments"), comments},
                            {QStringLiteral("file"), file}};
        return QHttpServerResponse("application/json", QJsonDocument(o).toJson(QJsonDocument::Compact));
    });
    // A member's credits and purchases, as stored.
    http.route(QStringLiteral("/test/member-media/credits/<arg>"), [&s](const QString &member) {
        QSqlQuery q(s.db());
        q.prepare(QStringLiteral("SELECT credits FROM member_credits WHERE member = ?"));
        q.addBindValue(member.toLongLong());
        QJsonArray bought;
        // boughtResources runs on a query of its own, so the credits query prepared above can
        // still be executed afterwards. Its reply shows -1 when the member has no credits row.
        const Value b = media::boughtResources(s, member.toLongLong());
        for (int i = 0; i < b.length(); ++i)
            bought.append(b.at(i).toText());
        const QJsonObject o{{QStringLiteral("credits"), q.exec() && q.next() ? q.value(0).toLongLong() : -1},
                            {QStringLiteral("bought"), bought}};
        return QHttpServerResponse("application/json", QJsonDocument(o).toJson(QJsonDocument::Compact));
    });
#endif
});

} // namespace

namespace media {

// Reads a member's stored JSON. A missing row, a failed query and unreadable JSON all give an
// empty object, so callers test isEmpty() to learn whether the member exists.
QJsonObject member(Service &s, qint64 id)
{
    QSqlQuery q(s.db());
    q.prepare(QStringLiteral("SELECT data FROM members WHERE id = ?"));
    q.addBindValue(id);
    if (!q.exec() || !q.next())
        return {};
    return QJsonDocument::fromJson(q.value(0).toString().toUtf8()).object();
}

QString avatarUrl(Service &s, qint64 id, const QJsonObject &member)
{
    // toInt gives 0 for a missing value and also for a number stored as a string, so both count as
    // having no avatar.
    if (member.isEmpty() || member.value(QStringLiteral("photos")).toInt() <= 0)
        return {};
    return s.baseUrl() + QStringLiteral("/media/avatars/%1.jpg").arg(id);
}

// Builds a comment row from the query's current record, which must have id, parent, author and
// body in columns 0 to 3. An author who is not found leaves the name and sex empty.
Value commentRecord(Service &s, const QSqlQuery &q)
{
    const qint64 author = q.value(2).toLongLong();
    const QJsonObject m = member(s, author);
    const QString ava = avatarUrl(s, author, m);
    return Value::record({{"comment_id", Value(q.value(0).toString())},
                          {"parent_id", Value(q.value(1).toString())},
                          {"autor_name", Value(m.value(QStringLiteral("nick")).toString())},
                          {"comment_body", Value(q.value(3).toString())},
                          {"resource_fileName", Value(ava.isEmpty() ? QStringLiteral("null") : ava)},
                          {"user_sex", Value(m.value(QStringLiteral("sex")).toString())}});
}

Value boughtResources(Service &s, qint64 memberId)
{
    Value list = Value::array();
    QSqlQuery q(s.db());
    q.prepare(QStringLiteral("SELECT item FROM media_purchases WHERE member = ? ORDER BY seq"));
    q.addBindValue(memberId);
    if (q.exec())
        while (q.next())
            list.append(Value(q.value(0).toString()));
    return list;
}

// Stores an uploaded photo or video and returns its new id, or -1 on any failure. The row is
// inserted first because the file names need its id, and it is removed again when the files cannot
// be written. New items start in category 2 with price 0.
qint64 addUpload(Service &s, qint64 owner, bool video, const QByteArray &bytes)
{
    if (owner <= 1 || member(s, owner).isEmpty())
        return -1;
    QImage picture;
    // A photo is decoded before anything is stored, so bytes that are not a readable picture leave
    // no row behind.
    if (!video && !picture.loadFromData(bytes))
        return -1;
    QSqlQuery q(s.db());
    q.prepare(QStringLiteral("INSERT INTO media_items (owner, kind, category, price) VALUES (?, ?, 2, 0)"));
    q.addBindValue(owner);
    q.addBindValue(video ? kVideo : kPhoto);
    if (!q.exec())
        return -1;
    const qint64 id = q.lastInsertId().toLongLong();
    const QString dir = mediaDir(s);
    bool ok = false;
    if (!video) {
        // The big form within 960 x 960, the small one within 240 x 184.
        QDir().mkpath(dir + QStringLiteral("/photos"));
        QDir().mkpath(dir + QStringLiteral("/small"));
        // The small form is made from the reduced picture: 4000 x 3000 is stored as 960 x 720 and
        // 240 x 180. Whatever format came in, both are saved as JPEG, which is what the routes
        // announce.
        const QImage big = within(picture, kBigPhoto);
        ok = big.save(dir + QStringLiteral("/photos/%1.jpg").arg(id), "JPEG", 90)
            && writeSmallPhoto(dir + QStringLiteral("/small/%1.jpg").arg(id), big);
    } else {
        // An FLV file plays as it came; another format is kept beside the videos. The
        // thumbnail is the video's first picture, or one drawn for it when none decodes.
        const bool flv = bytes.startsWith("FLV");
        QDir().mkpath(dir + QStringLiteral("/videos"));
        QDir().mkpath(dir + QStringLiteral("/tumb"));
        QFile out(dir + QStringLiteral("/videos/%1.%2").arg(id).arg(flv ? QStringLiteral("flv") : QStringLiteral("upload")));
        // A short write counts as a failure, so a full disk leads to the clean-up below and not to
        // a truncated video in the list.
        ok = out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size();
        const QString thumb = dir + QStringLiteral("/tumb/%1.jpg").arg(id);
        const QImage first = flv ? firstFrame(bytes) : QImage();
        // A drawn thumbnail is captioned with the item id, whereas generateMedia uses a running
        // number per owner.
        ok = ok
            && (first.isNull() ? writePicture(thumb, media::member(s, owner).value(QStringLiteral("nick")).toString(),
                                              QStringLiteral("video %1").arg(id), id, kSmallPhoto)
                               : within(first, kSmallPhoto).save(thumb, "JPEG", 85));
    }
    // Deleting the row keeps the item out of every list, since these are read from media_items and
    // not from the folder.
    if (!ok) {
        QSqlQuery del(s.db());
        del.prepare(QStringLiteral("DELETE FROM media_items WHERE id = ?"));
        del.addBindValue(id);
        del.exec();
        return -1;
    }
    return id;
}

} // namespace media
} // namespace service
