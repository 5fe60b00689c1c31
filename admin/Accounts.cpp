/*
 * Keeps the account tables behind the administration windows. Enrolment trims and checks its
 * inputs, then writes the single organisation row, the first administrator and that
 * administrator's rights inside one savepoint. Sign-on and the password change read the stored
 * hash and check the typed password against it with TPassword. The remaining functions read
 * groups, users, functions and rights, delete a user together with that user's rights, clear rows
 * left by users who are gone, and configure the query lists of the user and organisation windows.
 * Failures come back as TQueryResult refusals naming the input to focus, or as TRead failures.
 */
#include "admin/Accounts.h"

#include <QtSql/QSqlQuery>

#include "data/AuditStamps.h"
#include "data/Password.h"
#include "data/ProgramNames.h"
#include "data/QDGlobal.h"
#include "data/dataset/QDQuery.h"
#include "data/dataset/SearchCondition.h"
#include "data/dataset/UpdateSql.h"
#include "data/engine/DM.h"
#include "data/engine/DatabaseError.h"
#include "data/engine/SchemaCatalogue.h"
#include "data/engine/SqlHelpers.h"

namespace Accounts {

namespace {

// The exact words the tables store for yes, no and a user in use; the literals written inside the
// statements below must stay equal to these.
const QString Yes = QStringLiteral("是");
const QString No = QStringLiteral("否");
const QString InUse = QStringLiteral("有效");

// Turns a failed read into an error refusal that names no input.
TQueryResult ReadRefusal(const TReadFailure& failure) {
    return TQueryResult::Refused(failure.Message(), {}, TMessageKind::Error);
}

// The step that failed, and on the next line why: a cause the user can act
// on in the program's words, else the database's own.
TQueryResult WriteRefusal(const QString& step) {
    const QSqlError error = LastStatementError();
    QString reason = SaveFailureMessage(error, {});
    if (reason.isEmpty()) {
        reason = EngineWords(error);
    }
    return TQueryResult::Refused(reason.isEmpty() ? step : step + QLatin1Char('\n') + reason, {},
                                 TMessageKind::Error);
}

// What every input of enrolment must hold before anything is written. The
// width checks are those every later save of these rows makes, so that the
// organisation and user windows can save what enrolment stored.
TQueryResult CheckEnrolment(const TEnrolment& typed) {
    // Inputs arrive already trimmed by Stored, so whitespace alone counts as missing; the first
    // empty one in this order is named, e.g. company and id typed but no name refuses on
    // UserNameField.
    const struct {
        const QString& value;
        QString message;
        const QString& field;
    } required[] = {{typed.company, QStringLiteral("必须输入单位名称"), CompanyField},
                    {typed.userId, QStringLiteral("必须输入用户编号"), UserIdField},
                    {typed.userName, QStringLiteral("必须输入用户姓名"), UserNameField},
                    {typed.password, QStringLiteral("必须输入用户口令"), PasswordField},
                    {typed.confirm, QStringLiteral("必须确认用户口令"), ConfirmField}};
    for (const auto& input : required) {
        if (input.value.isEmpty()) {
            return TQueryResult::Refused(input.message, input.field);
        }
    }
    // A mismatch is reported on the password input, not on the confirmation.
    if (typed.password != typed.confirm) {
        return TQueryResult::Refused(QStringLiteral("口令确认错误"), PasswordField);
    }
    // Each value is measured against its column in the schema catalogue; when the catalogue has no
    // such column, problem stays empty and the value passes.
    const struct {
        const char* table;
        const QString& field;
        const QString& value;
        QString label;
    } stored[] = {{"SYS_COMPANY_TABLE", CompanyField, typed.company, QStringLiteral("单位名称")},
                  {"SYS_USER_TABLE", UserIdField, typed.userId, QStringLiteral("用户编号")},
                  {"SYS_USER_TABLE", UserNameField, typed.userName, QStringLiteral("用户姓名")}};
    for (const auto& input : stored) {
        const TColumnDef* column = TSchemaCatalogue::Column(QLatin1String(input.table), input.field);
        const QString problem =
            column ? TSchemaCatalogue::WidthProblem(*column, input.value, input.label) : QString();
        if (!problem.isEmpty()) {
            return TQueryResult::Refused(problem, input.field);
        }
    }
    return TQueryResult::Done();
}

// The one organisation row, added or renamed.
TQueryResult StoreCompany(const QString& company) {
    // Any existing row at all means the name is updated, so a second enrolment renames the
    // organisation instead of adding one.
    const TRead<double> count =
        ReadNumber(QStringLiteral("SELECT COUNT(COMPANY_ID) FROM SYS_COMPANY_TABLE "));
    if (!count) {
        return ReadRefusal(count.Failure());
    }
    // The UPDATE has no WHERE and so renames every row; an insert always uses the id 000001.
    const bool stored =
        *count > 0
            ? Execute(QStringLiteral("UPDATE SYS_COMPANY_TABLE SET COMPANY_NAME = ?"), {company})
            : Execute(
                  QStringLiteral("INSERT INTO SYS_COMPANY_TABLE(COMPANY_ID,COMPANY_NAME) VALUES('000001',?)"),
                  {company});
    return stored ? TQueryResult::Done() : WriteRefusal(QStringLiteral("单位名称注册错误"));
}

TQueryResult StoreAdministrator(const QString& id, const QString& name, const QString& password) {
    // Hashing comes first, so an empty hash refuses before any row is touched.
    const QString hash = TPassword::Hash(password);
    if (hash.isEmpty()) {
        return TQueryResult::Refused(QStringLiteral("用户注册错误"), {}, TMessageKind::Error);
    }
    // Deleting the id first makes enrolment over an existing id replace that user; the new row is
    // marked a system user and in use, with the name as creator and QDGlobal::StartDateText as
    // creation date.
    if (!Execute(QStringLiteral("DELETE  FROM SYS_USER_TABLE WHERE USE_ID = ?"), {id}) ||
        !Execute(QStringLiteral("INSERT INTO SYS_USER_TABLE(USE_PASSWORD,USE_ID,USE_NAME,SYS_USER,STOP_RIGHT,"
                                "CREATE_NAME,CREATE_DATE) VALUES(?,?,?,'是','有效',?,?)"),
                 {hash, id, name, name, QDGlobal::StartDateText})) {
        return WriteRefusal(QStringLiteral("用户注册错误"));
    }
    return TQueryResult::Done();
}

// Every right of the functions enrolment grants, and nobody else's rights.
TQueryResult StoreAdministratorRights(const QString& id) {
    // Clears the rights of every user, not only this id, before granting anything.
    if (!Execute(QStringLiteral("DELETE FROM SYS_RIGHT_TABLE"))) {
        return WriteRefusal(QStringLiteral("用户权限注册错误"));
    }
    // Only programs flagged grantedAtEnrolment get a row, each with all seven right columns set to
    // yes.
    for (const ProgramNames::TDeliveredProgram& program : ProgramNames::DeliveredPrograms()) {
        if (!program.grantedAtEnrolment) {
            continue;
        }
        if (!Execute(QStringLiteral(
                         "INSERT INTO SYS_RIGHT_TABLE(USE_ID,COMPOSE_ID,PROGRAM_ID,ADD_RIGHT,EDIT_RIGHT,"
                         "DElETE_RIGHT,BROWSE_RIGHT,PRINT_RIGHT,VERIFY_RIGHT,CURRENCY_RIGHT)VALUES(?,?,?,"
                         "'是','是','是','是','是','是','是')"),
                     {id, program.composeId, program.programId})) {
            return WriteRefusal(QStringLiteral("用户权限注册错误"));
        }
    }
    return TQueryResult::Done();
}

}  // namespace

TEnrolment Stored(const TEnrolment& typed) {
    // Every input is trimmed, passwords included, and the id is upper-cased; SignOn upper-cases
    // the entry to match ids stored this way.
    return {typed.company.trimmed(), typed.userId.trimmed().toUpper(), typed.userName.trimmed(),
            typed.password.trimmed(), typed.confirm.trimmed()};
}

TQueryResult Enrol(const TEnrolment& enrolment) {
    // Checks and writes both see the normalised values, so what passed the checks is exactly what
    // is stored.
    const TEnrolment typed = Stored(enrolment);
    if (TQueryResult checked = CheckEnrolment(typed); !checked) {
        return checked;
    }
    TDM::Today();
    // All three stores run inside this savepoint; any refusal rolls back to it, so no part of the
    // enrolment stays.
    TSavepoint together(QStringLiteral("QDENROL"));
    if (!together.IsActive()) {
        return WriteRefusal(QStringLiteral("单位名称注册错误"));
    }
    TQueryResult stored = StoreCompany(typed.company);
    // Each store runs only when the one before succeeded, so the first refusal is the one
    // returned.
    if (stored) {
        stored = StoreAdministrator(typed.userId, typed.userName, typed.password);
    }
    if (stored) {
        stored = StoreAdministratorRights(typed.userId);
    }
    if (!stored) {
        together.Rollback();
        return stored;
    }
    // A failed release is reported as a write failure carrying the last statement's error.
    if (!together.Release()) {
        return WriteRefusal(QStringLiteral("用户权限注册错误"));
    }
    return TQueryResult::Done();
}

TQueryResult StoreTemplateNames(const std::function<void(int step)>& progress) {
    struct TTemplate {
        const char* id;
        const char* index;
        QString name;
        const char* type;
    };
    // Keyed by index and id; only missing rows are inserted, so names stored earlier are kept
    // unchanged.
    const TTemplate templates[] = {
        {"200700000007", "ArchiveForm", QStringLiteral("档案资料"), "M"},
        {"200700000008", "QueryArchiveDetail", QStringLiteral("档案明细资料查询报表"), "M"},
        {"200700000009", "SelectArchivesDetailForm", QStringLiteral("档案明细资料报表"), "MD"},
        {"200700000010", "SelectArchivesLend", QStringLiteral("档案借阅单"), "MD"},
        {"200700000011", "QueryArchiveLendForm", QStringLiteral("档案借阅资料查询报表"), "M"},
    };
    // All five rows are written together.
    TTransaction transaction;
    bool ok = transaction.IsActive();
    // ok ends the loop at the first failed read or insert, and the transaction is then rolled back
    // below.
    for (int i = 0; ok && i < 5; ++i) {
        const TTemplate& row = templates[i];
        const QVariantList key{QLatin1String(row.index), QLatin1String(row.id)};
        const TRead<double> present = ReadNumber(
            QStringLiteral(
                "SELECT COUNT(*) FROM SYS_PRINT_NAME_TABLE WHERE PRINT_INDEX = ? AND PRINT_ID = ?"),
            key);
        ok = present.Ok();
        if (ok && *present == 0) {
            ok = Execute(
                QStringLiteral("insert into SYS_PRINT_NAME_TABLE (PRINT_INDEX, PRINT_NAME, PRINT_TYPE, "
                               "PRINT_ID) values (?, ?, ?, ?)"),
                {key[0], row.name, QLatin1String(row.type), key[1]});
        }
        // progress hears steps 2 to 5 after rows 0 to 3; the fifth row reports no step.
        if (i < 4) {
            progress(i + 2);
        }
    }
    // A failed commit also rolls back, and every failure gives the same refusal, with no database
    // detail.
    if (!ok || !transaction.Commit()) {
        transaction.Rollback();
        return TQueryResult::Refused(QStringLiteral("报表建立过程发生错误"));
    }
    return TQueryResult::Done();
}

TSignOn SignOn(const QString& entry, const QString& password) {
    // Entry and password are trimmed the same way enrolment trims them.
    const QString typed = entry.trimmed();
    const QString secret = password.trimmed();
    // The entry matches the id or the name; the password is checked against
    // the stored hash, never compared in the statement. Ids are stored upper
    // case as enrolment and the user window force them; names as typed.
    TRead<QSqlQuery> users = ReadQuery(
        QStringLiteral("SELECT  USE_ID,USE_NAME,SYS_USER,STOP_RIGHT,USE_PASSWORD from SYS_USER_TABLE "
                       "where ((USE_ID = ?) OR (USE_NAME = ?)) and STOP_RIGHT ='有效'"),
        {typed.toUpper(), typed});
    if (!users) {
        return {ReadRefusal(users.Failure()), {}};
    }
    // Several rows can match, e.g. one user's id equal to another's name; the first whose stored
    // hash verifies signs on.
    while (users->next()) {
        const QString stored = users->value(4).toString();
        if (!TPassword::Verify(secret, stored)) {
            continue;
        }
        // The administrator flag is set only when SYS_USER holds exactly Yes.
        const TSignedOn user{users->value(0).toString(), users->value(1).toString(),
                             users->value(2).toString() == Yes};
        // A hash of an older, weaker form is replaced while the password is at
        // hand; a failure leaves the old one, which still signs on.
        if (TPassword::NeedsRehash(stored)) {
            const QString stronger = TPassword::Hash(secret);
            if (!stronger.isEmpty()) {
                Execute(QStringLiteral("UPDATE SYS_USER_TABLE SET USE_PASSWORD = ? WHERE USE_ID = ?"),
                        {stronger, user.userId});
            }
        }
        return {TQueryResult::Done(), user};
    }
    // An unknown entry and a wrong password get the same refusal, focused on the id input.
    return {TQueryResult::Refused(QStringLiteral("错误的用户编号或错误的口令"), UserIdField), {}};
}

TRead<QStringList> ActiveUserNames() {
    // Only users whose STOP_RIGHT equals InUse are listed, in the order the database returns them.
    TRead<QSqlQuery> names =
        ReadQuery(QStringLiteral("SELECT  USE_NAME from SYS_USER_TABLE WHERE STOP_RIGHT = ?"), {InUse});
    if (!names) {
        return TRead<QStringList>::Failed(names.Failure());
    }
    QStringList list;
    while (names->next()) {
        list.append(names->value(0).toString());
    }
    return list;
}

TQueryResult ChangePassword(const QString& userId, const QString& oldPassword, const QString& newPassword,
                            const QString& confirm) {
    // Trimmed like the passwords enrolment stores, so a password typed with surrounding spaces
    // still matches.
    const QString old = oldPassword.trimmed();
    const QString fresh = newPassword.trimmed();
    const QString again = confirm.trimmed();
    if (old.isEmpty()) {
        return TQueryResult::Refused(QStringLiteral("必须输入新口令"), NewPasswordField);
    }
    // The stored password is a hash: the old one is checked against it, never
    // compared in a statement.
    const TRead<QString> stored =
        ReadText(QStringLiteral("SELECT USE_PASSWORD FROM SYS_USER_TABLE WHERE USE_ID = ?"), {userId});
    if (!stored) {
        return ReadRefusal(stored.Failure());
    }
    // A user with no stored hash, or an id with no row (read as empty text), is refused as a wrong
    // old password.
    if (stored->isEmpty() || !TPassword::Verify(old, *stored)) {
        return TQueryResult::Refused(QStringLiteral("错误的老口令"), OldPasswordField);
    }
    // The old password is verified before the new inputs are looked at, so a wrong old password is
    // reported even when the new fields are empty.
    if (fresh.isEmpty()) {
        return TQueryResult::Refused(QStringLiteral("必须输入新口令"), NewPasswordField);
    }
    if (again.isEmpty()) {
        return TQueryResult::Refused(QStringLiteral("必须输入新口令"), ConfirmField);
    }
    if (fresh != again) {
        return TQueryResult::Refused(QStringLiteral("新口令与确认的新口令不一致"), NewPasswordField);
    }
    const QString hash = TPassword::Hash(fresh);
    // An empty hash and a failed update share one refusal, and the stored password is then
    // unchanged.
    if (hash.isEmpty() ||
        !Execute(QStringLiteral("Update SYS_USER_TABLE set USE_PASSWORD = ? where USE_ID = ?"),
                 {hash, userId})) {
        return TQueryResult::Refused(QStringLiteral("口令改变过程发生错误"), NewPasswordField);
    }
    return TQueryResult::Done();
}

TRead<QList<TGroup>> Groups() {
    TRead<QSqlQuery> rows =
        ReadQuery(QStringLiteral("SELECT COMPOSE_ID, COMPOSE_NAME FROM SYS_COMPOSE_TABLE") +
                  OrderClause(QStringLiteral("COMPOSE_ID")));
    if (!rows) {
        return TRead<QList<TGroup>>::Failed(rows.Failure());
    }
    QList<TGroup> groups;
    while (rows->next()) {
        // The group id is read as an int; Functions and the rights calls take it back in that
        // form.
        groups.append({rows->value(0).toInt(), rows->value(1).toString()});
    }
    return groups;
}

TRead<QList<TUser>> Users() {
    TRead<QSqlQuery> rows = ReadQuery(QStringLiteral("SELECT USE_ID, USE_NAME FROM SYS_USER_TABLE") +
                                      OrderClause(QStringLiteral("USE_ID")));
    if (!rows) {
        return TRead<QList<TUser>>::Failed(rows.Failure());
    }
    QList<TUser> users;
    while (rows->next()) {
        users.append({rows->value(0).toString(), rows->value(1).toString()});
    }
    return users;
}

TRead<QList<TFunction>> Functions(int groupId) {
    // SELECT * lets the columns be read by name below; only the functions of the given group come
    // back, in PROGRAM_ID order.
    TRead<QSqlQuery> rows =
        ReadQuery(QStringLiteral("SELECT  *  FROM  SYS_PROGRAM_TABLE   WHERE COMPOSE_ID = ?") +
                      OrderClause(QStringLiteral("PROGRAM_ID")),
                  {groupId});
    if (!rows) {
        return TRead<QList<TFunction>>::Failed(rows.Failure());
    }
    QList<TFunction> functions;
    while (rows->next()) {
        TFunction function{rows->value(QStringLiteral("PROGRAM_ID")).toInt(),
                           rows->value(QStringLiteral("PROGRAM_NAME")).toString(),
                           {}};
        // offered gets five entries in the order TFunction documents; the edit and delete columns
        // are not read here.
        for (const char* column :
             {"ADD_RIGHT", "BROWSE_RIGHT", "PRINT_RIGHT", "VERIFY_RIGHT", "CURRENCY_RIGHT"}) {
            function.offered.append(rows->value(QLatin1String(column)).toString());
        }
        functions.append(function);
    }
    return functions;
}

TRead<bool> HasRight(const QString& userId, int groupId, int functionId, TRightIndex right) {
    const TRead<QString> value = TRightsStore::RightValue(userId, groupId, functionId, right);
    if (!value) {
        return TRead<bool>::Failed(value.Failure());
    }
    // A right counts as held only when the stored text is exactly Yes; any other value, empty
    // included, gives false.
    return *value == Yes;
}

TQueryResult SetRight(const QString& userId, int groupId, int functionId, TRightIndex right, bool granted) {
    // A granted right is written as Yes, a withheld one as No.
    if (!TRightsStore::WriteRight(userId, groupId, functionId, right, granted ? Yes : No)) {
        return TQueryResult::Refused(QStringLiteral("权限保存过程发生错误"));
    }
    return TQueryResult::Done();
}

TQueryResult DeleteUser(TQDQuery& list) {
    const QString refusal = QStringLiteral("数据删除过程发生错误");
    // The user's rights go first and the list's current row second, without asking, both inside
    // this savepoint; if either fails, or the release fails, neither delete stays.
    TSavepoint both(QStringLiteral("QDUSERDELETE"));
    if (!both.IsActive() || !Execute(QStringLiteral("DELETE FROM SYS_RIGHT_TABLE WHERE USE_ID = ?"),
                                     {list.Text(QStringLiteral("USE_ID"))})) {
        return TQueryResult::Refused(refusal);
    }
    const TQueryResult deleted = list.Delete(TDeleteMode::NoDeleteConfirm);
    if (!deleted || !both.Release()) {
        both.Rollback();
        // A refusal from the list's own delete is passed on as it is; a failed release gives the
        // general refusal.
        return deleted.Ok() ? TQueryResult::Refused(refusal) : deleted;
    }
    return TQueryResult::Done();
}

bool RemoveLeftovers() {
    bool all = true;
    for (const char* table :
         {"SYS_RIGHT_TABLE", "SYS_SELECT_ARCHIVE_PICTURE_TABLE", "SYS_ARCHIVE_DBGRID_TABLE",
          "SYS_SELECT_ARCHIVE_FILE_TABLE", "SYS_ARCHIVE_DETAIL_TABLE", "SYS_ARCHIVE_LEND_TABLE",
          "SYS_QUERY_ARCHIVE_LEND_TABLE", "SYS_QUERY_ARCHIVE_DETAIL_TABLE",
          "SYS_SELECT_ARCHIVE_MASTER_FILE_TABLE", "SYS_SELECT_ARCHIVE_DETAIL_FILE_TABLE"}) {
        // Execute stands before && so it runs for every table even after an earlier failure; all
        // ends false if any delete failed.
        all = Execute(QStringLiteral("DELETE FROM ") + QLatin1String(table) +
                      QStringLiteral(" WHERE NOT (USE_ID IN(SELECT USE_ID FROM SYS_USER_TABLE))")) &&
              all;
    }
    return all;
}

TRead<bool> CompanyExists() {
    // At most one row is fetched; empty text means no organisation is stored.
    const TRead<QString> first = ReadText(QStringLiteral("SELECT 1 FROM SYS_COMPANY_TABLE LIMIT 1"));
    if (!first) {
        return TRead<bool>::Failed(first.Failure());
    }
    return !first->isEmpty();
}

TRead<QString> CompanyName() {
    return ReadText(QStringLiteral("SELECT COMPANY_NAME FROM SYS_COMPANY_TABLE"));
}

TRead<bool> AnyAdministrator() {
    // Counts users whose SYS_USER holds the same yes word that enrolment writes for the
    // administrator.
    const TRead<double> count =
        ReadNumber(QStringLiteral("SELECT COUNT(USE_ID) FROM SYS_USER_TABLE WHERE SYS_USER = '是'"));
    if (!count) {
        return TRead<bool>::Failed(count.Failure());
    }
    return *count > 0;
}

namespace {

const QString UserTable = QStringLiteral("SYS_USER_TABLE");
const QString CompanyTable = QStringLiteral("SYS_COMPANY_TABLE");
// Stored only hashed, through RenewInitialPassword.
const QString InitialPassword = QStringLiteral("481");

// A check that refuses a new value already present in the column: the select prefix ends in WHERE,
// and MustBeAbsent makes a found row trigger the message.
TCheckData NotTaken(const QString& table, const QString& column, const QString& message) {
    TCheckData check;
    check.Fields[0] = {column, column, {}, {}, TValueKind::Text};
    check.Message = message;
    check.TriggerField = column;
    check.SelectPrefix =
        QStringLiteral("SELECT ") + column + QStringLiteral(" FROM ") + table + QStringLiteral(" WHERE ");
    check.MustBeAbsent = true;
    return check;
}

// A fill that puts the same value into this column of each new row.
TInsertData FixedValue(const QString& column, const QString& caption, const QString& value) {
    TInsertData rule;
    rule.FieldName = column;
    rule.FieldCaption = caption;
    rule.Value = value;
    rule.Kind = TInsertKind::Value;
    return rule;
}

}  // namespace

void ConfigureUsers(TQDQuery& list) {
    list.SetTableName(UserTable, false);
    list.SetSql(UsersStatement());
    list.UpdateObject = TQDUpdateSql::ForTable(UserTable);
    list.FieldsData = {
        FixedColumn(UserIdField, QStringLiteral("用户编号"), TValueKind::Text),
        FixedColumn(UserNameField, QStringLiteral("用户姓名"), TValueKind::Text),
        FixedColumn(QStringLiteral("SYS_USER"), QStringLiteral("是否系统用户"), TValueKind::Text, -2),
        FixedColumn(QStringLiteral("STOP_RIGHT"), QStringLiteral("用户状态"), TValueKind::Text),
        FixedColumn(QStringLiteral("NOTE"), QStringLiteral("备注"), TValueKind::Text)};
    // Audit stamp columns sit between NOTE and the password column.
    list.FieldsData += TAuditStamps::ListColumns();
    list.FieldsData.append(FixedColumn(PasswordField, QStringLiteral("用户口令"), TValueKind::Text, -2));
    // Only id, name, status and note get the text search kind.
    for (TFieldsData& column : list.FieldsData) {
        if (column.FieldName == UserIdField || column.FieldName == UserNameField ||
            column.FieldName == QLatin1String("STOP_RIGHT") || column.FieldName == QLatin1String("NOTE")) {
            column.SearchKind = QStringLiteral("T");
        }
    }
    // The password fill starts empty; RenewInitialPassword puts in a fresh hash before each new
    // user.
    list.InsertData = {FixedValue(PasswordField, QStringLiteral("用户口令"), {}),
                       FixedValue(QStringLiteral("STOP_RIGHT"), QStringLiteral("用户状态"), InUse),
                       FixedValue(QStringLiteral("SYS_USER"), QStringLiteral("是否系统用户"), No)};
    list.Stamped = true;
    // A new user is refused when either the id or the name is already stored.
    TCheckData id = NotTaken(UserTable, UserIdField, QStringLiteral("用户编号重复"));
    TCheckData name = NotTaken(UserTable, UserNameField, QStringLiteral("用户名称重复"));
    id.NoRegenerate = name.NoRegenerate = true;
    list.CheckData = {id, name};
}

void RenewInitialPassword(TQDQuery& list) {
    // Hashing anew on each call gives each new user a separate hash of the same initial password.
    for (TInsertData& rule : list.InsertData) {
        if (rule.FieldName == PasswordField) {
            rule.Value = TPassword::Hash(InitialPassword);
        }
    }
}

QString UsersStatement(const QString& condition) {
    // Example: condition USE_NAME = 'A' gives SELECT * FROM SYS_USER_TABLE WHERE USE_NAME = 'A',
    // followed by the order clause on USE_ID; an empty condition adds no WHERE.
    return QStringLiteral("SELECT * FROM SYS_USER_TABLE") +
           (condition.isEmpty() ? QString() : QStringLiteral(" WHERE ") + condition) +
           OrderClause(QStringLiteral("USE_ID"));
}

void ConfigureCompanies(TQDQuery& list) {
    list.SetTableName(CompanyTable, false);
    list.SetSql(CompaniesStatement());
    list.UpdateObject = TQDUpdateSql::ForTable(CompanyTable);
    const std::pair<const char*, QString> columns[] = {
        {"COMPANY_ID", QStringLiteral("单位编号")},      {"COMPANY_NAME", QStringLiteral("单位名称")},
        {"COMPANY_ADDRESS", QStringLiteral("单位地址")}, {"COMPANY_POSTCODE", QStringLiteral("邮编")},
        {"COMPANY_PHONE", QStringLiteral("电话")},       {"NOTE", QStringLiteral("备注")}};
    // Cleared first, so configuring the same list twice does not repeat its columns.
    list.FieldsData.clear();
    for (const auto& [column, label] : columns) {
        list.FieldsData.append(FixedColumn(QLatin1String(column), label, TValueKind::Text));
    }
    list.FieldsData += TAuditStamps::ListColumns();
    for (TFieldsData& column : list.FieldsData) {
        // Date columns search as dates, all the others as text.
        column.SearchKind = column.Kind == TValueKind::Date ? QStringLiteral("D") : QStringLiteral("T");
    }
    // Index 1 is COMPANY_NAME by the order of columns above, so the name is required.
    list.FieldsData[1].Required = true;
    TInsertData id;
    id.FieldName = QStringLiteral("COMPANY_ID");
    id.FieldCaption = QStringLiteral("单位编号");
    // A new row's COMPANY_ID comes from a six-character counter.
    id.Kind = TInsertKind::Counter;
    id.Length = 6;
    list.InsertData = {id};
    list.Stamped = true;
    list.CheckData = {NotTaken(CompanyTable, QStringLiteral("COMPANY_ID"), QStringLiteral("单位重复"))};
}

QString CompaniesStatement(const QString& condition) {
    // Like UsersStatement, but with no order clause.
    return QStringLiteral("SELECT * FROM SYS_COMPANY_TABLE") +
           (condition.isEmpty() ? QString() : QStringLiteral(" WHERE ") + condition);
}

}  // namespace Accounts
