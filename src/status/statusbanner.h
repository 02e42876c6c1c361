#pragma once

#include <QString>

class QLabel;

enum class BannerState { BannerInactive, BannerNoBroadcast, BannerListenFailed, BannerDetected };

// Shows a banner state: background colour first, then text (the version only for Detected).
void ShowBanner(QLabel &banner, BannerState state, const QString &version = {});
