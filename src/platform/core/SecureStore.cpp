#include "platform/core/SecureStore.h"

#include <QPointer>
#include <QTimer>
#include <qt6keychain/keychain.h>

namespace platform {

namespace {
void later(QObject *context, std::function<void()> fn)
{
    QPointer<QObject> ctx(context);
    const bool bound = context != nullptr;
    QTimer::singleShot(0, [ctx, bound, fn = std::move(fn)] {
        if (bound && !ctx)
            return;
        fn();
    });
}

bool backendMissing(QKeychain::Error e)
{
    return e == QKeychain::NoBackendAvailable || e == QKeychain::NotImplemented || e == QKeychain::OtherError
        || e == QKeychain::AccessDenied;
}
} // namespace

void MemorySecureStore::read(const QString &key, QObject *context, ReadCallback cb)
{
    const bool found = m_values.contains(key);
    const QString value = m_values.value(key);
    later(context, [cb, found, value] { if (cb) cb(found, value); });
}

void MemorySecureStore::write(const QString &key, const QString &value, QObject *context, DoneCallback cb)
{
    m_values.insert(key, value);
    later(context, [cb] { if (cb) cb(true); });
}

void MemorySecureStore::remove(const QString &key, QObject *context, DoneCallback cb)
{
    m_values.remove(key);
    later(context, [cb] { if (cb) cb(true); });
}

KeychainSecureStore::KeychainSecureStore(const QString &service, QObject *parent)
    : SecureStore(parent), m_service(service)
{
}

void KeychainSecureStore::read(const QString &key, QObject *context, ReadCallback cb)
{
    if (m_inMemory)
        return m_memory.read(key, context, std::move(cb));
    auto *job = new QKeychain::ReadPasswordJob(m_service, this);
    job->setInsecureFallback(false);
    job->setAutoDelete(true);
    job->setKey(key);
    QPointer<QObject> ctx(context);
    const bool bound = context != nullptr;
    connect(job, &QKeychain::Job::finished, this, [this, job, key, ctx, bound, cb](QKeychain::Job *) {
        if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound
            && backendMissing(job->error())) {
            m_inMemory = true;
            m_memory.read(key, ctx, bound && !ctx ? ReadCallback() : cb);
            return;
        }
        if (bound && !ctx)
            return;
        if (cb)
            cb(job->error() == QKeychain::NoError, job->error() == QKeychain::NoError ? job->textData() : QString());
    });
    job->start();
}

void KeychainSecureStore::write(const QString &key, const QString &value, QObject *context, DoneCallback cb)
{
    if (m_inMemory)
        return m_memory.write(key, value, context, std::move(cb));
    auto *job = new QKeychain::WritePasswordJob(m_service, this);
    job->setInsecureFallback(false);
    job->setAutoDelete(true);
    job->setKey(key);
    job->setTextData(value);
    QPointer<QObject> ctx(context);
    const bool bound = context != nullptr;
    connect(job, &QKeychain::Job::finished, this, [this, job, key, value, ctx, bound, cb](QKeychain::Job *) {
        if (job->error() != QKeychain::NoError && backendMissing(job->error())) {
            m_inMemory = true;
            m_memory.write(key, value, ctx, bound && !ctx ? DoneCallback() : cb);
            return;
        }
        if (bound && !ctx)
            return;
        if (cb)
            cb(job->error() == QKeychain::NoError);
    });
    job->start();
}

void KeychainSecureStore::remove(const QString &key, QObject *context, DoneCallback cb)
{
    if (m_inMemory)
        return m_memory.remove(key, context, std::move(cb));
    auto *job = new QKeychain::DeletePasswordJob(m_service, this);
    job->setInsecureFallback(false);
    job->setAutoDelete(true);
    job->setKey(key);
    QPointer<QObject> ctx(context);
    const bool bound = context != nullptr;
    connect(job, &QKeychain::Job::finished, this, [this, job, key, ctx, bound, cb](QKeychain::Job *) {
        if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound
            && backendMissing(job->error())) {
            m_inMemory = true;
            m_memory.remove(key, ctx, bound && !ctx ? DoneCallback() : cb);
            return;
        }
        if (bound && !ctx)
            return;
        if (cb)
            cb(job->error() == QKeychain::NoError || job->error() == QKeychain::EntryNotFound);
    });
    job->start();
}

} // namespace platform
