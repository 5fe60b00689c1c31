#include "data/engine/ChangeTriggers.h"

#include <QtSql/QSqlError>
#include <QtSql/QSqlQuery>

#include "data/engine/SchemaCatalogue.h"

namespace {

// The tables whose rows a list shows: not the history, the stored files'
// pieces, the counters, the sign-on register or the files' text.
bool Followed(const QString& table) {
    static const char* const unseen[] = {"QD_HISTORY_", "QD_FILE_", "QD_NUMBER_COUNTER_", "SYS_SIGN_ON_",
                                         "QD_ATTACHMENT_TEXT_"};
    for (const char* prefix : unseen) {
        if (table.startsWith(QLatin1String(prefix), Qt::CaseInsensitive)) {
            return false;
        }
    }
    return true;
}
bool Run(QSqlDatabase& db, const QString& statement, QString* error) {
    QSqlQuery query(db);
    if (query.exec(statement)) {
        return true;
    }
    if (error) {
        *error = query.lastError().text() + QStringLiteral(": ") + statement;
    }
    return false;
}

// The notice of one statement: {"t": table} alone, or with "k", the keys of
// the rows it wrote (for a change of key, the old and the new), each key the
// list of its columns' values as text. The transaction counts its notices in
// a setting of its own, which ends with it.
QString FunctionStatement() {
    return QStringLiteral(
               "CREATE OR REPLACE FUNCTION qd_note_change() RETURNS trigger LANGUAGE plpgsql AS $qd$\n"
               "DECLARE\n"
               "  sent integer := COALESCE(NULLIF(current_setting('qd.notices_sent', true), ''), "
               "'0')::integer;\n"
               "  key_text text;\n"
               "  keyed text;\n"
               "  source text;\n"
               "  named integer;\n"
               "  payload text;\n"
               "BEGIN\n"
               "  payload := json_build_object('t', lower(TG_TABLE_NAME))::text;\n"
               "  IF TG_NARGS > 0 AND sent < %1 THEN\n"
               "    SELECT 'json_build_array(' || string_agg(format('%I::text', a), ', ') || ')'\n"
               "      INTO key_text FROM unnest(TG_ARGV) a;\n"
               "    IF TG_OP = 'INSERT' THEN\n"
               "      source := format('SELECT %s AS k FROM qd_new_rows', key_text);\n"
               "    ELSIF TG_OP = 'DELETE' THEN\n"
               "      source := format('SELECT %s AS k FROM qd_old_rows', key_text);\n"
               "    ELSE\n"
               "      source := format('SELECT (%s)::text AS k FROM qd_new_rows UNION '\n"
               "                       'SELECT (%s)::text FROM qd_old_rows', key_text, key_text);\n"
               "    END IF;\n"
               "    EXECUTE format('SELECT count(*), json_agg(k::json)::text FROM (%s LIMIT %2) r', source)\n"
               "      INTO named, keyed;\n"
               "    IF named = 0 THEN\n"
               "      RETURN NULL;\n"
               "    END IF;\n"
               "    IF named < %2 AND length(keyed) < 6000 THEN\n"
               "      payload := json_build_object('t', lower(TG_TABLE_NAME), 'k', keyed::json)::text;\n"
               "    END IF;\n"
               "    PERFORM set_config('qd.notices_sent', (sent + 1)::text, true);\n"
               "  END IF;\n"
               "  PERFORM pg_notify('%3', payload);\n"
               "  RETURN NULL;\n"
               "END\n"
               "$qd$")
        .arg(TChangeTriggers::KeyedNotices)
        .arg(TChangeTriggers::KeyedRows + 1)
        .arg(QLatin1String(TChangeTriggers::Channel));
}

QString Quoted(const QString& name) {
    QString quoted = name.toLower();
    quoted.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}
}  // namespace

bool TChangeTriggers::Install(QSqlDatabase& db, QString* error) {
    if (!Run(db, FunctionStatement(), error)) {
        return false;
    }
    // A trigger with a table of its rows serves one kind of statement only:
    // three per table.
    struct TKind {
        const char* suffix;
        const char* event;
        const char* rows;
    };
    static constexpr TKind kinds[] = {
        {"ins", "INSERT", "NEW TABLE AS qd_new_rows"},
        {"upd", "UPDATE", "NEW TABLE AS qd_new_rows OLD TABLE AS qd_old_rows"},
        {"del", "DELETE", "OLD TABLE AS qd_old_rows"},
    };
    for (const TTableDef& table : TSchemaCatalogue::Tables()) {
        if (!Followed(table.name)) {
            // Written on the way by every save or by the program's upkeep:
            // no list shows them, and a notice of each would double the rest.
            for (const TKind& kind : kinds) {
                if (!Run(db,
                         QStringLiteral("DROP TRIGGER IF EXISTS qd_note_%1_%2 ON %3")
                             .arg(table.name.toLower(), QLatin1String(kind.suffix), table.name),
                         error)) {
                    return false;
                }
            }
            continue;
        }
        QStringList keys;
        for (const QString& key : table.KeyColumns()) {
            keys.append(Quoted(key));
        }
        for (const TKind& kind : kinds) {
            const QString trigger =
                QStringLiteral("qd_note_%1_%2").arg(table.name.toLower(), QLatin1String(kind.suffix));
            if (!Run(db,
                     QStringLiteral(
                         "CREATE OR REPLACE TRIGGER %1 AFTER %2 ON %3 REFERENCING %4 FOR EACH STATEMENT "
                         "EXECUTE FUNCTION qd_note_change(%5)")
                         .arg(trigger, QLatin1String(kind.event), table.name, QLatin1String(kind.rows),
                              keys.join(QStringLiteral(", "))),
                     error)) {
                return false;
            }
        }
    }
    return true;
}
