/*
 * Installs and removes a trigger that aborts chosen writes: on the file edition a trigger raising
 * ABORT, on the server a PL/pgSQL function plus a row trigger calling it. AllowWrites must get the
 * same name, and on the server the same table, as RefuseWrites.
 */
#include "tests/support/RefusedWrites.h"

#include "data/engine/SqlHelpers.h"
#include "tests/support/TestDatabase.h"

bool RefuseWrites(const QString& name, const QString& event, const QString& table, const QString& condition) {
    if (!TTestDatabase::OnServer()) {
        return Execute(
            QStringLiteral("CREATE TRIGGER %1 BEFORE %2 ON %3 %4BEGIN SELECT RAISE(ABORT, "
                           "'refused'); END")
                .arg(name, event, table,
                     condition.isEmpty() ? QString() : QStringLiteral("WHEN ") + condition + u' '));
    }
    // The server's trigger runs a function; a row trigger that lets the row
    // through hands it on.
    const QString row = event == QLatin1String("DELETE") ? QStringLiteral("OLD") : QStringLiteral("NEW");
    // The function is named after the refusal with "_refuse" appended, the name AllowWrites drops;
    // true only when both statements succeed.
    return Execute(QStringLiteral("CREATE FUNCTION %1_refuse() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                                  "IF %2 THEN RAISE EXCEPTION 'refused'; END IF; RETURN %3; END $$")
                       .arg(name, condition.isEmpty() ? QStringLiteral("true") : condition, row)) &&
           Execute(
               QStringLiteral("CREATE TRIGGER %1 BEFORE %2 ON %3 FOR EACH ROW EXECUTE FUNCTION %1_refuse()")
                   .arg(name, event, table));
}

bool AllowWrites(const QString& name, const QString& table) {
    if (!TTestDatabase::OnServer()) {
        return Execute(QStringLiteral("DROP TRIGGER %1").arg(name));
    }
    // The trigger is dropped first because the function cannot be dropped while a trigger still
    // depends on it.
    return Execute(QStringLiteral("DROP TRIGGER %1 ON %2").arg(name, table)) &&
           Execute(QStringLiteral("DROP FUNCTION %1_refuse()").arg(name));
}
