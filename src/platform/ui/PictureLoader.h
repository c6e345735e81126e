#pragma once
// Loads a picture from an address that the service sent, for rows and panels that show
// member pictures.
//
//   auto *pic = new PictureLoader(row);            // goes, and cancels its load, with the row
//   pic->showIn(avatarLabel, QSize(50, 50));
//   pic->load(record.ava, QStringLiteral(":/pictures/noPhoto_male.png"));
//
// Only http and https addresses are fetched; an address of the application's own pictures
// (":/...") is read from the resources. The reply is capped in bytes, the picture in pixels
// (checked from its header, before it is decoded), and only PNG, JPEG, GIF and BMP are read.
// Any failure (a bad address, a network fault, an error status, a body over the cap, bytes
// that are no picture, a picture over the size cap) gives the fallback picture instead.
// Every load ends in exactly one ready(); a new load or cancel() silences the previous one.

#include "platform/ui/PictureDecode.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>

class QLabel;

namespace platform::web {
class Client;
class Request;
} // namespace platform::web

namespace platform::ui {


class PictureLoader : public QObject
{
    Q_OBJECT
public:
    using Limits = PictureLimits;

    // The owner is the parent: the loader and its request end when the owner goes. The
    // network manager and timers come from Services.
    explicit PictureLoader(QObject *owner, Limits limits = Limits());
    ~PictureLoader() override;

    void load(const QString &address, const QString &fallback);
    void cancel();
    bool isLoading() const;

    // Each picture that becomes ready is also shown in the label, scaled into the box
    // with its aspect ratio kept.
    void showIn(QLabel *label, QSize box);

    QImage image() const { return m_image; }
    bool isFallback() const { return m_fallbackShown; }
    Limits limits() const { return m_limits; }

signals:
    // The loaded picture (fromAddress true) or the fallback (false).
    void ready(const QImage &image, bool fromAddress);
    // Why the last load gave the fallback, for debug lines.
    void failed(const QString &why);

private:
    void finish(const QImage &image, bool fromAddress, const QString &why = QString());

    Limits m_limits;
    web::Client *m_client = nullptr;
    QPointer<web::Request> m_request;
    QString m_fallback;
    QImage m_image;
    bool m_fallbackShown = false;
    QPointer<QLabel> m_label;
    QSize m_box;
};

} // namespace platform::ui
