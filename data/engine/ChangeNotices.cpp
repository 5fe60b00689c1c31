#include "data/engine/ChangeNotices.h"

#include <utility>

#include <QCoreApplication>
#include <QTimer>
#include <QtSql/QSqlQuery>

#include "data/engine/ChangeListener.h"
#include "data/engine/SqlHelpers.h"
#include "data/engine/StatementCache.h"

TChangeNotices& TChangeNotices::Hub() {
    // Made by whichever dataset comes first, which may be a worker's: the
    // notices belong to the program's main thread, where the lists are.
    static TChangeNotices* hub = [] {
        auto* made = new TChangeNotices();
        if (QCoreApplication* application = QCoreApplication::instance()) {
            made->moveToThread(application->thread());
        }
        return made;
    }();
    return *hub;
}

TChangeNotices::TChangeNotices(QObject* parent) : QObject(parent) {
    m_listener = new TChangeListener(this);
    m_gather = new QTimer(this);
    m_gather->setSingleShot(true);
    m_gather->setInterval(GatherMs);
    connect(m_gather, &QTimer::timeout, this, &TChangeNotices::HandOn);
    connect(m_listener, &TChangeListener::Noticed, this, &TChangeNotices::Gather);
    connect(m_listener, &TChangeListener::Missed, this, [this] {
        m_tables.clear();
        m_gather->stop();
        // Whatever ended the listening connection (a restarted server, an
        // administrator ending every session) may have ended the program's
        // own as well.
        RenewOwnConnection();
        emit EverythingChanged();
    });
    connect(m_listener, &TChangeListener::Lost, this, [this] {
        m_reachable = false;
        emit ConnectionLost();
    });
    connect(m_listener, &TChangeListener::Restored, this, &TChangeNotices::ServerBack);
}

bool TChangeNotices::Follow(const TServerAddress& address, QString* error) {
    m_reachable = true;
    return m_listener->Start(address, error);
}

void TChangeNotices::Stop() {
    m_listener->Stop();
    m_gather->stop();
    m_tables.clear();
    m_reachable = true;
}

bool TChangeNotices::IsFollowing() const {
    return m_listener->IsListening();
}

QString TChangeNotices::LostMessage() {
    return QStringLiteral(
        "与数据库服务器的连接已断开，数据没有保存。\n"
        "输入的内容仍保留在窗口中，请在连接恢复后再保存。");
}

QString TChangeNotices::LostStatusText() {
    return QStringLiteral("与数据库服务器的连接已断开，正在重新连接……");
}

QString TChangeNotices::RestoredStatusText() {
    return QStringLiteral("与数据库服务器的连接已恢复");
}

void TChangeNotices::Gather(const TChangeNotice& notice) {
    m_tables.insert(notice.table);
    if (!m_gather->isActive()) {
        m_gather->start();
    }
}

void TChangeNotices::HandOn() {
    if (m_tables.isEmpty()) {
        return;
    }
    const QSet<QString> tables = std::exchange(m_tables, {});
    emit TablesChanged(tables);
}

void TChangeNotices::ServerBack() {
    RenewOwnConnection();
    m_reachable = true;
    emit ConnectionRestored();
}

void TChangeNotices::RenewOwnConnection() {
    // Made again before anybody reads through it, its prepared statements
    // with it; the server forgot the session's settings and its temporary
    // tables.
    QSqlDatabase db = MainDatabase();
    if (!db.isValid()) {
        return;
    }
    if (db.isOpen()) {
        QSqlQuery probe(db);
        if (probe.exec(QStringLiteral("SELECT 1")) && probe.next()) {
            return;
        }
    }
    TStatementCache::ReleaseAll();
    db.close();
    if (db.open()) {
        TServerConnection::SetUpSession(db, nullptr);
    }
}
