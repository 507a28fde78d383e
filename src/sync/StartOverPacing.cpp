/*
 * Spaces out repeated start-overs: begin() feeds each one to the backoff and notes when its wait
 * ends, and waitLeft() counts down to that moment on the same clock.
 */
#include "sync/StartOverPacing.h"

#include "platform/Clock.h"
#include "platform/Log.h"

namespace sw {

std::chrono::milliseconds StartOverPacing::begin(const QString &why)
{
    const QDateTime now = m_clock.now();
    // This needs the previous m_last, so it runs before the update below. The gap is measured
    // between the starts, and the longest wait of 5 minutes stays under the 10 that end a row.
    if (m_last.isValid() && m_last.msecsTo(now) > std::chrono::milliseconds(QuietAfter).count())
        m_backoff.reset();
    m_last = now;
    const std::chrono::milliseconds wait = m_backoff.next();
    m_waitEnds = now.addMSecs(wait.count());
    if (m_backoff.failures() >= Named)
        m_keepsStartingOver = true;
    logLine(QStringLiteral("[Sync] Uploading everything again and fetching from the start: "
                           "%1 (in %2 s)")
                .arg(why)
                .arg(wait.count() / 1000));
    // Equality logs this once per row, at the third start-over; the flag above stays set for later
    // ones.
    if (m_backoff.failures() == Named)
        logLine(QStringLiteral("[Sync] Started over %1 times in a row: the sync database "
                               "reads as another one at every look (a proxy in front of "
                               "servers that do not share it?)")
                    .arg(Named));
    return wait;
}

std::optional<std::chrono::milliseconds> StartOverPacing::waitLeft() const
{
    if (!m_waitEnds.isValid())
        return std::nullopt;
    const qint64 left = m_clock.now().msecsTo(m_waitEnds);
    return left > 0 ? std::optional(std::chrono::milliseconds(left)) : std::nullopt;
}

void StartOverPacing::reset()
{
    m_backoff.reset();
    m_waitEnds = {};
    m_last = {};
    m_keepsStartingOver = false;
}

} // namespace sw
