/*
 * Reads and writes a user's seven yes/no rights for one function. A group name gives a compose id,
 * and a function name within it gives a program id; those ids and the user id pick a
 * SYS_RIGHT_TABLE row. Each Read… method returns a TRead carrying any failure; its plain twin
 * keeps only the value, which is 0, "否" or nothing granted on failure.
 */
#include "data/Rights.h"

#include <QtSql/QSqlQuery>

#include "data/engine/SqlHelpers.h"

// Kept in the order of TRightIndex, so an enum value indexes both this list and a TRights array.
const std::array<QString, 7>& TRightsStore::ColumnNames() {
    static const std::array<QString, 7> names{QStringLiteral("ADD_RIGHT"),     QStringLiteral("EDIT_RIGHT"),
                                              QStringLiteral("DELETE_RIGHT"),  QStringLiteral("BROWSE_RIGHT"),
                                              QStringLiteral("PRINT_RIGHT"),   QStringLiteral("VERIFY_RIGHT"),
                                              QStringLiteral("CURRENCY_RIGHT")};
    return names;
}

TRead<int> TRightsStore::ReadComposeId(const QString& groupName) {
    const TRead<double> id = ReadNumber(
        QStringLiteral("SELECT COMPOSE_ID FROM  SYS_COMPOSE_TABLE WHERE COMPOSE_NAME = ?"), {groupName});
    // The id is read as a number and cut to int; a failure keeps its reason and carries 0.
    return id ? TRead<int>(static_cast<int>(*id)) : TRead<int>::Failed(id.Failure(), 0);
}

TRead<int> TRightsStore::ReadProgramId(const QString& functionName, int composeId) {
    const TRead<double> id = ReadNumber(
        QStringLiteral("SELECT PROGRAM_ID FROM  SYS_PROGRAM_TABLE WHERE PROGRAM_NAME = ? and COMPOSE_ID = ?"),
        {functionName, composeId});
    return id ? TRead<int>(static_cast<int>(*id)) : TRead<int>::Failed(id.Failure(), 0);
}

int TRightsStore::ComposeId(const QString& groupName) {
    return ReadComposeId(groupName).Value();
}

int TRightsStore::ProgramId(const QString& functionName, int composeId) {
    return ReadProgramId(functionName, composeId).Value();
}

TRead<TRights> TRightsStore::ReadRights(const QString& groupName, const QString& functionName,
                                        const QString& userId) {
    // Starts with every right false, and is returned that way on any failure.
    TRights rights{};
    const TRead<int> compose = ReadComposeId(groupName);
    if (!compose) {
        return TRead<TRights>::Failed(compose.Failure(), rights);
    }
    const TRead<int> program = ReadProgramId(functionName, *compose);
    if (!program) {
        return TRead<TRights>::Failed(program.Failure(), rights);
    }
    TRead<QSqlQuery> row = ReadQuery(
        QStringLiteral(
            "SELECT * FROM  SYS_RIGHT_TABLE WHERE COMPOSE_ID = ? and PROGRAM_ID = ? and USE_ID = ?"),
        {*compose, *program, userId});
    if (!row) {
        return TRead<TRights>::Failed(row.Failure(), rights);
    }
    // With no matching row, every right stays false; with several, only the first is read.
    if (row->next()) {
        for (int i = 0; i < 7; ++i) {
            // A right is granted only when its column holds exactly "是"; any other text, or an
            // empty one, grants nothing.
            rights[i] = row->value(ColumnNames()[i]).toString() == QStringLiteral("是");
        }
    }
    return rights;
}

TRights TRightsStore::RightsOf(const QString& groupName, const QString& functionName, const QString& userId) {
    return ReadRights(groupName, functionName, userId).Value();
}

bool TRightsStore::CanBrowse(const QString& groupName, const QString& functionName, const QString& userId) {
    return RightsOf(groupName, functionName, userId)[BrowseRight];
}

TRead<QString> TRightsStore::RightValue(const QString& userId, int composeId, int programId, int index) {
    // An index outside 0..6 reads as "否" without touching the database, and this is not a failure.
    if (index < 0 || index > 6) {
        return QStringLiteral("否");
    }
    // A column name cannot be a bound parameter, so it is taken from the fixed list and set into
    // the text; the values stay bound.
    const TRead<QString> value =
        ReadText(QStringLiteral(
                     "SELECT %1 FROM SYS_RIGHT_TABLE WHERE USE_ID = ? AND COMPOSE_ID = ? AND PROGRAM_ID = ?")
                     .arg(ColumnNames()[index]),
                 {userId, composeId, programId});
    if (!value) {
        return TRead<QString>::Failed(value.Failure(), QStringLiteral("否"));
    }
    return value->isEmpty() ? QStringLiteral("否") : *value;
}

QString TRightsStore::ReadRight(const QString& userId, int composeId, int programId, int index) {
    return RightValue(userId, composeId, programId, index).Value();
}

// An index outside 0..6 writes nothing and returns false, as does a failed read of the row.
bool TRightsStore::WriteRight(const QString& userId, int composeId, int programId, int index,
                              const QString& value) {
    if (index < 0 || index > 6) {
        return false;
    }
    const QString column = ColumnNames()[index];
    const TRead<QVariant> row =
        ReadRow(QStringLiteral(
                    "SELECT * FROM SYS_RIGHT_TABLE WHERE USE_ID = ? AND COMPOSE_ID = ? AND PROGRAM_ID = ?"),
                {userId, composeId, programId});
    if (!row) {
        return false;
    }
    // A valid value means the row exists, and only the one column is updated; otherwise a new row
    // is inserted holding just that column, the others left to the table.
    if (row->isValid()) {
        return Execute(
            QStringLiteral(
                "UPDATE SYS_RIGHT_TABLE SET %1 = ? WHERE USE_ID = ? AND COMPOSE_ID = ? AND PROGRAM_ID = ? ")
                .arg(column),
            {value, userId, composeId, programId});
    }
    return Execute(
        QStringLiteral(" INSERT INTO SYS_RIGHT_TABLE(USE_ID,COMPOSE_ID,PROGRAM_ID, %1) VALUES(?, ?,?,?)")
            .arg(column),
        {userId, composeId, programId, value});
}
