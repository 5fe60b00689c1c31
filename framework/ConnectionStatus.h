#pragma once

#include <QLabel>

class QTimer;
class TChangeNotices;

// The status bar's word on the server: from the moment it cannot be reached
// until it is back, then for a while that it is back; nothing otherwise.
class TConnectionStatus : public QLabel {
    Q_OBJECT
public:
    static constexpr int RestoredShownMs = 10000;

    explicit TConnectionStatus(TChangeNotices& notices, QWidget* parent = nullptr);

private:
    void Show(const QString& text, const QString& color);

    QTimer* m_fade = nullptr;
};
