/*
 * Sets up and tears down the database a test runs on. On the file edition the constructor creates
 * the database file with the installer, points the alias at the folder and connects a data module.
 * On the server it makes a TServerTestDatabase, makes it follow a fixed program clock, adds some
 * file-engine functions, installs the schema and opens the program's main connection. The
 * destructor undoes this, HandOverToProgram lets a test start the program on the server database,
 * and the Value helpers wrap the shared reads with a warning.
 */
#include "tests/support/TestDatabase.h"

#include <QDir>

#include "data/Clock.h"
#include "data/Settings.h"
#include "data/engine/DM.h"
#include "data/engine/DatabaseAlias.h"
#include "data/engine/DatabaseInstaller.h"
#include "data/engine/SqlHelpers.h"
#include "data/engine/StatementCache.h"
#include "tests/support/ServerTestDatabase.h"

void SetAliasFolder(const QString& folder) {
    WriteSetting(QLatin1String(SettingNames::DatabaseAlias), folder);
}

void RemoveAlias() {
    RemoveSetting(QLatin1String(SettingNames::DatabaseAlias));
}

// Any other value, or none, means the file edition.
bool TTestDatabase::OnServer() {
    return qEnvironmentVariable("QD_TEST_EDITION") == QLatin1String("server");
}

namespace {
// The program reads today and its time stamps from the server's clock. A
// test that fixed the program's clock gets that moment from the server too:
// the test database's own clock_timestamp(), found before the server's in
// the search path of every session of the database, answers with the
// moment in qd.test_now when it is set: to the fixed clock as the database
// is made, and by FollowClock() in the program's session afterwards.
QString ClockMoment() {
    // Seconds precision with no zone, so the server reads the literal in the session's time zone.
    return TClock::Now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

bool FollowFixedClock(QSqlDatabase& db, const QString& database, QString* error) {
    // With missing_ok true, current_setting gives null when qd.test_now was never set, and NULLIF
    // treats an emptied setting alike; both fall back to the real clock.
    if (!ExecuteOn(
            db,
            QStringLiteral("CREATE FUNCTION public.clock_timestamp() RETURNS timestamptz LANGUAGE sql "
                           "VOLATILE AS $$SELECT COALESCE(NULLIF(current_setting('qd.test_now', true), "
                           "'')::timestamptz, pg_catalog.clock_timestamp())$$"),
            error) ||
        !ExecuteOn(db, QStringLiteral("ALTER DATABASE %1 SET search_path = public, pg_catalog").arg(database),
                   error)) {
        return false;
    }
    // A program clock within a minute of real time counts as running; only one set further off
    // becomes the database default for qd.test_now.
    if (qAbs(TClock::Now().secsTo(QDateTime::currentDateTime())) < 60) {
        return true;  // the clock runs: so does the server's
    }
    return ExecuteOn(
        db, QStringLiteral("ALTER DATABASE %1 SET qd.test_now = '%2'").arg(database, ClockMoment()), error);
}
}  // namespace

void TTestDatabase::FollowClock() {
    if (OnServer()) {
        // SET lasts only for this session, the program's connection; a failure is ignored.
        Execute(QStringLiteral("SET qd.test_now = '%1'").arg(ClockMoment()));
    }
}

bool TTestDatabase::OpenOnServer(TContent content) {
    // Kept in m_server before any check, so the destructor drops the database even when setup
    // fails.
    m_server = std::make_unique<TServerTestDatabase>();
    if (!m_server->IsReady()) {
        qWarning("test database on the server: %s", qPrintable(m_server->Problem()));
        return false;
    }
    QString error;
    QSqlDatabase installing = m_server->Database();
    // Done before the main connection opens; that new session picks up the database's search path
    // and clock setting.
    if (!FollowFixedClock(installing, m_server->Address().database, &error)) {
        qWarning("test database on the server: %s", qPrintable(error));
        return false;
    }
    // The tests check what they stored with a few of the file engine's
    // functions; the test database has them too (the program uses none).
    for (const char* statement :
         {"CREATE FUNCTION group_concat_step(acc text, value anyelement, sep text) RETURNS text "
          "LANGUAGE sql IMMUTABLE AS 'SELECT CASE WHEN value IS NULL THEN acc WHEN acc IS NULL "
          "THEN value::text ELSE acc || sep || value::text END'",
          "CREATE FUNCTION group_concat_step(acc text, value anyelement) RETURNS text "
          "LANGUAGE sql IMMUTABLE AS 'SELECT group_concat_step(acc, value, '','')'",
          "CREATE AGGREGATE group_concat(anyelement, text) (SFUNC = group_concat_step, STYPE = text)",
          "CREATE AGGREGATE group_concat(anyelement) (SFUNC = group_concat_step, STYPE = text)",
          "CREATE FUNCTION ifnull(anyelement, anyelement) RETURNS anyelement LANGUAGE sql IMMUTABLE "
          "AS 'SELECT COALESCE($1, $2)'",
          "CREATE FUNCTION typeof(anyelement) RETURNS text LANGUAGE sql IMMUTABLE AS 'SELECT CASE "
          "WHEN $1 IS NULL THEN ''null'' WHEN pg_typeof($1) IN (''numeric''::regtype, ''double "
          "precision''::regtype, ''real''::regtype) THEN ''real'' WHEN pg_typeof($1) IN "
          "(''integer''::regtype, ''bigint''::regtype, ''smallint''::regtype) THEN ''integer'' "
          "WHEN pg_typeof($1) = ''bytea''::regtype THEN ''blob'' ELSE ''text'' END'"}) {
        if (!ExecuteOn(installing, QLatin1String(statement), &error)) {
            qWarning("test database on the server: %s", qPrintable(error));
            return false;
        }
    }
    // An empty database gets the clock function and helpers, but no schema and no main connection.
    if (content == TContent::Empty) {
        return true;
    }
    // The schema goes in over the test's own connection; the program's main connection, opened
    // afterwards, is the one the program reads through.
    if (!TDatabaseInstaller::Upgrade(installing, &error) ||
        !TServerConnection::Open(QLatin1String(DatabaseConnectionName), m_server->Address(), &error)) {
        qWarning("test database on the server: %s", qPrintable(error));
        return false;
    }
    return true;
}

TTestDatabase::TTestDatabase(TContent content) {
    const QString folder = Folder();
    QString error;
    if (OnServer()) {
        // The folder is made on the server too, for what the program keeps beside its database;
        // both steps must succeed for IsReady.
        m_ready = QDir().mkpath(folder) && OpenOnServer(content);
        return;
    }
    if (content == TContent::Empty) {
        // Only the folder is made and the alias is left alone, so the program's first start makes
        // its own file.
        m_ready = QDir().mkpath(folder);
        return;
    }
    if (!QDir().mkpath(folder) || !TDatabaseInstaller::CreateDatabase(TDM::DatabaseFile(folder), &error)) {
        qWarning("test database: %s", qPrintable(error));
        return;
    }
    SetAliasFolder(folder);
    m_dm = std::make_unique<TDM>();
    // A terminated module or a failed Connect leaves IsReady false; the destructor still resets
    // the module and removes the alias.
    if (m_dm->Terminated()) {
        return;
    }
    m_ready = static_cast<bool>(m_dm->Connect());
}

namespace {
void CloseMainConnection() {
    if (QSqlDatabase::contains(QLatin1String(DatabaseConnectionName))) {
        // Cached statements are released and db goes out of scope before removeDatabase, so no
        // live handle remains.
        TStatementCache::ReleaseAll();
        {
            QSqlDatabase db = MainDatabase();
            db.close();
        }
        QSqlDatabase::removeDatabase(QLatin1String(DatabaseConnectionName));
    }
}
}  // namespace

void TTestDatabase::HandOverToProgram() {
    if (!m_server) {
        return;
    }
    CloseMainConnection();
    // Remembered so the destructor removes the alias written next.
    m_handedOver = true;
    WriteSetting(QLatin1String(SettingNames::DatabaseAlias),
                 TDatabaseAlias::OfServer(m_server->Address()).Text());
}

TTestDatabase::~TTestDatabase() {
    if (m_server) {
        // Closed before m_server is reset, because its destructor force-drops the database under
        // any session still on it.
        CloseMainConnection();
        m_server.reset();
        if (m_handedOver) {
            RemoveAlias();
        }
        return;
    }
    m_dm.reset();
    // Removed whether or not the constructor set it.
    RemoveAlias();
}

QString TTestDatabase::Folder() const {
    // A root of "/tmp/x" gives "/tmp/x/QDArchives/Database"; the temporary root goes with this
    // object.
    return m_root.path() + QStringLiteral("/QDArchives/Database");
}

namespace {
template <typename T>
T Checked(const TRead<T>& read) {
    // A failed read warns with statement and error and still returns Value(), so the test's
    // comparison then fails visibly.
    if (!read) {
        qWarning("read failed: %s: %s", qUtf8Printable(read.Failure().Statement),
                 qUtf8Printable(read.Failure().Error.text()));
    }
    return read.Value();
}
}  // namespace

QString ValueText(const QString& statement, const QVariantList& values) {
    return Checked(ReadText(statement, values));
}

double ValueNumber(const QString& statement, const QVariantList& values) {
    return Checked(ReadNumber(statement, values));
}

QVariant ValueRow(const QString& statement, const QVariantList& values) {
    return Checked(ReadRow(statement, values));
}

QString FixturePath(const QString& relative) {
    // QD_TEST_DATA is not checked; when it is unset the path starts at "/".
    return qEnvironmentVariable("QD_TEST_DATA") + QLatin1Char('/') + relative;
}
