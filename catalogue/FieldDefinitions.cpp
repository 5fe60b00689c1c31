/*
 * Reads and writes the rows of one field-definition table, chosen by m_items, that map numbered
 * slots of the record card to generic columns with a label, type, input kind and sort flag.
 * Classes() is the fixed catalogue of assignable columns. Its positions are what the field
 * dialog's combo box and TChoice::choice index, and ClassIndex maps a stored column back to a
 * position. Save validates a dialog choice, then writes it inside a savepoint followed by the sort
 * and text index syncs, so a failure at any step rolls the whole change back. SeedIfEmpty writes
 * starter rows only into an empty table, and the Defined family lists stored rows for other
 * windows.
 */
#include "catalogue/FieldDefinitions.h"

#include <QtSql/QSqlQuery>

#include "data/dataset/SearchCondition.h"
#include "data/engine/SchemaCatalogue.h"
#include "data/engine/SortIndexes.h"
#include "data/engine/SqlHelpers.h"
#include "data/engine/TextIndex.h"

QString TFieldDefinitions::Table() const {
    return m_items ? QStringLiteral("SYS_ARCHIVE_DETAIL_FIELD_TABLE")
                   : QStringLiteral("SYS_ARCHIVE_FIELD_TABLE");
}

// Built once on first call and shared by every instance. Positions follow the append order: 0–11
// are TEXT_FIELD1–12, 12–15 are DATE_FIELD1–4, 16–21 are NUMBER_FIELD1–6, then 22 is ARCHIVE_ID,
// 23 is ARCHIVE_NAME and 24 is TEXT_NOTE, 25 entries in all. Columns are kept without the item
// prefix.
const QList<TFieldDefinitions::TColumnClass>& TFieldDefinitions::Classes() {
    static const QList<TColumnClass> classes = [] {
        QList<TColumnClass> list;
        for (int i = 1; i <= 12; ++i) {
            list.append({QStringLiteral("%1字符字段").arg(i), QStringLiteral("TEXT_FIELD%1").arg(i),
                         TClass::Text, QStringLiteral("String"), 50, 20, QStringLiteral("T")});
        }
        for (int i = 1; i <= 4; ++i) {
            list.append({QStringLiteral("%1日期字段").arg(i), QStringLiteral("DATE_FIELD%1").arg(i),
                         TClass::Date, QStringLiteral("Date"), 0, 10, QStringLiteral("D")});
        }
        for (int i = 1; i <= 6; ++i) {
            list.append({QStringLiteral("%1数据字段").arg(i), QStringLiteral("NUMBER_FIELD%1").arg(i),
                         TClass::Number, QStringLiteral("Float"), 0, 10, QStringLiteral("T")});
        }
        list.append({QStringLiteral("编号字段"), QStringLiteral("ARCHIVE_ID"), TClass::Identifier,
                     QStringLiteral("String"), 30, 10, QStringLiteral("T")});
        list.append({QStringLiteral("名称字段"), QStringLiteral("ARCHIVE_NAME"), TClass::Name,
                     QStringLiteral("String"), 180, 60, QStringLiteral("T")});
        list.append({QStringLiteral("备注字段"), QStringLiteral("TEXT_NOTE"), TClass::Note,
                     QStringLiteral("String"), 255, 80, QStringLiteral("T")});
        return list;
    }();
    return classes;
}

// Strips the item prefix case-insensitively before a case-insensitive match. So for items,
// "DETAIL_TEXT_FIELD3" and "text_field3" both give 2, and "DETAIL_DATE_FIELD1" gives 12. A column
// not in Classes() gives -1.
int TFieldDefinitions::ClassIndex(const QString& column) const {
    const QString bare =
        column.startsWith(Prefix(), Qt::CaseInsensitive) ? column.mid(Prefix().size()) : column;
    for (int i = 0; i < Classes().size(); ++i) {
        if (Classes()[i].column.compare(bare, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

// A failed count is passed on as a failure carrying false, so callers must test the read before
// trusting its value.
TRead<bool> TFieldDefinitions::IsEmpty() const {
    const TRead<double> rows = ReadNumber(QStringLiteral("SELECT COUNT(*) FROM ") + Table());
    return rows ? TRead<bool>(*rows == 0) : TRead<bool>::Failed(rows.Failure(), false);
}

// Returns false without writing when the table has rows or its count cannot be read; only a read
// that reports zero rows leads to the inserts.
bool TFieldDefinitions::SeedIfEmpty() {
    if (const TRead<bool> empty = IsEmpty(); !empty || !*empty) {
        return false;
    }
    // One starter row: FIELD_NAME, label, FIELD_TYPE, FIELD_FIND_TYPE, storage width, display
    // width and FIELD_ORDER, which is the slot number.
    struct Row {
        const char* column;
        QString label;
        const char* type;
        const char* find;
        int width, display, order;
    };
    // Volume rows fill slots 1, 2, 5, 6, 7 and 21; the two "DT" rows are the ones ValueListFields
    // later returns.
    const QList<Row> volumes{{"ARCHIVE_ID", QStringLiteral("档案编号"), "String", "T", 30, 20, 1},
                             {"ARCHIVE_NAME", QStringLiteral("档案名称"), "String", "T", 180, 60, 2},
                             {"DATE_FIELD1", QStringLiteral("档案日期"), "Date", "D", 0, 10, 5},
                             {"TEXT_FIELD1", QStringLiteral("保密等级"), "String", "DT", 50, 20, 6},
                             {"TEXT_FIELD2", QStringLiteral("存放位置"), "String", "DT", 50, 20, 7},
                             {"TEXT_NOTE", QStringLiteral("档案备注"), "String", "T", 255, 120, 21}};
    // Item rows already carry the DETAIL_ prefix that Prefix() gives for the item table.
    const QList<Row> items{{"DETAIL_ARCHIVE_ID", QStringLiteral("资料编号"), "String", "T", 30, 20, 1},
                           {"DETAIL_ARCHIVE_NAME", QStringLiteral("资料名称"), "String", "T", 180, 80, 2},
                           {"DETAIL_TEXT_NOTE", QStringLiteral("备注"), "String", "T", 255, 120, 21}};
    // The inserts and both index syncs share this transaction; an early return skips Commit, so
    // nothing is committed unless every step succeeds.
    TTransaction batch;
    for (const Row& row : m_items ? items : volumes) {
        // Volume rows are stored as sort fields ("是"); item rows get a null FIELD_ORDER_TYPE,
        // which ReadSlot reads back as not sorted.
        const QVariant sort = m_items ? QVariant() : QVariant(QStringLiteral("是"));
        if (!Execute(QStringLiteral("INSERT INTO ") + Table() +
                         QStringLiteral(" (FIELD_NAME, FIELD_DISPLAY_NAME, FIELD_TYPE, FIELD_FIND_TYPE, "
                                        "FIELD_WIDTH, FIELD_DISPLAY_WIDTH, "
                                        "FIELD_ORDER, FIELD_ORDER_TYPE) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                     {QLatin1String(row.column), row.label, QLatin1String(row.type), QLatin1String(row.find),
                      row.width, row.display, row.order, sort})) {
            return false;
        }
    }
    // The syncs run before Commit so the indexes follow the new rows in the same transaction; &&
    // stops at the first failure and false is returned with nothing committed.
    return TSortIndexes::Sync() && TTextIndex::Sync() && batch.Commit();
}

// Slots 1, 2 and 21 are found by their fixed column, since those classes may only live there;
// every other slot is found by FIELD_ORDER. For items, slot 2 looks up "DETAIL_ARCHIVE_NAME" and
// slot 7 looks up FIELD_ORDER = 7. No matching row gives a successful read with found false; only
// a failed query is a failure.
TRead<TFieldDefinitions::TSlot> TFieldDefinitions::ReadSlot(int slot) const {
    QString where;
    QVariantList values;
    if (slot == 1 || slot == 2 || slot == 21) {
        where = QStringLiteral("FIELD_NAME = ?");
        values = {Prefix() + (slot == 1   ? QStringLiteral("ARCHIVE_ID")
                              : slot == 2 ? QStringLiteral("ARCHIVE_NAME")
                                          : QStringLiteral("TEXT_NOTE"))};
    } else {
        where = QStringLiteral("FIELD_ORDER = ?");
        values = {slot};
    }
    TSlot result;
    TRead<QSqlQuery> row = ReadQuery(QStringLiteral("SELECT FIELD_NAME, FIELD_DISPLAY_NAME, FIELD_FIND_TYPE, "
                                                    "FIELD_ORDER_TYPE, FIELD_ITERATION FROM ") +
                                         Table() + QStringLiteral(" WHERE  ") + where,
                                     values);
    if (!row) {
        return TRead<TSlot>::Failed(row.Failure());
    }
    // Only the first matching row is taken. Sort is true only for "是", and repeat only when
    // FIELD_ITERATION is exactly 1.
    if (row->next()) {
        result.found = true;
        result.column = row->value(0).toString();
        result.displayName = row->value(1).toString();
        result.findType = row->value(2).toString();
        result.sort = row->value(3).toString() == QStringLiteral("是");
        result.repeat = row->value(4).toInt() == 1;
    }
    return result;
}

// A refusal is closed false with a message, success is closed true, and removed also true means
// the slot was cleared. The checks that touch no table run before the savepoint.
TFieldDefinitions::TResult TFieldDefinitions::Save(const TChoice& input) {
    TResult result;
    const QString name = input.displayName.trimmed();
    // A blank or whitespace-only name means the slot is to be undefined, except for locked slots,
    // which must keep their column.
    if (name.isEmpty()) {
        if (input.locked) {
            result.message = QStringLiteral("该字段是关键字段,必须输入字段名称");
            return result;
        }
        // The slot's definition and the text index's column go together.
        TSavepoint removal(QStringLiteral("QDFIELD"));
        // With no previous column there is nothing to delete, and the slot is reported removed at
        // once. Otherwise the row is deleted, the text index resynced and the savepoint released.
        // The first failing step stops the chain and rolls the savepoint back. Only the text index
        // is synced on this path.
        if (!input.previousColumn.isEmpty() &&
            (!Execute(QStringLiteral("DELETE FROM ") + Table() + QStringLiteral(" WHERE  FIELD_NAME = ?"),
                      {input.previousColumn}) ||
             !TTextIndex::Sync() || !removal.Release())) {
            removal.Rollback();
            result.message = QStringLiteral("设置保存错误");
            return result;
        }
        result.closed = result.removed = true;
        return result;
    }
    // choice is a position in Classes(), so -1 (nothing picked) and anything from 25 up are
    // refused.
    if (input.choice < 0 || input.choice >= Classes().size()) {
        result.message = QStringLiteral("必须选择一个字段");
        return result;
    }
    if (input.inputKind < 0) {
        result.message = QStringLiteral("必须选择输入方式");
        return result;
    }
    const TColumnClass& kind = Classes()[input.choice];
    // The identifier class is allowed only in slot 1 and the note class only in slot 21; the name
    // class has no slot check here.
    if (kind.kind == TClass::Identifier && input.slot != 1) {
        result.message = QStringLiteral("第一个字段才能是\"编号字段\"");
        return result;
    }
    if (kind.kind == TClass::Note && input.slot != 21) {
        result.message = QStringLiteral("最后一个字段才能是\"备注字段\"");
        return result;
    }
    // Length is counted in GBK bytes. A name with no GBK length, or over 12 bytes, is refused, so
    // six two-byte characters fit but seven do not.
    const std::optional<int> bytes = TSchemaCatalogue::GbkLength(name);
    if (!bytes || *bytes > 12) {
        result.message = QStringLiteral("字段名称最多可以输入12个字节(6个汉字)");
        return result;
    }
    // Example: class 2 in the item table gives "DETAIL_TEXT_FIELD3". result.column carries it even
    // when a later step refuses.
    const QString column = Prefix() + kind.column;
    result.column = column;

    // The whole change is one step: a refusal below leaves the slot's previous
    // definition where it was.
    TSavepoint change(QStringLiteral("QDFIELD"));
    // Every refusal from here on rolls back the savepoint, so an earlier delete of the previous
    // column is undone too.
    auto refuse = [&](const QString& message) {
        change.Rollback();
        result.message = message;
        return result;
    };
    // When the slot moves to another column, for instance from TEXT_FIELD1 to TEXT_FIELD2, the old
    // row is deleted first. The same column in another letter case is kept and updated in place.
    if (!input.previousColumn.isEmpty() && input.previousColumn.compare(column, Qt::CaseInsensitive) != 0 &&
        !Execute(QStringLiteral("DELETE FROM ") + Table() + QStringLiteral(" WHERE  FIELD_NAME = ?"),
                 {input.previousColumn})) {
        return refuse(QStringLiteral("设置保存错误"));
    }
    {
        // named counts other columns already using this label, so re-saving a slot under its own
        // label is no duplicate. stored is this column's order and label, and is treated as
        // invalid when no row has the column.
        const TRead<double> named =
            ReadNumber(QStringLiteral("SELECT Count(FIELD_NAME) FROM ") + Table() +
                           QStringLiteral(" WHERE  FIELD_DISPLAY_NAME = ? AND FIELD_NAME <> ?"),
                       {name, column});
        const TRead<QVariant> stored =
            ReadRow(QStringLiteral("SELECT FIELD_ORDER, FIELD_DISPLAY_NAME FROM ") + Table() +
                        QStringLiteral(" WHERE  FIELD_NAME = ?"),
                    {column});
        if (!named || !stored) {
            return refuse(QStringLiteral("数据库打开错误"));
        }
        if (*named > 0) {
            return refuse(QStringLiteral("字段名称重复"));
        }
        const QVariant existing = *stored;
        // The target column already belongs to another slot, because its stored order differs from
        // input.slot, so it is refused with that slot's label; the same slot falls through to an
        // UPDATE.
        if (existing.isValid() && existing.toList().value(0).toInt() != input.slot) {
            return refuse(QStringLiteral("该字段已被定义为：") + existing.toList().value(1).toString() +
                          QStringLiteral("\n") + QStringLiteral("不能重复定义"));
        }
        // Only a String column picked with input kind 1 becomes "DT"; otherwise the class default
        // applies, so a Date column stays "D" and a Number column stays "T".
        const QString find = input.inputKind == 1 && kind.type == QLatin1String("String")
                                 ? QStringLiteral("DT")
                                 : kind.findType;
        // One list serves both statements because UPDATE and INSERT name their columns in the same
        // order, with FIELD_NAME last as the UPDATE key. FIELD_ITERATION is 1 only for a String
        // column with repeat checked.
        const QVariantList values{name,
                                  kind.type,
                                  kind.width,
                                  kind.displayWidth,
                                  input.sort ? QStringLiteral("是") : QStringLiteral("否"),
                                  kind.type == QLatin1String("String") && input.repeat ? 1 : 0,
                                  find,
                                  input.slot,
                                  column};
        const bool ok = existing.isValid()
                            ? Execute(QStringLiteral("UPDATE ") + Table() +
                                          QStringLiteral(" SET FIELD_DISPLAY_NAME = ?, FIELD_TYPE = ?, "
                                                         "FIELD_WIDTH = ?, FIELD_DISPLAY_WIDTH = ?, "
                                                         "FIELD_ORDER_TYPE = ?, FIELD_ITERATION = ?, "
                                                         "FIELD_FIND_TYPE = ?, FIELD_ORDER = ? "
                                                         "WHERE FIELD_NAME = ?"),
                                      values)
                            : Execute(QStringLiteral("INSERT INTO ") + Table() +
                                          QStringLiteral(" (FIELD_DISPLAY_NAME, FIELD_TYPE, FIELD_WIDTH, "
                                                         "FIELD_DISPLAY_WIDTH, FIELD_ORDER_TYPE, "
                                                         "FIELD_ITERATION, FIELD_FIND_TYPE, FIELD_ORDER, "
                                                         "FIELD_NAME) VALUES (?,?,?,?,?,?,?,?,?)"),
                                      values);
        if (!ok) {
            return refuse(QStringLiteral("设置保存错误"));
        }
    }
    // The orders offered follow the definitions, and so do their indexes.
    QString indexError;
    // Both indexes are resynced inside the savepoint, so they and the definitions are kept or
    // rolled back together. The first failure stops the chain, and the caller gets the generic
    // save error.
    if (!TSortIndexes::Sync(&indexError) || !TTextIndex::Sync(&indexError) || !change.Release()) {
        change.Rollback();
        result.message = QStringLiteral("设置保存错误");
        return result;
    }
    result.closed = true;
    return result;
}

namespace {
// Each row becomes column, label and order from its first three values, so every caller must
// select FIELD_NAME, FIELD_DISPLAY_NAME and FIELD_ORDER in that order. A failed query is passed on
// rather than a partial list.
TRead<QList<TFieldDefinitions::TDefined>> DefinedRows(const QString& statement) {
    TRead<QSqlQuery> rows = ReadQuery(statement);
    if (!rows) {
        return TRead<QList<TFieldDefinitions::TDefined>>::Failed(rows.Failure());
    }
    QList<TFieldDefinitions::TDefined> defined;
    while (rows->next()) {
        defined.append({rows->value(0).toString(), rows->value(1).toString(), rows->value(2).toInt()});
    }
    return defined;
}
}  // namespace

// Lists every row of the table, ordered by OrderClause on FIELD_ORDER.
TRead<QList<TFieldDefinitions::TDefined>> TFieldDefinitions::Defined() const {
    return DefinedRows(QStringLiteral("SELECT FIELD_NAME, FIELD_DISPLAY_NAME, FIELD_ORDER FROM ") + Table() +
                       OrderClause(QStringLiteral("FIELD_ORDER")));
}

// Only rows with find type "DT", which Save writes for String columns chosen with input kind 1.
TRead<QList<TFieldDefinitions::TDefined>> TFieldDefinitions::ValueListFields() const {
    return DefinedRows(QStringLiteral("SELECT FIELD_NAME, FIELD_DISPLAY_NAME, FIELD_ORDER FROM ") + Table() +
                       QStringLiteral(" WHERE FIELD_FIND_TYPE = 'DT' ORDER BY FIELD_ORDER"));
}

// Both spellings of the type are accepted; Classes() and Save write "Date".
TRead<QList<TFieldDefinitions::TDefined>> TFieldDefinitions::DateFields() const {
    return DefinedRows(QStringLiteral("SELECT FIELD_NAME, FIELD_DISPLAY_NAME, FIELD_ORDER FROM ") + Table() +
                       QStringLiteral(" WHERE FIELD_TYPE IN ('Date', 'DATE')") +
                       OrderClause(QStringLiteral("FIELD_ORDER")));
}
