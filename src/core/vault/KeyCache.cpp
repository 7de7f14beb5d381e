/*
 * Derives keys for sealed files off the main thread and remembers those this run has met, by salt
 * and parameters. deriveAway runs the derivation on a worker thread while a local event loop
 * spins. KeyCache::keyFor looks in its list first and derives only on a miss, storing the result
 * (failure included). A header is therefore derived at most once while it stays among the newest
 * eight.
 */
#include "core/vault/KeyCache.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <algorithm>
#include <system_error>
#include <thread>

namespace {

constexpr size_t kMostKeys = 8; // files sealed again and again elsewhere: the newest are kept

} // namespace

ResultWith<sealedformat::KeyPtr> deriveAway(const QString& password, const sealedformat::Header& header,
                                            const BusyReport& busy)
{
    const QCoreApplication* app = QCoreApplication::instance();
    // With no application, or when called off the main thread, there is no event loop to keep
    // alive, so the key is derived right here and the call blocks.
    if (!app || QThread::currentThread() != app->thread())
        return sealedformat::keyFor(password, header);
    ResultWith<sealedformat::KeyPtr> derived;
    QEventLoop loop;
    std::thread worker;
    try {
        worker = std::thread([&] {
            derived = sealedformat::keyFor(password, header);
            // Queued, so quit runs in the loop's thread; if the worker finishes before exec
            // starts, the posted call waits and still ends the loop once exec runs.
            QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
        });
    } catch (const std::system_error&) {
        return sealedformat::keyFor(password, header); // no thread to be had: here, then
    }
    if (busy)
        busy(true);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    // The loop ends only after the worker posted quit, so join returns at once and derived is
    // fully written before it is returned.
    worker.join();
    if (busy)
        busy(false);
    return derived;
}

void KeyCache::add(const sealedformat::KeyPtr& key)
{
    if (!key)
        return;
    for (const Known& k : m_known)
        if (k.salt == key->salt() && k.params == key->params())
            return;
    ResultWith<sealedformat::KeyPtr> known;
    known.value = key;
    m_known.push_back({key->salt(), key->params(), known});
    // The vector keeps the order keys were added, so a ninth key pushes out the one added
    // earliest.
    if (m_known.size() > kMostKeys)
        m_known.erase(m_known.begin());
}

bool KeyCache::has(const sealedformat::Header& header) const
{
    return std::any_of(m_known.begin(), m_known.end(),
                       [&](const Known& k) { return k.salt == header.salt && k.params == header.params; });
}

ResultWith<sealedformat::KeyPtr> KeyCache::keyFor(const QString& master, const sealedformat::Header& header,
                                                  const BusyReport& busy)
{
    for (const Known& k : m_known)
        if (k.salt == header.salt && k.params == header.params)
            return k.key;
    ResultWith<sealedformat::KeyPtr> key = deriveAway(master, header, busy);
    // A failed derivation is kept too, so has() reports it and a later keyFor returns the same
    // failure without deriving again.
    m_known.push_back({header.salt, header.params, key});
    if (m_known.size() > kMostKeys)
        m_known.erase(m_known.begin());
    return key;
}
