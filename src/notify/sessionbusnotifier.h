#pragma once

#include "notify/notifier.h"

// The desktop's notification service on the session bus, for code that need not know D-Bus; the
// bus is not touched before the first notification.
Notifier *CreateSessionBusNotifier(const NotificationSender &sender, QObject *parent);
