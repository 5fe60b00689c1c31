/*
 * A status-bar label that tracks whether the change-notice service can reach the server. On loss
 * it shows the lost text in red and stays up. On return it shows the restored text in green, and a
 * single-shot timer clears and hides it after RestoredShownMs (10 000 ms).
 */
#include "framework/ConnectionStatus.h"

#include <QTimer>

#include "data/engine/ChangeNotices.h"

TConnectionStatus::TConnectionStatus(TChangeNotices& notices, QWidget* parent) : QLabel(parent) {
    setObjectName(QStringLiteral("ConnectionStatus"));
    setAlignment(Qt::AlignCenter);
    m_fade = new QTimer(this);
    m_fade->setSingleShot(true);
    m_fade->setInterval(RestoredShownMs);
    connect(m_fade, &QTimer::timeout, this, [this] {
        clear();
        hide();
    });
    connect(&notices, &TChangeNotices::ConnectionLost, this, [this] {
        // A loss arriving within the 10 s after a restore must cancel the pending fade, or the
        // timer would hide the red text while the server is still unreachable.
        m_fade->stop();
        Show(TChangeNotices::LostStatusText(), QStringLiteral("#b00000"));
    });
    connect(&notices, &TChangeNotices::ConnectionRestored, this, [this] {
        Show(TChangeNotices::RestoredStatusText(), QStringLiteral("#006000"));
        m_fade->start();
    });
    // The signals only report changes, so the starting state is read once here: shown as lost, or
    // hidden.
    if (!notices.IsReachable()) {
        Show(TChangeNotices::LostStatusText(), QStringLiteral("#b00000"));
    } else {
        hide();
    }
}

void TConnectionStatus::Show(const QString& text, const QString& color) {
    setText(text);
    setStyleSheet(QStringLiteral("QLabel { color: %1; font-weight: bold; padding: 0 8px; }").arg(color));
    show();
}
