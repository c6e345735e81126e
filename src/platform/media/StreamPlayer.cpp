#include "StreamPlayer.h"

#include "FlvTags.h"
#include "VideoView.h"

#include "platform/rtmp/NetStream.h"

namespace platform::media {

StreamPlayer::StreamPlayer(rtmp::NetStream *stream, bool playAudio, QObject *parent)
    : QObject(parent), m_stream(stream), m_playAudio(playAudio)
{
    if (!stream)
        return;
    connect(stream, &rtmp::NetStream::videoMessage, this, &StreamPlayer::onVideo);
    connect(stream, &rtmp::NetStream::audioMessage, this, &StreamPlayer::onAudio);
}

StreamPlayer::~StreamPlayer() = default;

void StreamPlayer::setView(VideoView *view) { m_view = view; }

void StreamPlayer::onVideo(const QByteArray &body, quint32 timestampMs)
{
    const auto tag = flv::parseVideo(body);
    if (!tag || tag->codec != flv::kCodecAvc)
        return;
    if (tag->packetType == flv::AvcPacket::SequenceHeader) {
        m_decoder.configure(tag->payload);
        return;
    }
    if (tag->packetType != flv::AvcPacket::Nalu)
        return;
    QImage pic;
    if (!m_decoder.decode(tag->payload, timestampMs, &pic))
        return;
    ++m_frames;
    if (m_view)
        m_view->showFrame(pic);
    emit frameDecoded(pic, timestampMs);
}

void StreamPlayer::onAudio(const QByteArray &body, quint32 timestampMs)
{
    const auto tag = flv::parseAudio(body);
    if (!tag || tag->soundFormat != flv::kSoundSpeex)
        return;
    if (!m_speex) {
        m_speex = std::make_unique<SpeexDecoder>();
        if (!m_speex->open())
            return;
    }
    const QByteArray pcm = m_speex->decode(tag->payload);
    if (pcm.isEmpty())
        return;
    m_samples += pcm.size() / 2;
    if (m_playAudio) {
        if (!m_out)
            m_out = new AudioOut(this);
        m_out->play(pcm);
    }
    emit audioDecoded(pcm, timestampMs);
}

} // namespace platform::media
