#pragma once

#include <functional>

#include <QList>
#include <QString>
#include <QStringList>

#include "data/Rights.h"
#include "data/dataset/QueryResult.h"
#include "data/engine/ReadResult.h"

class TQDQuery;

// Who may use the program and what each may do: enrolment of the organisation
// and its first administrator, sign-on, a user's rights per function and the
// password change. Each operation says what happened; the windows only ask,
// focus and show.
namespace Accounts {

// The inputs a refusal can name. The stored columns go by their names; the two
// password inputs of enrolment and the three of the password change have none.
inline const QString CompanyField = QStringLiteral("COMPANY_NAME");
inline const QString UserIdField = QStringLiteral("USE_ID");
inline const QString UserNameField = QStringLiteral("USE_NAME");
inline const QString PasswordField = QStringLiteral("USE_PASSWORD");
inline const QString ConfirmField = QStringLiteral("CONFIRM_PASSWORD");
inline const QString OldPasswordField = QStringLiteral("OLD_PASSWORD");
inline const QString NewPasswordField = QStringLiteral("NEW_PASSWORD");

// What enrolment is given, as typed.
struct TEnrolment {
    QString company;
    QString userId;
    QString userName;
    QString password;
    QString confirm;
};

// The inputs as enrolment stores them: trimmed, the id in capitals.
TEnrolment Stored(const TEnrolment& typed);

// The organisation, the administrator and the administrator's rights, written
// together: refused, nothing of it is stored and enrolment can simply be made
// again. An administrator enrolled over an existing id replaces that user, and
// the rights of everybody else go.
TQueryResult Enrol(const TEnrolment& enrolment);

// The names of the print templates the windows offer, stored at enrolment;
// names kept from an earlier enrolment stay. The progress hears each step.
TQueryResult StoreTemplateNames(const std::function<void(int step)>& progress);

struct TSignedOn {
    QString userId;
    QString userName;
    bool administrator = false;
};
struct TSignOn {
    TQueryResult result;
    TSignedOn user;
};
// The entry is a user's id or name; only users in use may sign on.
TSignOn SignOn(const QString& entry, const QString& password);
// The names a sign-on offers: the users in use.
TRead<QStringList> ActiveUserNames();

// A signed-on user replaces the own password, knowing the old one.
TQueryResult ChangePassword(const QString& userId, const QString& oldPassword, const QString& newPassword,
                            const QString& confirm);

struct TGroup {
    int id = 0;
    QString name;
};
struct TUser {
    QString id;
    QString name;
};
struct TFunction {
    int id = 0;
    QString name;
    // Which rights the function offers, as "是" or "否": add, browse, print,
    // verify, currency.
    QStringList offered;
};
TRead<QList<TGroup>> Groups();
TRead<QList<TUser>> Users();
TRead<QList<TFunction>> Functions(int groupId);

TRead<bool> HasRight(const QString& userId, int groupId, int functionId, TRightIndex right);
TQueryResult SetRight(const QString& userId, int groupId, int functionId, TRightIndex right, bool granted);

// The user on the list's current row goes with the user's rights, or neither does.
TQueryResult DeleteUser(TQDQuery& list);
// Rows kept for users that no longer exist; false when one could not go.
bool RemoveLeftovers();

// The program keeps one organisation.
TRead<bool> CompanyExists();
// Its name, empty before enrolment.
TRead<QString> CompanyName();
// Whether anyone may administer the program yet: none before enrolment.
TRead<bool> AnyAdministrator();

// The user list of the user window: its table, columns, the fills of a new
// user (valid, not a system user), the stamps, and the refusal of a number or
// a name already taken.
void ConfigureUsers(TQDQuery& list);
// A new user starts with the initial password, kept hashed from the start
// with a salt of its own: given to the list before each new user.
void RenewInitialPassword(TQDQuery& list);
// Every user by number, or those meeting a search condition.
QString UsersStatement(const QString& condition = {});

// The organisation list of the organisation window: its table, columns, the
// running number of a new row, the stamps and the refusal of a number taken.
void ConfigureCompanies(TQDQuery& list);
// Every organisation, or those meeting a search condition.
QString CompaniesStatement(const QString& condition = {});

}  // namespace Accounts
