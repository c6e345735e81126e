/*
 * Keeps text values under keys, in a hash or in the system keychain, and reports each result
 * through a callback. The keychain variant sends read, write and remove through one shared
 * template that starts a job and answers on its finished signal. The first job to fail for want of
 * a usable backend sets a flag; that request and the later ones then go to the memory store.
 */
#include "platform/core/SecureStore.h"

#include <QPointer>
#include <QTimer>
#include <qt6keychain/keychain.h>

namespace platform {

namespace {
void later(QObject *context, std::function<void()> fn)
{
    // The flag is taken now because a null QPointer alone cannot tell a context that was never
    // given from one since destroyed. Only the second case drops the call.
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
    // EntryNotFound is left out: it is an answer from a working backend and must not switch the
    // store to memory.
    return e == QKeychain::NoBackendAvailable || e == QKeychain::NotImplemented || e == QKeychain::OtherError
        || e == QKeychain::AccessDenied;
}
} // namespace

void MemorySecureStore::read(const QString &key, QObject *context, ReadCallback cb)
{
    // The answer is fixed at the time of the call, so a write made before the callback runs does
    // not change it.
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

template<typename Callback, typename MakeJob, typename Answer, typename InMemory>
void KeychainSecureStore::call(QObject *context, Callback cb, MakeJob makeJob, Answer answer, InMemory inMemory)
{
    if (m_inMemory)
        return inMemory(context, std::move(cb));
    QKeychain::Job *job = makeJob();
    job->setInsecureFallback(false);
    job->setAutoDelete(true);
    QPointer<QObject> ctx(context);
    const bool bound = context != nullptr;
    connect(job, &QKeychain::Job::finished, this,
            [this, ctx, bound, cb = std::move(cb), answer = std::move(answer),
             inMemory = std::move(inMemory)](QKeychain::Job *done) {
                // A context that went takes its callback with it, also when memory answers instead.
                const bool dropped = bound && !ctx;
                if (backendMissing(done->error())) {
                    // From here persistent() is false. Values written to the keychain earlier are
                    // not copied over, so reads find only what reached memory.
                    m_inMemory = true;
                    // A destroyed context leaves ctx null, which the memory store takes as no
                    // context, so the callback is emptied instead. The call itself still runs, and
                    // a write is kept.
                    inMemory(ctx, dropped ? Callback() : cb);
                    return;
                }
                if (!dropped && cb)
                    answer(*done, cb);
            });
    job->start();
}

void KeychainSecureStore::read(const QString &key, QObject *context, ReadCallback cb)
{
    // The job builder may capture by reference because it runs inside call(); the memory lambda
    // copies the key, since it may run after read() has returned.
    call(
        context, std::move(cb),
        [&] {
            auto *job = new QKeychain::ReadPasswordJob(m_service, this);
            job->setKey(key);
            return job;
        },
        [](QKeychain::Job &job, const ReadCallback &cb) {
            const bool found = job.error() == QKeychain::NoError;
            cb(found, found ? static_cast<QKeychain::ReadPasswordJob &>(job).textData() : QString());
        },
        [this, key](QObject *ctx, ReadCallback cb) { m_memory.read(key, ctx, std::move(cb)); });
}

void KeychainSecureStore::write(const QString &key, const QString &value, QObject *context, DoneCallback cb)
{
    call(
        context, std::move(cb),
        [&] {
            auto *job = new QKeychain::WritePasswordJob(m_service, this);
            job->setKey(key);
            job->setTextData(value);
            return job;
        },
        [](QKeychain::Job &job, const DoneCallback &cb) { cb(job.error() == QKeychain::NoError); },
        [this, key, value](QObject *ctx, DoneCallback cb) { m_memory.write(key, value, ctx, std::move(cb)); });
}

void KeychainSecureStore::remove(const QString &key, QObject *context, DoneCallback cb)
{
    call(
        context, std::move(cb),
        [&] {
            auto *job = new QKeychain::DeletePasswordJob(m_service, this);
            job->setKey(key);
            return job;
        },
        [](QKeychain::Job &job, const DoneCallback &cb) {
            // Removing a key that is not stored counts as done, as it does in the memory store.
            cb(job.error() == QKeychain::NoError || job.error() == QKeychain::EntryNotFound);
        },
        [this, key](QObject *ctx, DoneCallback cb) { m_memory.remove(key, ctx, std::move(cb)); });
}

} // namespace platform
