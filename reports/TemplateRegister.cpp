/*
 * Keeps each report template in two places: a register row in SYS_PRINT_NAME_TABLE (key, title,
 * kind, identifier) and the template's bytes. The bytes live either as a file in Folder named by
 * the identifier or as a row of the Table content table; Read, Write and Remove look only at
 * Folder when it is set. Reads and single changes go straight through the SQL helpers with bound
 * parameters. SaveAs instead edits the register row through the owned TQDQuery, whose insert rule
 * gives a new row its identifier, and it remembers that row in m_savedId until Forget clears it.
 */
#include "reports/TemplateRegister.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QSqlQuery>

#include "data/dataset/QDQuery.h"
#include "data/dataset/QueryRules.h"
#include "data/dataset/SearchCondition.h"
#include "data/engine/SqlHelpers.h"

namespace {

// The identifier is appended quoted by QuotedStr. An empty m_savedId matches no row, and that is
// how SaveAs decides to insert rather than edit.
const QString kRegisterSql = QStringLiteral("SELECT  *  FROM  SYS_PRINT_NAME_TABLE WHERE PRINT_ID = ");

}  // namespace

// Sets up the query's write statements and rules once, for SaveAs to rely on. Update and delete
// find the row by its old PRINT_INDEX and PRINT_ID, so a row is matched by the values it had when
// it was read.
TTemplateRegister::TTemplateRegister() : m_register(std::make_unique<TQDQuery>()) {
    TQDQuery& query = *m_register;
    query.setObjectName(QStringLiteral("PrintNameQuery"));
    query.SetTableName(QStringLiteral("SYS_PRINT_NAME_TABLE"), false);
    query.UpdateObject.ModifySQL = QStringLiteral(
        "update SYS_PRINT_NAME_TABLE set PRINT_INDEX = :PRINT_INDEX, PRINT_NAME = :PRINT_NAME, PRINT_TYPE = "
        ":PRINT_TYPE, PRINT_ID = :PRINT_ID where PRINT_INDEX = :OLD_PRINT_INDEX and PRINT_ID = "
        ":OLD_PRINT_ID");
    query.UpdateObject.InsertSQL = QStringLiteral(
        "insert into SYS_PRINT_NAME_TABLE (PRINT_INDEX, PRINT_NAME, PRINT_TYPE, PRINT_ID) values "
        "(:PRINT_INDEX, :PRINT_NAME, :PRINT_TYPE, :PRINT_ID)");
    query.UpdateObject.DeleteSQL = QStringLiteral(
        "delete from SYS_PRINT_NAME_TABLE where PRINT_INDEX = :OLD_PRINT_INDEX and PRINT_ID = :OLD_PRINT_ID");
    query.Silent = true;
    // A new row gets its PRINT_ID from the insert rule (kind TimeStamp, prefix BX, length 12). The
    // check rule refuses a PRINT_ID that already exists in the register.
    TRuleSet rules;
    TInsertData key;
    key.FieldName = QStringLiteral("PRINT_ID");
    key.Kind = TInsertKind::TimeStamp;
    key.Prefix = QStringLiteral("BX");
    key.Length = 12;
    rules.InsertData = {key};
    TCheckData repeated;
    repeated.Fields[0].FieldName = QStringLiteral("PRINT_ID");
    repeated.Fields[0].CheckColumn = QStringLiteral("PRINT_ID");
    repeated.Fields[0].ValueKind = TValueKind::Text;
    repeated.Message = QStringLiteral("报表模板记录编号重复");
    repeated.TriggerField = QStringLiteral("PRINT_ID");
    repeated.SelectPrefix = QStringLiteral("SELECT PRINT_ID FROM SYS_PRINT_NAME_TABLE WHERE ");
    repeated.MustBeAbsent = true;
    rules.CheckData = {repeated};
    query.SetRules(rules);
}

TTemplateRegister::~TTemplateRegister() = default;

QString TTemplateRegister::FilePath(const QString& printId) const {
    return QDir(Folder).filePath(printId);
}

// Folder takes precedence: when it is set, only the file is looked at. A missing file is reported
// with its path, and Table is not tried.
TTemplateRegister::TResult TTemplateRegister::Read(const QString& printId, QByteArray* content) const {
    if (!Folder.isEmpty()) {
        const QString path = FilePath(printId);
        QFile file(path);
        if (!file.exists()) {
            return {false,
                    QStringLiteral("报表模版文件:") + path + QStringLiteral("\r\n没有找到报表模版文件")};
        }
        if (!file.open(QIODevice::ReadOnly)) {
            return {false,
                    QStringLiteral("报表模版文件:") + path + QStringLiteral("\r\n") + file.errorString()};
        }
        *content = file.readAll();
        return {true, {}};
    }
    if (Table.isEmpty()) {
        return {false, QStringLiteral("没有保存模板的文件或数据表,不能打开报表模板文件")};
    }
    TRead<QSqlQuery> query =
        ReadQuery(QStringLiteral("SELECT PRINT_TABLE FROM %1 WHERE PRINT_ID = ?").arg(Table), {printId});
    // A damaged or missing content table holds no template.
    if (!query || !query->next()) {
        return {false, QStringLiteral("数据库里没有找到报表模版文件")};
    }
    *content = query->value(0).toByteArray();
    return {true, {}};
}

// An empty identifier is refused before either store is touched. Without this, a file named by the
// bare folder or a row with an empty PRINT_ID could be written.
TTemplateRegister::TResult TTemplateRegister::Write(const QString& printId, const QByteArray& content) const {
    if (printId.isEmpty()) {
        return {false, QStringLiteral("没有报表模板记录编号,报表模板不能保存")};
    }
    if (!Folder.isEmpty()) {
        // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
        // write leaves the old content in place.
        QSaveFile file(FilePath(printId));
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit()) {
            return {false, QStringLiteral("报表模版文件:") + FilePath(printId) +
                               QStringLiteral("\r\n不能写入：") + file.errorString()};
        }
        return {true, {}};
    }
    if (Table.isEmpty()) {
        return {false, QStringLiteral("没有保存模板文件的路经或数据表,不能保存报表模板文件")};
    }
    // The existence check and the write run inside one savepoint. When IsActive is false nothing
    // is executed, and Release must also succeed for the write to count.
    TSavepoint savepoint(QStringLiteral("template_content"));
    const TRead<QVariant> stored =
        ReadRow(QStringLiteral("SELECT PRINT_ID FROM %1 WHERE PRINT_ID = ?").arg(Table), {printId});
    if (!stored) {
        return {false, QStringLiteral("报表模板保存过程发生错误")};
    }
    // An invalid value means no row came back, so the content row is inserted; otherwise it is
    // updated in place.
    const bool present = stored->isValid();
    const bool written =
        savepoint.IsActive() &&
        (present ? Execute(QStringLiteral("UPDATE %1 SET PRINT_TABLE = ? WHERE PRINT_ID = ?").arg(Table),
                           {content, printId})
                 : Execute(QStringLiteral("INSERT INTO %1 (PRINT_ID, PRINT_TABLE) VALUES (?, ?)").arg(Table),
                           {printId, content})) &&
        savepoint.Release();
    if (!written) {
        return {false, QStringLiteral("报表模板保存过程发生错误")};
    }
    return {true, {}};
}

// The steps run in a fixed order: title check, then register row, then content. All of them run
// under one savepoint, so a failure at any step takes the row's change back and leaves m_savedId
// as it was.
TTemplateRegister::TResult TTemplateRegister::SaveAs(const QString& title, const QByteArray& content,
                                                     QString* printId) {
    if (!HasStore()) {
        return {false, QStringLiteral("没有保存模板文件的路经或数据表,不能保存报表模板文件")};
    }
    // The chooser finds templates by their titles: a title is used once per key.
    const TRead<bool> taken = TitleTaken(title, m_savedId);
    if (!taken) {
        return {false, QStringLiteral("报表模板标题保存过程发生错误")};
    }
    if (*taken) {
        return {false, TitleTakenMessage(title)};
    }
    TQDQuery& query = *m_register;
    // The row and its content are kept together: a content that cannot be
    // written takes the row's change back.
    TSavepoint savepoint(QStringLiteral("template_register"));
    if (!savepoint.IsActive()) {
        return {false, QStringLiteral("报表模板标题保存过程发生错误")};
    }
    // The query is reopened on m_savedId each time. An empty id opens no row and Insert starts a
    // new one; otherwise the remembered row is edited.
    query.Close();
    query.SetSql(kRegisterSql + QuotedStr(m_savedId));
    bool ok = query.Open().Ok();
    if (ok) {
        ok = (query.IsEmpty() ? query.Insert() : query.Edit()).Ok();
    }
    // PRINT_ID is not set here. On insert it comes from the insert rule, and on edit it stays as
    // it was read.
    ok = ok && query.SetValue(QStringLiteral("PRINT_INDEX"), Key) &&
         query.SetValue(QStringLiteral("PRINT_TYPE"), Kind) &&
         query.SetValue(QStringLiteral("PRINT_NAME"), title);
    ok = ok && query.Save().Ok();
    if (!ok) {
        query.Cancel();
        savepoint.Rollback();
        return {false, QStringLiteral("报表模板标题保存过程发生错误")};
    }
    // The identifier is read back after Save, so the content is written under the identifier the
    // insert rule produced.
    const QString id = query.Text(QStringLiteral("PRINT_ID"));
    const TResult written = Write(id, content);
    // Write's own message is passed on. A savepoint that cannot be released gets the general
    // message instead.
    if (!written.ok || !savepoint.Release()) {
        savepoint.Rollback();
        query.Close();
        return written.ok ? TResult{false, QStringLiteral("报表模板保存过程发生错误")} : written;
    }
    // Only a complete save moves m_savedId, so the next SaveAs rewrites this same row.
    m_savedId = id;
    *printId = id;
    return {true, {}};
}

QString TTemplateRegister::TitleTakenMessage(const QString& title) {
    return QStringLiteral("已经有标题为“%1”的报表模板,请换一个标题").arg(title);
}

// The row being saved is left out by its identifier, and COALESCE turns a null argument into an
// empty text so the comparison still holds. Any other identifier found, that is, a non-empty text,
// means the title is taken. A read failure is passed on with false as the value.
TRead<bool> TTemplateRegister::TitleTaken(const QString& title, const QString& printId) const {
    const TRead<QString> other =
        ReadText(QStringLiteral("SELECT PRINT_ID FROM SYS_PRINT_NAME_TABLE WHERE PRINT_INDEX = ? AND "
                                "PRINT_NAME = ? AND PRINT_ID <> COALESCE(?, '')"),
                 {Key, title, printId});
    return other ? TRead<bool>(!other->isEmpty()) : TRead<bool>::Failed(other.Failure(), false);
}

// The content goes first, then the register row. A content file that does not exist is not an
// error, and with neither Folder nor Table set only the row is deleted.
TTemplateRegister::TResult TTemplateRegister::Remove(const QString& printId) const {
    if (!Folder.isEmpty()) {
        const QString path = FilePath(printId);
        if (QFile::exists(path) && !QFile::remove(path)) {
            return {false, QStringLiteral("报表模板删除过程发生错误")};
        }
    } else if (!Table.isEmpty() &&
               !Execute(QStringLiteral("DELETE FROM %1 WHERE PRINT_ID = ?").arg(Table), {printId})) {
        return {false, QStringLiteral("报表模板删除过程发生错误")};
    }
    if (!Execute(QStringLiteral("DELETE FROM SYS_PRINT_NAME_TABLE WHERE PRINT_INDEX = ? AND PRINT_ID = ?"),
                 {Key, printId})) {
        return {false, QStringLiteral("报表模板删除过程发生错误")};
    }
    return {true, {}};
}

// Closes the query and drops the remembered row, so the next SaveAs inserts a new register row.
void TTemplateRegister::Forget() {
    m_register->Close();
    m_savedId.clear();
}

// Rows come back in the order OrderClause gives on PRINT_NAME. An empty list still counts as a
// success.
TRead<QList<TTemplateRegister::TEntry>> TTemplateRegister::Entries() const {
    TRead<QSqlQuery> query = ReadQuery(
        QStringLiteral("SELECT PRINT_ID, PRINT_NAME FROM SYS_PRINT_NAME_TABLE WHERE PRINT_INDEX = ? AND "
                       "PRINT_TYPE = ?") +
            OrderClause(QStringLiteral("PRINT_NAME")),
        {Key, Kind});
    if (!query) {
        return TRead<QList<TEntry>>::Failed(query.Failure());
    }
    QList<TEntry> entries;
    while (query->next()) {
        entries.append({query->value(0).toString(), query->value(1).toString()});
    }
    return entries;
}

// Only the title changes, and no title check is made here. PRINT_INDEX is part of the condition,
// so a row with the same identifier under another key is not touched.
TTemplateRegister::TResult TTemplateRegister::Retitle(const QString& printId, const QString& title) const {
    if (!Execute(QStringLiteral("UPDATE SYS_PRINT_NAME_TABLE SET PRINT_NAME = ? WHERE PRINT_INDEX = ? AND "
                                "PRINT_ID = ?"),
                 {title, Key, printId})) {
        return {false, QStringLiteral("报表模板标题保存过程发生错误")};
    }
    return {true, {}};
}
