/*
 * A dataset over one SQL statement on the main connection. It reads rows a page at a time through
 * a row window, keeps a current row with begin and end flags, and edits one row at a time in an
 * edit buffer. Save sends the buffer through the row rules and the row writer. Rows written since
 * opening are pinned: the window keeps them where the user saw them, and their keys go into the
 * pinned-keys table so that later reads and counts of the base statement leave them out. Open
 * comes before navigation and editing. Insert or Edit begins an edit, which Save or Cancel ends
 * through EndEdit. Change notices trigger Reread, which waits while an edit is open.
 */
#include "data/dataset/QDQuery.h"

#include <algorithm>
#include <utility>

#include <QRegularExpression>
#include <QSet>
#include <QTimer>
#include <QtSql/QSqlQuery>
#include <QtSql/QSqlRecord>

#include "data/AuditStamps.h"
#include "data/dataset/FieldValues.h"
#include "data/dataset/RowRules.h"
#include "data/dataset/RowWriter.h"
#include "data/engine/ChangeNotices.h"
#include "data/engine/Dialect.h"
#include "data/engine/SqlHelpers.h"
#include "data/engine/StatementText.h"
#include "data/engine/TextIndex.h"

TQDQuery::TQDQuery(QObject* parent)
    : QObject(parent)
    , SqlType(MainEdition())
    , m_rules(std::make_unique<TRowRules>(*this, m_statements))
    , m_writer(std::make_unique<TRowWriter>(*this, m_statements))
    , m_pinned(m_statements) {
    // The window calls ReadPage for any page it does not hold. The rules, the writer and the
    // pinned keys all share m_statements.
    m_window.SetReader([this](int page) { return ReadPage(page); });
    TChangeNotices& notices = TChangeNotices::Hub();
    // Only a list whose statement names a changed table is reread. m_readTables is filled by Open.
    connect(&notices, &TChangeNotices::TablesChanged, this, [this](const QSet<QString>& tables) {
        if (Active() && m_readTables.intersects(tables)) {
            Reread();
        }
    });
    // The flag makes the next Reread also discard pins, the pinned table and the cached
    // statements, not just the pages.
    connect(&notices, &TChangeNotices::EverythingChanged, this, [this] {
        m_rereadWhole = true;
        Reread();
    });
}

TQDQuery::~TQDQuery() {
    // Prepared statements go first: a statement still open on the
    // temporary table would keep it from being dropped.
    m_statements.Clear();
    m_pinned.Drop();
}

void TQDQuery::SetSql(const QString& sql) {
    // A changed statement closes an open dataset. It is not reopened here.
    if (Active()) {
        Close();
    }
    m_sql = sql;
}

void TQDQuery::SetTableName(const QString& name, bool rewriteSql) {
    m_tableName = name;
    if (rewriteSql) {
        // Rewriting is optional, so a caller can set the table used for key and column lookups and
        // keep its own statement.
        SetSql(QStringLiteral("SELECT  *  FROM  ") + name);
    }
}

void TQDQuery::SetRules(const TRuleSet& rules) {
    FieldsData = rules.FieldsData;
    CheckData = rules.CheckData;
    InsertData = rules.InsertData;
    EditData = rules.EditData;
    Stamped = rules.Stamped;
}

QStringList TQDQuery::KeyColumns() const {
    // Keys from the update object come first, and the catalogue's keys for the table are the
    // fallback. An empty list means rows cannot be told apart.
    QStringList keys = UpdateObject.KeyColumns();
    if (keys.isEmpty()) {
        if (const TTableDef* table = TSchemaCatalogue::Table(m_tableName)) {
            keys = table->KeyColumns();
        }
    }
    return keys;
}

// Every refusal passes here on its way out, so a batch can gather them.
TQueryResult TQDQuery::Note(TQueryResult result) {
    // Silent drops the field name. With CollectMessages, each refusal's message is appended after
    // a "\n\r" separator, and the result is marked as collected.
    if (Silent) {
        result.Field.clear();
    }
    if (CollectMessages && result.Outcome == TQueryOutcome::Refused) {
        if (!CollectedMessages.isEmpty()) {
            CollectedMessages += QStringLiteral("\n\r");
        }
        CollectedMessages += result.Message;
        result.Collected = true;
    }
    return result;
}

// ---------------------------------------------------------------- open, close

bool TQDQuery::DescribeFields() {
    m_fields.clear();
    m_fieldIndex.clear();
    QSqlQuery query(MainDatabase());
    query.setForwardOnly(true);
    // LIMIT 0 runs the statement only to learn its columns. With columns A, B and the index's own
    // column, all distinct, m_readColumns becomes "A","B" and later reads fetch only those two. If
    // any name repeats, nothing is left out and every column is read.
    if (!query.exec(QStringLiteral("SELECT * FROM (") + TStatementText::ForRows(m_sql) +
                    QStringLiteral(") QDQ LIMIT 0"))) {
        return false;
    }
    const QSqlRecord record = query.record();
    const TTableDef* table = TSchemaCatalogue::Table(m_tableName);
    // The index's own column is left out where the other columns can be
    // named one by one (no name twice).
    bool own = false;
    QSet<QString> names;
    for (int i = 0; i < record.count(); ++i) {
        own = own || TTextIndex::IsOwnColumn(record.fieldName(i));
        names.insert(record.fieldName(i).toUpper());
    }
    const bool leaveOut = own && names.size() == record.count();
    QStringList read;
    for (int i = 0; i < record.count(); ++i) {
        if (leaveOut) {
            if (TTextIndex::IsOwnColumn(record.fieldName(i))) {
                continue;
            }
            QString name = record.fieldName(i);
            // Double quotes inside a name are doubled so the name survives quoting.
            read.append(QLatin1Char('"') + name.replace(QLatin1Char('"'), QLatin1String("\"\"")) +
                        QLatin1Char('"'));
        }
        TQDField field;
        // The server folds the names of the program's columns to lower case:
        // they are read back as the program spells them.
        field.name = SqlType == TSqlType::urPostgreSQL ? record.fieldName(i).toUpper() : record.fieldName(i);
        const TColumnDef* column = table ? table->Column(field.name) : nullptr;
        field.inTable = column != nullptr;
        // Kind and width come from the list's table, or else from the first catalogue table with a
        // column of that name. inTable records the list's own table only.
        for (auto other = TSchemaCatalogue::Tables().begin();
             !column && other != TSchemaCatalogue::Tables().end(); ++other) {
            column = other->Column(field.name);
        }
        if (column) {
            field.kind = column->kind;
            field.width = column->width;
        }
        // Keyed by the upper-cased name, for the fallback lookup in FieldIndex.
        m_fieldIndex.insert(field.name.toUpper(), static_cast<int>(m_fields.size()));
        m_fields.append(field);
    }
    m_readColumns = read.join(QLatin1Char(','));
    m_keyColumns.clear();
    m_keyFieldIndexes.clear();
    // Every key column must be among the fields read. If any one is missing, no key is kept at
    // all, and the pinned-keys Add then refuses, which makes Save read the list again.
    for (const QString& key : KeyColumns()) {
        const int index = FieldIndex(key);
        if (index < 0) {
            m_keyColumns.clear();
            m_keyFieldIndexes.clear();
            break;
        }
        m_keyColumns.append(m_fields[index].name);
        m_keyFieldIndexes.append(index);
    }
    return true;
}

void TQDQuery::ApplyDisplaySettings() {
    for (const TFieldsData& data : FieldsData) {
        TQDField* field = FindField(data.FieldName);
        if (!field) {
            continue;
        }
        // Number fields get width 13 and a format, and dates width 10. A positive setting then
        // overrides the width, -1 sets it to 0, and 0 keeps the default.
        if (field->kind == TFieldKind::Float || field->kind == TFieldKind::Integer) {
            field->displayWidth = 13;
            field->displayFormat = QStringLiteral("0.########");
        } else if (field->kind == TFieldKind::Date) {
            field->displayWidth = 10;
        }
        field->displayLabel = data.DisplayLabel;
        if (data.DisplayWidth > 0) {
            field->displayWidth = data.DisplayWidth;
        } else if (data.DisplayWidth == -1) {
            field->displayWidth = 0;
        }
        field->visible = data.Visible;
    }
}

TQueryResult TQDQuery::Open() {
    if (QyDetail) {
        QyDetail->Close();
    }
    if (Active()) {
        return TQueryResult::Done();
    }
    const auto failed = [this] {
        return Note(TQueryResult::Refused(QStringLiteral("数据库操作过程发生错误")));
    };
    // Fields are described before the first page, because ReadPage sizes each row by FieldCount.
    if (!MainDatabase().isOpen() || !DescribeFields()) {
        return failed();
    }
    m_window.Reset();
    if (!m_window.ReadPage(0)) {
        m_fields.clear();
        return failed();
    }
    ApplyDisplaySettings();
    m_readTables.clear();
    const QString statement = m_sql.toUpper();
    for (const TTableDef& table : TSchemaCatalogue::Tables()) {
        // Whole-word match in the upper-cased statement: ORDERS is found in "FROM ORDERS O" but
        // not in "ORDERS_OLD", because _ is a word character.
        const QRegularExpression word(QStringLiteral("\\b%1\\b").arg(table.name));
        if (statement.contains(word)) {
            m_readTables.insert(table.name);
        }
    }
    SetState(TDataSetState::Browse);
    emit RowsReset();
    // Set without notification. CurrentChanged and OnAfterScroll fire once below, after
    // OnAfterOpen.
    SetCurrent(RowAt(0) ? 0 : -1, false);
    m_bof = true;
    m_eof = m_current < 0;
    if (m_view) {
        m_view->RefreshFooters();
    }
    if (OnAfterOpen) {
        OnAfterOpen();
    }
    emit CurrentChanged(m_current);
    if (OnAfterScroll) {
        OnAfterScroll();
    }
    return TQueryResult::Done();
}

void TQDQuery::Close() {
    // A pending aggregate is cancelled even when the dataset is already inactive.
    m_aggregate.Cancel();
    if (!Active()) {
        return;
    }
    if (IsEditing()) {
        Cancel();
    }
    // Pins, pinned keys and cached statements all go, so a later Open starts from the base
    // statement alone.
    m_window.Reset();
    m_pinned.Drop();
    m_statements.Clear();
    m_current = -1;
    m_bof = m_eof = true;
    SetState(TDataSetState::Inactive);
    if (m_view) {
        m_view->LayoutForgotten();
    }
    emit RowsReset();
}

void TQDQuery::SetState(TDataSetState state) {
    if (m_state != state) {
        m_state = state;
        emit StateChanged(state);
    }
}

void TQDQuery::SetCurrent(int row, bool notify) {
    const bool changed = row != m_current;
    m_current = row;
    // Only a real change with notify emits CurrentChanged and calls OnAfterScroll.
    if (notify && changed) {
        emit CurrentChanged(row);
        if (OnAfterScroll) {
            OnAfterScroll();
        }
    }
}

// ---------------------------------------------------------------- pages and pinned rows

QString TQDQuery::BaseStatement() const {
    // Rows this dataset wrote are shown where the user saw them, not again
    // wherever the statement would now sort them.
    const QString rows = TStatementText::ForRows(m_sql);
    // While nothing has been written there is no pinned table, and the plain statement is used.
    if (!m_window.AnyWritten()) {
        return rows;
    }
    // The output column names let Without keep the statement's ORDER BY on the wrapped rows.
    QStringList columns;
    columns.reserve(m_fields.size());
    for (const TQDField& field : m_fields) {
        columns.append(field.name);
    }
    return m_pinned.Without(rows, m_keyColumns, columns);
}

QString TQDQuery::CountStatement() const {
    const QString counted = TStatementText::ForCount(m_sql);
    // A count needs no order, so no columns are passed and any order stays inside.
    return m_window.AnyWritten() ? m_pinned.Without(counted, m_keyColumns) : counted;
}

std::optional<QVector<TRow>> TQDQuery::ReadPage(int page) {
    static const QRegularExpression limit(QStringLiteral("\\bLIMIT\\b"),
                                          QRegularExpression::CaseInsensitiveOption);
    QString statement = BaseStatement();
    // With a column list, the wrapper selects only those columns. A statement with its own LIMIT
    // is wrapped so that the page's LIMIT does not collide with it.
    if (!m_readColumns.isEmpty()) {
        statement = QStringLiteral("SELECT ") + m_readColumns + QStringLiteral(" FROM (") + statement +
                    QStringLiteral(") QDQ");
    } else if (limit.match(statement).hasMatch()) {
        statement = QStringLiteral("SELECT * FROM (") + statement + QStringLiteral(") QDQ");
    }
    statement +=
        QStringLiteral(" LIMIT %1 OFFSET %2").arg(PageSize).arg(static_cast<qlonglong>(page) * PageSize);
    QSqlQuery query(MainDatabase());
    query.setForwardOnly(true);
    if (!query.exec(statement)) {
        // Only a failed statement gives nullopt. A page with no rows is a valid, empty result.
        return std::nullopt;
    }
    QVector<TRow> rows;
    rows.reserve(PageSize);
    const int columns = FieldCount();
    while (query.next()) {
        TRow row(columns);
        for (int i = 0; i < columns; ++i) {
            row[i] = query.value(i);
        }
        rows.append(std::move(row));
    }
    return rows;
}

int TQDQuery::BaseCount() {
    // -1 means unknown. The count is taken once and cached in the window until a reset, and a
    // failed count is cached as 0.
    if (m_window.BaseCount() < 0 && Active()) {
        QSqlQuery query(MainDatabase());
        query.setForwardOnly(true);
        const bool counted = query.exec(QStringLiteral("SELECT COUNT(*) FROM (") + CountStatement() +
                                        QStringLiteral(") QDQ")) &&
                             query.next();
        m_window.SetBaseCount(counted ? query.value(0).toInt() : 0);
    }
    return std::max(0, m_window.BaseCount());
}

// Values follow the order of m_keyFieldIndexes. The key is empty when there is no key.
QVariantList TQDQuery::KeyOfRow(const TRow& row) const {
    QVariantList key;
    for (int index : m_keyFieldIndexes) {
        key.append(row.value(index));
    }
    return key;
}

QVariantList TQDQuery::KeyOfPin(int pin) const {
    QVariantList key;
    for (int index : m_keyFieldIndexes) {
        key.append(m_window.PinValue(pin, index));
    }
    return key;
}

// ---------------------------------------------------------------- navigation

int TQDQuery::RecordCount() {
    if (!Active()) {
        return 0;
    }
    // Base rows, which exclude the pinned ones, plus every pin, including a pending insert.
    return BaseCount() + static_cast<int>(m_window.Pins().size());
}

bool TQDQuery::IsEmpty() {
    // Looks at the first row instead of counting.
    return !Active() || (m_current < 0 && !RowAt(0));
}

bool TQDQuery::HasRow(int row) {
    // The edited current row counts even when RowAt returns nothing for it.
    return Active() && row >= 0 && ((row == m_current && IsEditing()) || RowAt(row) != nullptr);
}

bool TQDQuery::MoveTo(int index) {
    if (!Active() || index < 0 || !RowAt(index)) {
        return false;
    }
    // Leaving an edited row saves it first, through the view when there is one. A failed save
    // keeps the current row where it is.
    if (IsEditing() && index != m_current) {
        const bool saved = m_view ? m_view->SaveBeforeMoving(*this) : Save().Ok();
        if (!saved) {
            return false;
        }
    }
    SetCurrent(index);
    // eof is always cleared here; Last sets it afterwards.
    m_bof = index == 0;
    m_eof = false;
    return true;
}

void TQDQuery::First() {
    if (MoveTo(0)) {
        m_bof = true;
    }
}

void TQDQuery::Last() {
    const int count = RecordCount();
    if (count > 0 && MoveTo(count - 1)) {
        m_eof = true;
    }
}

void TQDQuery::Next() {
    // Past the last row, only eof is set and the current row stays.
    if (!Active() || m_current < 0 || !RowAt(m_current + 1)) {
        m_eof = true;
        return;
    }
    MoveTo(m_current + 1);
}

void TQDQuery::Prior() {
    if (!Active() || m_current <= 0) {
        m_bof = true;
        return;
    }
    MoveTo(m_current - 1);
}

void TQDQuery::Reread() {
    // A dataset that files or imports row after row walks its own rows
    // meanwhile; it is nobody's view of the list.
    if (!Active() || AppendOnly || BatchMode) {
        return;
    }
    if (IsEditing()) {
        m_rereadWaiting = true;
        return;
    }
    m_rereadWaiting = false;
    // Taken before the pages are dropped, while the current row can still be read.
    const TQDBookmark kept = Bookmark();
    // Reads the flag and clears it in one step.
    if (std::exchange(m_rereadWhole, false)) {
        // After a gap the rows this list wrote are read where they now sort:
        // the keys kept of them may have gone with the connection.
        m_window.Reset();
        m_pinned.Drop();
        m_statements.Clear();
    } else {
        // Only the base pages and the count go. Pins and the pinned table stay, so written rows
        // keep their places.
        m_window.ClearPages();
        m_window.SetBaseCount(-1);
    }
    emit RowsReread();
    // The row is looked for a page either side of where it was: a list of a
    // million rows is never searched whole for it.
    int row = -1;
    if (kept.IsValid()) {
        // With kept position 250 and a page size of 100, rows 150 to 350 are compared by key,
        // stopping early at the end of the list.
        const int last = kept.position + PageSize;
        for (int at = std::max(0, kept.position - PageSize); at <= last && row < 0; ++at) {
            const TRow* values = RowAt(at);
            if (!values) {
                break;
            }
            if (KeyOfRow(*values) == kept.key) {
                row = at;
            }
        }
        if (row < 0) {
            // Gone (deleted, or no longer matching): the row now at its place.
            row = kept.position;
            // Steps back to the nearest row that exists, so a shorter list lands on its last row.
            while (row >= 0 && !RowAt(row)) {
                --row;
            }
        }
    } else {
        row = RowAt(0) ? 0 : -1;
    }
    const TRow* reached = row >= 0 ? RowAt(row) : nullptr;
    // OnAfterScroll runs only when a different row, or no row, is now current. CurrentChanged is
    // always emitted.
    const bool moved = !reached || KeyOfRow(*reached) != kept.key;
    m_current = row;
    m_bof = row <= 0;
    m_eof = row < 0;
    if (m_view) {
        m_view->RefreshFooters();
    }
    emit CurrentChanged(m_current);
    if (moved && OnAfterScroll) {
        OnAfterScroll();
    }
}

TQDBookmark TQDQuery::Bookmark() {
    // Invalid when there is no current row.
    TQDBookmark bookmark;
    if (const TRow* row = RowAt(m_current)) {
        bookmark.position = m_current;
        bookmark.key = KeyOfRow(*row);
    }
    return bookmark;
}

bool TQDQuery::GotoBookmark(const TQDBookmark& bookmark) {
    if (!bookmark.IsValid()) {
        return false;
    }
    // Tried in order: the same position with the same key, then a pin with that key, then a search
    // on a one-column key, then the nearest position.
    if (const TRow* row = RowAt(bookmark.position); row && KeyOfRow(*row) == bookmark.key) {
        return MoveTo(bookmark.position);
    }
    for (int pin = 0; pin < m_window.Pins().size(); ++pin) {
        if (KeyOfPin(pin) == bookmark.key) {
            return MoveTo(m_window.Pins().at(pin).position);
        }
    }
    if (m_keyColumns.size() == 1) {
        return Locate(m_keyColumns.first(), bookmark.key.first());
    }
    // On an empty list this is -1, which MoveTo refuses.
    return MoveTo(std::min(bookmark.position, RecordCount() - 1));
}

bool TQDQuery::Locate(const QString& field, const QVariant& value) {
    const int column = FieldIndex(field);
    if (!Active() || column < 0) {
        return false;
    }
    const QString wanted = value.toString();
    // Compares text forms row by row, loading pages as it goes, until a match or the end of the
    // list.
    for (int row = 0;; ++row) {
        const TRow* values = RowAt(row);
        if (!values) {
            return false;
        }
        if (values->at(column).toString() == wanted) {
            return MoveTo(row);
        }
    }
}

// ---------------------------------------------------------------- fields

int TQDQuery::FieldIndex(const QString& name) const {
    // Names nearly always come as the columns are written, in capitals:
    // those are found without making an upper-case copy.
    const auto exact = m_fieldIndex.constFind(name);
    return exact != m_fieldIndex.constEnd() ? *exact : m_fieldIndex.value(name.toUpper(), -1);
}

TQDField* TQDQuery::FindField(const QString& name) {
    const int index = FieldIndex(name);
    return index >= 0 ? &m_fields[index] : nullptr;
}

QString TQDQuery::DisplayLabel(const QString& name) const {
    for (const TFieldsData& data : FieldsData) {
        if (data.FieldName.compare(name, Qt::CaseInsensitive) == 0 && !data.DisplayLabel.isEmpty()) {
            return data.DisplayLabel;
        }
    }
    return name;
}

QVariant TQDQuery::Value(const QString& name) {
    const int index = FieldIndex(name);
    // RowValue answers from the edit buffer for the row being edited.
    return index < 0 ? QVariant() : RowValue(m_current, index);
}

QString TQDQuery::Text(const QString& name) {
    // An unknown name gives -1, for which RowText returns an empty string.
    return RowText(m_current, FieldIndex(name));
}

bool TQDQuery::IsNull(const QString& name) {
    return TFieldValues::IsEmpty(Value(name));
}

bool TQDQuery::SetValue(const QString& name, const QVariant& value) {
    return SetValueAt(FieldIndex(name), value);
}

bool TQDQuery::SetValueAt(int index, const QVariant& value) {
    // Only during an edit. The value goes into the edit buffer, not the window's row, until Save.
    if (index < 0 || index >= FieldCount() || !IsEditing()) {
        return false;
    }
    m_edit.SetValue(index, value);
    emit FieldChanged(m_fields[index].name);
    return true;
}

QVariant TQDQuery::RowValue(int row, int column) {
    if (column < 0 || column >= FieldCount()) {
        return {};
    }
    // While editing, the current row reads from the edit buffer, so unsaved values show.
    if (row == m_current && IsEditing()) {
        return m_edit.Value(column);
    }
    const TRow* values = RowAt(row);
    return values ? values->at(column) : QVariant();
}

QString TQDQuery::RowText(int row, int column) {
    if (column < 0 || column >= FieldCount()) {
        return {};
    }
    return TFieldValues::DisplayText(m_fields[column].kind, RowValue(row, column));
}

QVariantList TQDQuery::KeyOf(int row) {
    const TRow* values = RowAt(row);
    return values ? KeyOfRow(*values) : QVariantList();
}

// ---------------------------------------------------------------- insert, edit, cancel

TQueryResult TQDQuery::Insert(TInsertFill fill) {
    if (!Active()) {
        return TQueryResult::Refused({});
    }
    // An open edit is saved first, and a failed save is returned as it is.
    if (IsEditing()) {
        const TQueryResult saved = Save();
        if (!saved.Ok()) {
            return saved;
        }
    }
    if (QyMaster && QyMaster->IsEmpty()) {
        return Note(
            TQueryResult::Refused(QStringLiteral("主数据库页面没有数据纪录，从数据页面不能有新的纪录")));
    }
    if (OnBeforeInsert && !OnBeforeInsert()) {
        return TQueryResult::Refused({});
    }
    // The new row goes at the end. With 40 rows it is placed at 40, and the pending pin makes the
    // count 41.
    const int position = RecordCount();
    const int pin = m_window.AppendPending(position, TRow(FieldCount()));
    // The current row before the insert is remembered so that Cancel can return to it.
    m_edit.BeginInsert(FieldCount(), pin, m_current);
    SetState(TDataSetState::Insert);
    emit RowInserted(position);
    SetCurrent(position);
    m_bof = m_eof = false;
    m_rules->RememberCheckedValues(true);
    if (m_view) {
        m_view->SetGridsEnabled(false);
    }
    // Insert rules run once the row is in place and current, so they can fill its values. A
    // failure cancels the insert, which removes the row again.
    TQueryResult filled = fill == TInsertFill::Run ? m_rules->ApplyInsertRules() : TQueryResult::Done();
    if (!filled.Ok()) {
        Cancel();
        if (filled.Message.isEmpty()) {
            filled = TQueryResult::Refused(QStringLiteral("数据插入错误"), {}, TMessageKind::Error);
        }
        return Note(filled);
    }
    return TQueryResult::Done();
}

TQueryResult TQDQuery::Edit(TEditMode mode) {
    if (!Active()) {
        return TQueryResult::Refused({});
    }
    if (IsEditing()) {
        return TQueryResult::Done();
    }
    if (!RowAt(m_current)) {
        return TQueryResult::Refused({});
    }
    if (OnBeforeEdit && !OnBeforeEdit()) {
        return TQueryResult::Refused({});
    }
    // Read after the window's handler, which may have looked at other rows.
    const TRow* row = RowAt(m_current);
    if (!row) {
        return TQueryResult::Refused({});
    }
    // PinIndexAt tells whether this row is already pinned, and KeepWrittenRow uses that to choose
    // how to keep it.
    m_edit.BeginEdit(*row, m_window.PinIndexAt(m_current));
    m_rules->RememberCheckedValues(false);
    SetState(TDataSetState::Edit);
    // Fill applies each edit rule's value and, when Stamped is set, the update stamp.
    if (mode == TEditMode::Fill) {
        for (const TEditData& rule : EditData) {
            SetValue(rule.FieldName, rule.Value);
        }
        if (Stamped) {
            TAuditStamps::StampUpdate(*this);
        }
    }
    if (m_view) {
        m_view->SetGridsEnabled(false);
    }
    return TQueryResult::Done();
}

void TQDQuery::EndEdit() {
    m_edit.Clear();
    if (m_rereadWaiting) {
        // Not while the save that ends the edit is still under way.
        QTimer::singleShot(0, this, &TQDQuery::Reread);
    }
    if (m_view) {
        m_view->SetGridsEnabled(true);
        m_view->RefreshFooters();
    }
}

void TQDQuery::Cancel() {
    if (!IsEditing()) {
        return;
    }
    if (m_state == TDataSetState::Insert) {
        // The pending row is removed by its pin's position. The current row goes back to the one
        // before the insert, limited to the new count.
        const int position = m_window.Pins().at(m_edit.Pin()).position;
        m_window.RemoveAt(position);
        SetState(TDataSetState::Browse);
        emit RowRemoved(position);
        const int count = RecordCount();
        const int back = m_edit.CurrentBeforeInsert() >= 0 ? m_edit.CurrentBeforeInsert() : position;
        SetCurrent(count == 0 ? -1 : std::min(back, count - 1));
    } else {
        SetState(TDataSetState::Browse);
        emit RowChanged(m_current);
    }
    EndEdit();
}

void TQDQuery::Reload() {
    if (!Active()) {
        return;
    }
    if (IsEditing()) {
        Cancel();
    }
    const int row = m_current;
    // Pins and kept keys go, so written rows are read where they now sort. The cached statements
    // stay, and no bookmark is searched for.
    m_window.Reset();
    m_pinned.Drop();
    emit RowsReset();
    // The same place, or the row before it when the row is gone; nothing
    // is counted to find out.
    int place = -1;
    if (row >= 0 && RowAt(row)) {
        place = row;
    } else if (row > 0 && RowAt(row - 1)) {
        place = row - 1;
    } else if (RowAt(0)) {
        place = 0;
    }
    SetCurrent(place);
}

TQueryResult TQDQuery::Regenerate(const QString& field) {
    return Note(m_rules->Regenerate(field));
}

void TQDQuery::Confirm(const TQueryResult& question) {
    if (question.Outcome == TQueryOutcome::Question) {
        // Only a question's confirmation is passed on, such as the DELETE| text that lets a
        // repeated Delete go through.
        m_rules->Confirm(question.Confirmation);
    }
}

// ---------------------------------------------------------------- save

// The written row stays where it is in the list; false when the list must be
// read again instead (no key to keep it apart by).
bool TQDQuery::KeepWrittenRow() {
    const TRow& written = m_edit.Values();
    const QVariantList key = KeyOfRow(written);
    // A new row: its pending pin becomes a kept row, and its key goes into the table.
    if (m_state == TDataSetState::Insert) {
        m_window.SetPinRow(m_edit.Pin(), written);
        m_window.Pin(m_edit.Pin()).pending = false;
        return m_pinned.Add(m_keyColumns, key);
    }
    // An already pinned row: the kept key changes only when the key columns were edited, by
    // removing the old key and adding the new one.
    if (m_edit.Pin() >= 0) {
        const QVariantList oldKey = KeyOfPin(m_edit.Pin());
        m_window.SetPinRow(m_edit.Pin(), written);
        if (oldKey != key) {
            m_pinned.Remove(oldKey);
            return m_pinned.Add(m_keyColumns, key);
        }
        return true;
    }
    // A row read from the database keeps its place in the list.
    const QVariantList oldKey = KeyOfRow(m_edit.Old());
    m_window.PinBaseRow(m_current, written);
    // The new key is always kept. The old key is added too only when it differs and the first Add
    // succeeded, so neither version shows again in the base rows.
    return m_pinned.Add(m_keyColumns, key) && (oldKey == key || m_pinned.Add(m_keyColumns, oldKey));
}

namespace {

// A save that went through; its message, when there is one, tells the user
// of a number that is not the one shown.
TQueryResult Saved(const QString& notice) {
    TQueryResult saved = TQueryResult::Done();
    saved.Message = notice;
    return saved;
}

}  // namespace

TQueryResult TQDQuery::Save() {
    if (!IsEditing()) {
        return TQueryResult::Refused({});
    }
    // Refused while change notices cannot be reached.
    if (!TChangeNotices::Hub().IsReachable()) {
        return Note(TQueryResult::Refused(TChangeNotices::LostMessage(), {}, TMessageKind::Error));
    }
    // Silent skips validation.
    TQueryResult result = Silent ? TQueryResult::Done() : m_rules->Validate();
    // A new row's numbers are taken and repeats looked for in the transaction
    // that writes the row: another desk saving at the same moment waits for
    // this one and then sees its row and its number.
    QString notice;
    const bool inserting = m_state == TDataSetState::Insert;
    const bool batch = inserting && InTransaction();
    if (result.Ok()) {
        // Runs inside the writer's transaction, in order: numbers for a new row, then checks, then
        // the storable check. The first failure stops the write.
        result = m_writer->Write([&]() {
            TQueryResult before = inserting ? m_rules->TakeNumbers(&notice, batch) : TQueryResult::Done();
            if (before.Ok()) {
                before = m_rules->RunChecks();
            }
            return before.Ok() ? m_writer->CheckStorable() : before;
        });
    }
    if (!result.Ok()) {
        // Numbers taken for a failed insert are given back.
        if (inserting)
            m_rules->UndoTakenNumbers();
        return Note(result);
    }
    // The stored form of every column, as it will read back; nobody reads
    // back the rows of a list that only appends.
    const QVector<QVariant>* written = m_writer->WrittenValues();
    // Columns of the list's table take their stored form, the writer's value when it has one or
    // else the value converted by kind, so the kept row matches what a read would show.
    for (int i = 0; i < FieldCount() && !AppendOnly; ++i) {
        if (m_fields[i].inTable) {
            m_edit.SetValue(i, written && i < written->size()
                                   ? written->at(i)
                                   : TFieldValues::StorageValue(m_fields[i].kind, m_edit.Value(i)));
        }
    }
    if (AppendOnly && m_state == TDataSetState::Insert) {
        // The list would never show the row, and a long import would end up
        // holding every row it wrote: it is forgotten once written.
        const int written = m_current;
        m_window.RemoveAt(written);
        SetState(TDataSetState::Browse);
        EndEdit();
        emit RowRemoved(written);
        // Moves to the last remaining row without notification.
        SetCurrent(RecordCount() - 1, false);
        return Saved(notice);
    }
    // Runs before EndEdit, because it reads the edit buffer that EndEdit clears.
    const bool refetch = !KeepWrittenRow();
    const int row = m_current;
    if (refetch) {
        // No key to keep the row apart by: read the list again from the database.
        m_window.Reset();
    }
    SetState(TDataSetState::Browse);
    EndEdit();
    if (refetch) {
        emit RowsReset();
        // After a full read, the same index is kept if it still exists, otherwise the last row.
        SetCurrent(RowAt(row) ? row : RecordCount() - 1, false);
    }
    emit RowChanged(row);
    return Saved(notice);
}

// ---------------------------------------------------------------- delete

QString TQDQuery::DeleteQuestion() {
    return QStringLiteral("请确认是否删除");
}

TQueryResult TQDQuery::Delete(TDeleteMode mode) {
    if (!Active() || IsEmpty() || m_current < 0) {
        return TQueryResult::Refused({});
    }
    // Deleting an unsaved new row only cancels it.
    if (m_state == TDataSetState::Insert) {
        Cancel();
        return TQueryResult::Done();
    }
    const TRow* current = RowAt(m_current);
    if (!current) {
        return TQueryResult::Refused({});
    }
    if (!TChangeNotices::Hub().IsReachable()) {
        return Note(TQueryResult::Refused(TChangeNotices::LostMessage(), {}, TMessageKind::Error));
    }
    // A copy, because Cancel and the window changes below can invalidate the pointer.
    const TRow row = *current;
    if (mode == TDeleteMode::Confirm) {
        // For a key of (7, "A") this gives "DELETE|7|A". The first call returns the question, and
        // once Confirm hands this text to the rules, the repeated call goes on to delete.
        const QString confirmation =
            QStringLiteral("DELETE|") + QVariant(KeyOfRow(row)).toStringList().join(QLatin1Char('|'));
        if (!m_rules->TakeConfirmation(confirmation)) {
            return TQueryResult::Question(DeleteQuestion(), confirmation);
        }
    }
    if (m_state == TDataSetState::Edit) {
        // An open edit is cancelled, so its unsaved values are not written.
        Cancel();
    }
    const TQueryResult deleted = m_writer->Delete(row);
    if (!deleted.Ok()) {
        return Note(deleted);
    }
    if (QyDetail) {
        // The detail dataset is closed because its master row is gone.
        QyDetail->Close();
    }
    const int position = m_current;
    const int pin = m_window.PinIndexAt(position);
    if (pin >= 0) {
        // A pinned row also loses its kept key.
        m_pinned.Remove(KeyOfPin(pin));
    }
    m_window.RemoveAt(position);
    emit RowRemoved(position);
    const int count = RecordCount();
    m_current = -2;  // force the change notification
    SetCurrent(count == 0 ? -1 : std::min(position, count - 1));
    m_eof = count == 0;
    if (m_view) {
        m_view->RefreshFooters();
    }
    return TQueryResult::Done();
}

// ---------------------------------------------------------------- footers

TQDQuery::TAggregate TQDQuery::Aggregate(const QStringList& sumColumns) {
    TAggregate result;
    if (!Active()) {
        return result;
    }
    // Count and sums come from the database for the base rows, and pinned rows are added in
    // memory. The count is also cached as the base count.
    QStringList parts{QStringLiteral("COUNT(*)")};
    for (const QString& column : sumColumns) {
        parts.append(TDialect::Total(SqlType, column));
    }
    QSqlQuery query(MainDatabase());
    query.setForwardOnly(true);
    if (query.exec(QStringLiteral("SELECT ") + parts.join(QLatin1Char(',')) + QStringLiteral(" FROM (") +
                   CountStatement() + QStringLiteral(") QDQ")) &&
        query.next()) {
        result.count = query.value(0).toInt();
        m_window.SetBaseCount(result.count);
        for (int i = 0; i < sumColumns.size(); ++i) {
            result.sums[sumColumns[i]] = query.value(i + 1).toDouble();
        }
    }
    AddPinnedRows(result, sumColumns);
    return result;
}

void TQDQuery::AddPinnedRows(TAggregate& result, const QStringList& sumColumns) const {
    const QList<TRowWindow::TPin>& pins = m_window.Pins();
    for (int p = 0; p < pins.size(); ++p) {
        // For the pin being edited, the unsaved values in the edit buffer are summed. Every value
        // is parsed from its text form.
        const bool editing = p == m_edit.Pin() && IsEditing();
        ++result.count;
        for (const QString& column : sumColumns) {
            const int index = FieldIndex(column);
            if (index >= 0) {
                const QVariant value = editing ? m_edit.Values().value(index) : m_window.PinValue(p, index);
                result.sums[column] += ParseNumber(value.toString());
            }
        }
    }
}

void TQDQuery::AggregateLater(const QStringList& sumColumns, std::function<void(const TAggregate&)> done) {
    if (!Active()) {
        m_aggregate.Cancel();
        return;
    }
    // The request carries the pinned keys when rows were written, so the separate count leaves out
    // the same rows.
    TAggregateRequest request = TAggregateRequest::OfMainConnection(m_sql, sumColumns);
    if (m_window.AnyWritten()) {
        request.keyColumns = m_keyColumns;
        request.pinnedKeys = m_pinned.Keys();
    }
    // The pin count at start, compared when the figures arrive.
    const qsizetype pins = m_window.Pins().size();
    m_aggregate.Start(request, this,
                      [this, sumColumns, pins, done = std::move(done)](const TAggregateResult& figures) {
                          // Figures that arrive after a close, or that failed, are dropped.
                          if (!Active() || !figures.ok) {
                              return;
                          }
                          TAggregate result;
                          result.count = figures.count;
                          result.sums = figures.sums;
                          // Rows written meanwhile change what the base holds: the count is
                          // taken only when they did not.
                          if (m_window.Pins().size() == pins) {
                              m_window.SetBaseCount(figures.count);
                          }
                          AddPinnedRows(result, sumColumns);
                          done(result);
                      });
}
