#pragma once

#include "notify/notifier.h"

#include <QList>

// A notifier that records what it is asked and answers only when the test says so, as a
// service on the bus answers later.
class RecordingNotifier final : public Notifier
{
public:
    struct Shown
    {
        AlertNotice notice;
        quint32 replacesId = 0;
    };

    void show(const AlertNotice &notice, quint32 replacesId) override
    {
        shows.append({notice, replacesId});
    }
    void withdraw(quint32 id) override { withdrawn.append(id); }

    // The service's answers to the calls under way and the user's doings.
    void answer(quint32 id) { Q_EMIT shown(id); }
    void fail(const QString &reason) { Q_EMIT failed(reason); }
    void click(quint32 id) { Q_EMIT defaultActionInvoked(id); }
    void closeBy(quint32 id, bool dismissed) { Q_EMIT closed(id, dismissed); }

    QList<Shown> shows;
    QList<quint32> withdrawn;
};
