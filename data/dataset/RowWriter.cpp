/*
 * Writes and deletes the rows of a TQDQuery through a TStatementCache, each inside its own
 * savepoint. Write optionally runs the caller's first step and then writes either directly with
 * generated statements or through the update object's statements. CheckStorable checks the edit
 * buffer and keeps each column's stored form in m_stored. WriteDirect reuses those forms, and
 * WrittenValues exposes them after a direct write that used them. When the table has the row
 * version column, updates and deletes match on key plus save count, and a miss goes to Stale to
 * tell a deleted row from one saved elsewhere.
 */
#include "data/dataset/RowWriter.h"

#include <QtSql/QSqlQuery>

#include "data/dataset/FieldValues.h"
#include "data/dataset/QDQuery.h"
#include "data/engine/DatabaseError.h"
#include "data/engine/SqlHelpers.h"
#include "data/engine/StatementCache.h"

namespace {

const QString SaveFailed = QStringLiteral("数据保存过程发生错误");
const QString DeleteFailed = QStringLiteral("数据删除过程发生错误");
const QString DeletedElsewhere = QStringLiteral("该记录已被其它用户删除或在其它窗口被删除");

}  // namespace

TRowWriter::TRowWriter(TQDQuery& query, TStatementCache& statements)
    : m_query(query), m_statements(statements) {}

// Without a table name or key columns, only the update object's statements can write the row.
bool TRowWriter::IsDirect() const {
    // The database file and the server take the same statements of rows.
    return (m_query.SqlType == TSqlType::urStandard || m_query.SqlType == TSqlType::urPostgreSQL) &&
           !m_query.TableName().isEmpty() && !m_query.m_keyColumns.isEmpty();
}

// The detail goes only to the OnUpdateError handler, if one is set; the returned refusal carries
// just the message.
TQueryResult TRowWriter::Failed(const QString& message, const QString& detail) const {
    if (m_query.OnUpdateError) {
        m_query.OnUpdateError(detail);
    }
    return TQueryResult::Refused(message);
}

// Key values follow the order of m_keyFieldIndexes and are converted to their stored form, so they
// bind the same way as the written columns.
QVariantList TRowWriter::KeyValues(const TRow& row) const {
    QVariantList values;
    for (int index : m_query.m_keyFieldIndexes) {
        values.append(TFieldValues::StorageValue(m_query.m_fields[index].kind, row.value(index)));
    }
    return values;
}

// With UpDateTable set, the table name is put into the statement before Prepare collects the
// parameter names into names.
QString TRowWriter::StatementOf(const QString& statement, QStringList* names) const {
    const QString table =
        m_query.UpDateTable ? TQDUpdateSql::WithTable(statement, m_query.TableName()) : statement;
    return TQDUpdateSql::Prepare(table, names);
}

// Both flags are cleared first, so a refused column leaves m_storedReady false and the next
// WriteDirect converts the edit values itself.
TQueryResult TRowWriter::CheckStorable() {
    const TEditBuffer& edit = m_query.m_edit;
    m_storedReady = false;
    m_storedWritten = false;
    m_stored.resize(m_query.FieldCount());
    const TRow& values = edit.Values();
    static const QVariant none;
    for (int i = 0; i < m_query.FieldCount(); ++i) {
        const TQDField& field = m_query.m_fields[i];
        if (!field.inTable) {
            continue;
        }
        // The edit buffer may hold fewer values than there are fields; the missing ones count as
        // an empty QVariant.
        const QVariant& value = i < values.size() ? values.at(i) : none;
        // Empty values are stored in their converted form without further checks.
        if (TFieldValues::IsEmpty(value)) {
            m_stored[i] = TFieldValues::StorageValue(field.kind, value);
            continue;
        }
        // A text column's text is stored as it is: most columns of a saved
        // row are texts, and a save is made for every filed row.
        const bool asItIs = field.kind == TFieldKind::Text && value.typeId() == QMetaType::QString;
        m_stored[i] = asItIs ? value : TFieldValues::StorageValue(field.kind, value);
        const QVariant& stored = m_stored.at(i);
        // The label is looked up only for a value that is refused.
        const auto label = [&] { return m_query.DisplayLabel(field.name); };
        QString problem;
        if (field.kind == TFieldKind::Text) {
            // The first call passes an empty label only to learn whether there is a problem; the
            // display label is looked up for the message only when there is one.
            if (!TSchemaCatalogue::TextProblem(QString(), stored.toString(), field.width).isEmpty())
                problem = TSchemaCatalogue::TextProblem(label(), stored.toString(), field.width);
        } else if (field.kind == TFieldKind::Date && !TFieldValues::ParseDate(stored.toString()).isValid()) {
            problem = label() + QStringLiteral("是错误的数据");
        } else if ((field.kind == TFieldKind::Float || field.kind == TFieldKind::Integer) &&
                   stored.typeId() == QMetaType::QString) {
            problem = label() + QStringLiteral("是错误的数据");
        }
        if (!problem.isEmpty()) {
            // The first refused column ends the check, and m_storedReady stays false.
            return TQueryResult::Refused(problem, field.name);
        }
    }
    m_storedReady = true;
    return TQueryResult::Done();
}

TQueryResult TRowWriter::Write(const std::function<TQueryResult()>& first) {
    if (!IsDirect() && m_query.UpdateObject.IsEmpty()) {
        return TQueryResult::Refused(QStringLiteral("没有TableName或LSQLEND"));
    }
    m_storedWritten = false;
    // The savepoint opens before first runs, so whatever first reads or writes is rolled back
    // together with the row.
    TSavepoint savepoint(QStringLiteral("QDSAVE"));
    if (!savepoint.IsActive()) {
        return TQueryResult::Refused(SaveFailureMessage(LastStatementError(), SaveFailed));
    }
    if (first) {
        if (const TQueryResult before = first(); !before.Ok()) {
            // The kept stored forms are dropped so that no later write uses them without a fresh
            // check.
            m_storedReady = false;
            savepoint.Rollback();
            return before;
        }
    }
    const bool direct = IsDirect();
    // Captured before writing because m_storedReady is cleared right after. m_storedWritten
    // becomes true only when the direct write used the checked forms and the savepoint was
    // released.
    const bool fromStored = direct && m_storedReady;
    const TQueryResult written = direct ? WriteDirect() : WriteThroughUpdateObject();
    m_storedReady = false;
    if (!written.Ok()) {
        savepoint.Rollback();
        return written;
    }
    if (!savepoint.Release()) {
        return TQueryResult::Refused(SaveFailureMessage(LastStatementError(), SaveFailed));
    }
    m_storedWritten = fromStored;
    return written;
}

TQueryResult TRowWriter::WriteDirect() {
    const TEditBuffer& edit = m_query.m_edit;
    const bool inserting = m_query.State() == TDataSetState::Insert;
    const QString table = m_query.TableName();
    // The key condition and the existence query are rebuilt only when the table or its key columns
    // change.
    if (m_keyFor != table || m_keyColumns != m_query.m_keyColumns) {
        m_keyFor = table;
        m_keyColumns = m_query.m_keyColumns;
        m_condition = KeyCondition(m_keyColumns);
        // Whether the row is there is all the write needs to know of it.
        m_select = QStringLiteral("SELECT 1 FROM ") + table + QStringLiteral("  WHERE ") + m_condition;
    }
    const QString& condition = m_condition;
    const QString& select = m_select;
    // An insert finds its key in the new values; an update uses the old values so that it finds
    // the row as it was read, even when the key columns were edited.
    const QVariantList keyValues = KeyValues(inserting ? edit.Values() : edit.Old());
    // A row that counts its saves is updated only at the count it was read
    // with: no statement is needed beforehand to find it.
    const int version = inserting ? -1 : VersionIndex();
    // A list that only appends leaves a repeated key to the table's own key,
    // which refuses the insert: one statement less for every imported row.
    if (version < 0 && (!inserting || !m_query.AppendOnly)) {
        const std::optional<bool> found = m_statements.Exists(select, keyValues);
        // No value means the query itself failed.
        if (!found) {
            return Failed(SaveFailed, m_statements.LastError().text());
        }
        if (!inserting && !*found) {
            return TQueryResult::Refused(DeletedElsewhere);
        }
        if (inserting && *found) {
            // Another row already has this key: writing over it would lose it.
            return Failed(SaveFailed, QStringLiteral("duplicate key"));
        }
    }
    QVariantList values;
    for (int i = 0; i < m_query.FieldCount(); ++i) {
        const TQDField& field = m_query.m_fields[i];
        // The save count column is left out because UpdateStatement increments it in SQL. On
        // insert, version is -1, so every in-table column is bound, matching the column list of
        // InsertStatement.
        if (field.inTable && i != version)
            values.append(m_storedReady ? m_stored.at(i)
                                        : TFieldValues::StorageValue(field.kind, edit.Value(i)));
    }
    QString statement = inserting ? InsertStatement() : UpdateStatement(condition);
    // Bind order follows the statement: SET values, then the key values of the WHERE condition,
    // then the count the row was read with.
    if (!inserting)
        values += keyValues;
    // If the row was read with count 7, the update matches only where the stored count is 7 and
    // sets it to 8. The edit buffer then holds 8, so the next save of the same row matches.
    const qlonglong readAt = version >= 0 ? edit.OldValue(version).toLongLong() : 0;
    if (version >= 0)
        values.append(readAt);
    int changed = 0;
    if (!m_statements.Write(statement, values, &changed)) {
        return Failed(SaveFailureMessage(m_statements.LastError(), SaveFailed),
                      m_statements.LastError().text());
    }
    if (version >= 0) {
        // Zero changed rows means the key is gone or the count has moved on since the row was
        // read.
        if (changed == 0) {
            return Stale(keyValues, false);
        }
        // The list goes on from the count this save left.
        m_query.m_edit.SetValue(version, readAt + 1);
        if (m_storedReady)
            m_stored[version] = readAt + 1;
    }
    // After an insert, the row is looked up again by its key. If it is not found, the insert did
    // not take effect, and the refusal points to a damaged index.
    if (inserting) {
        const std::optional<bool> stored = m_statements.Exists(select, KeyValues(edit.Values()));
        if (!stored || !*stored) {
            return Failed(
                QStringLiteral("数据保存过程发生错误,可能数据库索引已损坏，请先修复损坏的数据库索引"),
                QString());
        }
    }
    return TQueryResult::Done();
}

// The statements depend only on the table and its columns, which stay as
// they are while the list is open: they are made once, not for every row.
QString TRowWriter::InsertStatement() {
    const QString table = m_query.TableName();
    // Cached by table name and field count; an insert always binds every in-table column in field
    // order.
    if (m_insertFor != table || m_insertColumns != m_query.FieldCount()) {
        QStringList columns, marks;
        for (int i = 0; i < m_query.FieldCount(); ++i) {
            if (m_query.m_fields[i].inTable) {
                columns.append(m_query.m_fields[i].name);
                marks.append(QStringLiteral("?"));
            }
        }
        m_insert = QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") +
                   columns.join(QLatin1Char(',')) + QStringLiteral(") VALUES (") +
                   marks.join(QLatin1Char(',')) + QLatin1Char(')');
        m_insertFor = table;
        m_insertColumns = m_query.FieldCount();
    }
    return m_insert;
}

// Rebuilt on each call from the in-table columns, leaving out the save count column.
QString TRowWriter::UpdateStatement(const QString& condition) const {
    QStringList sets;
    const int version = VersionIndex();
    for (int i = 0; i < m_query.FieldCount(); ++i) {
        if (m_query.m_fields[i].inTable && i != version)
            sets.append(m_query.m_fields[i].name + QStringLiteral(" = ?"));
    }
    QString statement = QStringLiteral("UPDATE ") + m_query.TableName() + QStringLiteral(" SET ") +
                        sets.join(QLatin1Char(','));
    if (version < 0) {
        return statement + QStringLiteral(" WHERE ") + condition;
    }
    // Rows written before saves were counted count as never saved.
    const QString count =
        QStringLiteral("COALESCE(") + m_query.m_fields[version].name + QStringLiteral(", 0)");
    return statement + QLatin1Char(',') + m_query.m_fields[version].name + QStringLiteral(" = ") + count +
           QStringLiteral(" + 1 WHERE ") + condition + QStringLiteral(" AND ") + count +
           QStringLiteral(" = ?");
}

int TRowWriter::VersionIndex() const {
    // -1 also when the column is present in the query but not stored in the table.
    const int index = m_query.FieldIndex(QLatin1String(TSchemaCatalogue::RowVersionColumn));
    return index >= 0 && m_query.m_fields[index].inTable ? index : -1;
}

TQueryResult TRowWriter::Stale(const QVariantList& keyValues, bool deleting) {
    const QString table = m_query.TableName();
    // Editor and date are read only when the catalogue has both columns; otherwise the query only
    // tests whether the row exists.
    const bool stamped = TSchemaCatalogue::Column(table, QStringLiteral("EDIT_NAME")) &&
                         TSchemaCatalogue::Column(table, QStringLiteral("EDIT_DATE"));
    const std::optional<QVariantList> found = m_statements.FirstRow(
        QStringLiteral("SELECT ") + (stamped ? QStringLiteral("EDIT_NAME, EDIT_DATE") : QStringLiteral("1")) +
            QStringLiteral(" FROM ") + table + QStringLiteral(" WHERE ") + KeyCondition(m_query.m_keyColumns),
        keyValues);
    if (!found) {
        return Failed(deleting ? DeleteFailed : SaveFailed, m_statements.LastError().text());
    }
    // No row for the key means it was deleted rather than saved elsewhere.
    if (found->isEmpty()) {
        // Nothing to read again: the edit stays in the window to be copied or given up.
        return TQueryResult::Refused(DeletedElsewhere);
    }
    const QString who = stamped ? found->at(0).toString().trimmed() : QString();
    const QString when = stamped ? TFieldValues::LiteralText(found->at(1)) : QString();
    const QString changed = who.isEmpty() ? QStringLiteral("该记录已被其它用户修改")
                                          : QStringLiteral("该记录已被 %1 于 %2 修改").arg(who, when);
    // Stale marks this refusal apart from the others so that the caller can react to it.
    TQueryResult result = TQueryResult::Refused(
        changed + (deleting ? QStringLiteral(",本次删除未进行") : QStringLiteral(",本窗口中的修改未保存")));
    result.Stale = true;
    return result;
}

TQueryResult TRowWriter::WriteThroughUpdateObject() {
    const TEditBuffer& edit = m_query.m_edit;
    const bool editing = m_query.State() == TDataSetState::Edit;
    QStringList names;
    const QString statement =
        StatementOf(editing ? m_query.UpdateObject.ModifySQL : m_query.UpdateObject.InsertSQL, &names);
    // Each parameter name resolves to a column. Old values are used only when editing, so an
    // insert binds new values for both kinds of parameter. Unknown columns bind a null QVariant.
    const QVariantList values = ParameterValues(names, [&](const QString& column, bool old) {
        const int index = m_query.FieldIndex(column);
        if (index < 0) {
            return QVariant();
        }
        const TRow& source = old && editing ? edit.Old() : edit.Values();
        return TFieldValues::StorageValue(m_query.m_fields[index].kind, source.value(index));
    });
    QSqlQuery* query = m_statements.Run(statement, values);
    if (!query) {
        return Failed(SaveFailureMessage(m_statements.LastError(), SaveFailed),
                      m_statements.LastError().text());
    }
    // An edit that touched no row counts as deleted elsewhere; an insert is not checked this way.
    const bool touched = query->numRowsAffected() != 0;
    query->finish();
    if (!touched && editing) {
        return TQueryResult::Refused(DeletedElsewhere);
    }
    return TQueryResult::Done();
}

TQueryResult TRowWriter::DeleteDetailRows(const TRow& row) {
    if (m_query.DetailTable.isEmpty()) {
        return TQueryResult::Done();
    }
    // The detail dataset is closed before its rows are deleted, whether or not the deletion then
    // succeeds.
    if (m_query.QyDetail) {
        m_query.QyDetail->Close();
    }
    if (m_query.KeyValue.isEmpty()) {
        return TQueryResult::Refused(QStringLiteral("没有KeyValue 属性"));
    }
    // The row's key value is bound in its literal text form.
    const QString keyValue = TFieldValues::LiteralText(row.value(m_query.FieldIndex(m_query.KeyValue)));
    if (!Execute(QStringLiteral("DELETE FROM ") + m_query.DetailTable + QStringLiteral(" WHERE ") +
                     m_query.KeyValue + QStringLiteral(" = ?"),
                 {keyValue})) {
        return TQueryResult::Refused(SaveFailureMessage(
            LastStatementError(), m_query.DetailDError + QStringLiteral("删除过程发生错误")));
    }
    return TQueryResult::Done();
}

TQueryResult TRowWriter::Delete(const TRow& row) {
    // The row and its detail rows go together or not at all.
    TSavepoint savepoint(QStringLiteral("QDDELETE"));
    if (!savepoint.IsActive()) {
        return TQueryResult::Refused(SaveFailureMessage(LastStatementError(), DeleteFailed));
    }
    const TQueryResult details = DeleteDetailRows(row);
    if (!details.Ok()) {
        savepoint.Rollback();
        return details;
    }
    QString statement;
    QVariantList values;
    // The save count path is taken only for direct writes.
    const int version = IsDirect() ? VersionIndex() : -1;
    if (version >= 0) {
        // Deleted only as it was read: a row saved elsewhere since is kept.
        const QVariantList keyValues = KeyValues(row);
        int changed = 0;
        if (!m_statements.Write(QStringLiteral("DELETE FROM ") + m_query.TableName() +
                                    QStringLiteral(" WHERE ") + KeyCondition(m_query.m_keyColumns) +
                                    QStringLiteral(" AND COALESCE(") + m_query.m_fields[version].name +
                                    QStringLiteral(", 0) = ?"),
                                keyValues + QVariantList{row.value(version).toLongLong()}, &changed)) {
            const QSqlError error = m_statements.LastError();
            savepoint.Rollback();
            return TQueryResult::Refused(SaveFailureMessage(error, DeleteFailed));
        }
        if (changed == 0) {
            // Stale runs its query inside the savepoint; the rollback afterwards also undoes the
            // detail rows already deleted.
            const TQueryResult stale = Stale(keyValues, true);
            savepoint.Rollback();
            return stale;
        }
        if (!savepoint.Release()) {
            return TQueryResult::Refused(SaveFailureMessage(LastStatementError(), DeleteFailed));
        }
        return TQueryResult::Done();
    }
    if (IsDirect()) {
        statement = QStringLiteral("DELETE FROM ") + m_query.TableName() + QStringLiteral("  WHERE ") +
                    KeyCondition(m_query.m_keyColumns);
        values = KeyValues(row);
    } else {
        QStringList names;
        statement = StatementOf(m_query.UpdateObject.DeleteSQL, &names);
        values = ParameterValues(names, [&](const QString& column, bool) {
            const int index = m_query.FieldIndex(column);
            return index >= 0 ? TFieldValues::StorageValue(m_query.m_fields[index].kind, row.value(index))
                              : QVariant();
        });
    }
    // An empty delete statement, a failed statement or a failed release all roll back, including
    // any detail rows. The error is read before the rollback runs.
    if (statement.isEmpty() || !Execute(statement, values) || !savepoint.Release()) {
        const QSqlError error = LastStatementError();
        savepoint.Rollback();
        return TQueryResult::Refused(SaveFailureMessage(error, DeleteFailed));
    }
    return TQueryResult::Done();
}
