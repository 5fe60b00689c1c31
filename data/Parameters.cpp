/*
 * Keeps named settings as rows of SYS_ID_TABLE, with the name in NAME_ID and the value in AUTO_ID,
 * and keeps the item query's title in its SYS_PROGRAM_TABLE row. Reads return a TRead that carries
 * the value or its failure. ParameterValue and IsParameterOn take only the value, and SetParameter
 * is the only function that tells the user of a failure.
 */
#include "data/Parameters.h"

#include "data/MessageBoxes.h"
#include "data/ProgramNames.h"
#include "data/engine/DatabaseError.h"
#include "data/engine/SqlHelpers.h"

TRead<QString> ReadParameter(const QString& name) {
    return ReadText(QStringLiteral("SELECT AUTO_ID FROM SYS_ID_TABLE WHERE NAME_ID = ?"), {name});
}

QString ParameterValue(const QString& name) {
    return ReadParameter(name).Value();
}

bool IsParameterOn(const QString& name) {
    return ParameterValue(name) == QStringLiteral("是");
}

bool SetParameter(const QString& name, const QString& value) {
    bool ok = false;
    const TRead<double> count =
        ReadNumber(QStringLiteral("SELECT COUNT(NAME_ID) FROM SYS_ID_TABLE WHERE NAME_ID = ?"), {name});
    // The name is counted first, so an existing row is updated and a new name is inserted. When
    // the count itself cannot be read, nothing is written and ok stays false.
    if (count) {
        ok = *count > 0 ? Execute(QStringLiteral("UPDATE SYS_ID_TABLE SET AUTO_ID = ?  WHERE NAME_ID = ?"),
                                  {value, name})
                        : Execute(QStringLiteral("INSERT INTO SYS_ID_TABLE(NAME_ID,AUTO_ID) VALUES(?,?)"),
                                  {name, value});
    }
    if (!ok) {
        Information(QStringLiteral("参数保存过程发生错误"));
    }
    return ok;
}

TRead<QString> ReadStoredDetailTitle() {
    return ReadText(
        QStringLiteral("SELECT PROGRAM_NAME FROM SYS_PROGRAM_TABLE WHERE COMPOSE_ID = 1 And PROGRAM_ID = 3"));
}

bool StoreDetailTitle(const QString& title) {
    return Execute(
        QStringLiteral(
            "UPDATE SYS_PROGRAM_TABLE SET PROGRAM_NAME = ? WHERE COMPOSE_ID = 1 And PROGRAM_ID = 3"),
        {title + ProgramNames::ItemQuerySuffix});
}
