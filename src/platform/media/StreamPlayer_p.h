#pragma once
// The player's video decoder on a thread of its own.

#include <QImage>
#include <QObject>

#include "VideoDecoder.h"

namespace platform::media {

class VideoDecodeWorker : public QObject
{
    Q_OBJECT
public:
    void configure(const QByteArray &config) { m_decoder.configure(config); }
    // A null picture when nothing came out.
    QImage decode(const QByteArray &avcc, qint64 timestampMs)
    {
        QImage pic;
        if (!m_decoder.decode(avcc, timestampMs, &pic))
            return {};
        return pic;
    }
    int errors() const { return m_decoder.errors(); }

private:
    VideoDecoder m_decoder;
};

} // namespace platform::media
