/*
 * Runs one load at a time and brings each outcome, whether a resource, a decoded reply or a
 * failure, to finish(), which picks the picture or the fallback, fills the label and signals.
 * Starting a load first cancels the one under way. Resource pictures come from a cache shared by
 * all loaders.
 */
#include "platform/ui/PictureLoader.h"

#include "platform/web/Client.h"

#include <QHash>
#include <QLabel>
#include <QPixmap>
#include <QUrl>

namespace platform::ui {

namespace {
// The program's own pictures (":/..."), decoded once: list rows show the same ones by the
// hundred.
QImage builtIn(const QString &path)
{
    // Entries stay for the life of the program, a null image for a missing path included. The hash
    // has no lock, so calls must stay on one thread.
    static QHash<QString, QImage> decoded;
    const auto it = decoded.constFind(path);
    if (it != decoded.constEnd())
        return *it;
    const QImage image(path);
    decoded.insert(path, image);
    return image;
}
} // namespace

PictureLoader::PictureLoader(QObject *owner, Limits limits)
    : QObject(owner), m_limits(limits), m_client(new web::Client(this))
{
    m_client->setMaxReplyBytes(m_limits.maxBytes);
}

PictureLoader::~PictureLoader()
{
    cancel();
}

bool PictureLoader::isLoading() const
{
    return m_request && m_request->isActive();
}

void PictureLoader::cancel()
{
    if (m_request)
        m_request->abort();
    m_request = nullptr;
}

void PictureLoader::showIn(QLabel *label, QSize box)
{
    m_label = label;
    m_box = box;
}

void PictureLoader::load(const QString &address, const QString &fallback)
{
    cancel();
    m_fallback = fallback;
    if (address.startsWith(QLatin1String(":/"))) {
        const QImage own = builtIn(address);
        // This finishes before load() returns, as a refused address does, so ready() and failed()
        // must be connected before load() is called.
        finish(own, !own.isNull(), own.isNull() ? QStringLiteral("no such picture: %1").arg(address) : QString());
        return;
    }
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url.host().isEmpty()) {
        finish(QImage(), false, QStringLiteral("not an http or https address: %1").arg(address));
        return;
    }
    web::Request *request = m_client->get(url, {}, web::Format::Text);
    m_request = request;
    request->onReply(this, [this](const web::Reply &reply) {
        // Cleared before finish(), because a slot of ready() may call load() again; clearing
        // afterwards would drop the new request.
        m_request = nullptr;
        QString why;
        const QImage image = decodePicture(reply.body, m_limits, &why);
        finish(image, !image.isNull(), why);
    });
    request->onFailure(this, [this](const web::Failure &failure) {
        m_request = nullptr;
        finish(QImage(), false, failure.text);
    });
}

void PictureLoader::finish(const QImage &image, bool fromAddress, const QString &why)
{
    m_fallbackShown = !fromAddress;
    // A fallback outside the resources is read from its file each time and not cached.
    m_image = fromAddress ? image : (m_fallback.startsWith(QLatin1String(":/")) ? builtIn(m_fallback) : QImage(m_fallback));
    if (m_label) {
        if (m_image.isNull())
            m_label->clear();
        else
            m_label->setPixmap(QPixmap::fromImage(m_image).scaled(m_box.isValid() ? m_box : m_image.size(),
                                                                  Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
    // The members and the label are already up to date when the signals go out, failed() before
    // ready().
    if (!fromAddress)
        emit failed(why);
    emit ready(m_image, fromAddress);
}

} // namespace platform::ui
