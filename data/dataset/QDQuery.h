#pragma once

#include <functional>
#include <memory>

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "data/dataset/AggregateJob.h"
#include "data/dataset/EditBuffer.h"
#include "data/dataset/PinnedKeys.h"
#include "data/dataset/QueryResult.h"
#include "data/dataset/QueryRules.h"
#include "data/dataset/QueryView.h"
#include "data/dataset/RowWindow.h"
#include "data/dataset/UpdateSql.h"
#include "data/engine/SchemaCatalogue.h"
#include "data/engine/SqlType.h"
#include "data/engine/StatementCache.h"

class TRowRules;
class TRowWriter;

enum class TDataSetState { Inactive, Browse, Insert, Edit };

// Editing a row fills the window's edit values (the editor stamps) unless told not to.
enum class TEditMode { Fill, NotEdit };
// Deleting a row asks first unless the caller has asked already.
enum class TDeleteMode { Confirm, NoDeleteConfirm };

// Whether a new row gets the automatic values of the insert rules. A row
// that is filled with another row's values whole skips them (the rules stay
// for a repeated number to be drawn again).
enum class TInsertFill { Run, Skip };

struct TQDField {
    QString name;
    TFieldKind kind = TFieldKind::Text;
    int width = 0;         // bytes, for text columns of a known table
    bool inTable = false;  // a column of TableName, written by saves
    QString displayLabel;
    int displayWidth = 0;
    bool visible = true;
    QString displayFormat;
};

// A place in the list that survives rows being added and removed around it.
struct TQDBookmark {
    int position = -1;
    QVariantList key;
    bool IsValid() const { return position >= 0; }
};

// The dataset every list and editor works through: a SELECT statement read in
// pages, typed fields, a current row, and one row at a time inserted or edited
// and written back through the rules the window declares.
//
// It is a facade over parts with one job each: the row window (pages and the
// rows this list wrote, which stay where the user saw them), the edit buffer,
// the rules (validation, checks, automatic values) and the row writer. Its
// record actions report what happened (TQueryResult) and never show, ask or
// focus anything: the window does that, through Settle.
class TQDQuery : public QObject {
    Q_OBJECT
public:
    static constexpr int PageSize = TRowWindow::PageSize;

    explicit TQDQuery(QObject* parent = nullptr);
    ~TQDQuery() override;

    // --- statement and published properties
    QString Sql() const { return m_sql; }
    void SetSql(const QString& sql);
    QString TableName() const { return m_tableName; }
    // Replaces the statement by "SELECT  *  FROM  " + name unless told not to
    // (as while a window is being built).
    void SetTableName(const QString& name, bool rewriteSql = true);

    QString ActiveControl;
    TSqlType SqlType;
    unsigned ColorOnFocus = 0;
    QPointer<TQDQuery> QyMaster;
    QPointer<TQDQuery> QyDetail;
    QString KeyValue;
    QString DetailTable;
    QString DetailDError;
    bool UpDateTable = false;
    TQDUpdateSql UpdateObject;

    // --- run-time switches
    bool Silent = false;           // no validation of descriptors, no field to focus
    bool CollectMessages = false;  // refusals are gathered in CollectedMessages as well
    QString CollectedMessages;
    bool BatchMode = false;  // checks without CheckInBatch are skipped
    // A dataset that only appends rows which its own statement never lists
    // (imports, filing): a written row is forgotten at once instead of being
    // kept in the list and apart from its statement by its key.
    bool AppendOnly = false;

    // Texts the window hands in for the date parts of running numbers.
    QString PeriodText;  // YYYYMM
    QString DayText;     // YYYYMMDD
    QString DatabaseName;

    // --- rules
    TFieldsDataArray FieldsData;
    TCheckDataArray CheckData;
    TInsertDataArray InsertData;
    TEditDataArray EditData;
    bool Stamped = false;  // fills the audit stamps of added and changed rows
    // Replaces every rule at once.
    void SetRules(const TRuleSet& rules);

    void SetView(TQDQueryView* view) { m_view = view; }
    TQDQueryView* View() const { return m_view; }

    // The window's own handlers, called after the component's. A before-handler
    // returning false aborts the operation.
    std::function<bool()> OnBeforeInsert;
    std::function<bool()> OnBeforeEdit;
    std::function<void()> OnAfterOpen;
    std::function<void()> OnAfterScroll;
    std::function<void(const QString&)> OnUpdateError;

    // --- state
    // Refused when the statement cannot be read.
    TQueryResult Open();
    void Close();
    bool Active() const { return m_state != TDataSetState::Inactive; }
    TDataSetState State() const { return m_state; }
    bool IsEditing() const { return m_state == TDataSetState::Insert || m_state == TDataSetState::Edit; }
    bool IsDirty() const { return m_edit.IsDirty(); }

    // --- navigation (moving off a row being edited saves it first; a save
    // that does not go through keeps the row and is handed to the view)
    int RecordCount();
    int RecNo() const { return m_current; }  // 0-based, -1 when empty
    bool IsEmpty();
    bool Bof() const { return m_bof; }
    bool Eof() const { return m_eof; }
    void First();
    void Prior();
    void Next();
    void Last();
    bool MoveTo(int index);
    TQDBookmark Bookmark();
    bool GotoBookmark(const TQDBookmark& bookmark);
    // Moves to the first row whose column holds the value; false when none.
    bool Locate(const QString& field, const QVariant& value);

    // --- fields of the current row (the edit buffer while editing)
    int FieldCount() const { return static_cast<int>(m_fields.size()); }
    const TQDField& Field(int index) const { return m_fields.at(index); }
    TQDField* FindField(const QString& name);
    int FieldIndex(const QString& name) const;
    bool HasField(const QString& name) const { return FieldIndex(name) >= 0; }
    QVariant Value(const QString& name);
    QString Text(const QString& name);
    bool IsNull(const QString& name);
    // Only while inserting or editing; false for an unknown column.
    bool SetValue(const QString& name, const QVariant& value);
    // The same by the column's position (FieldIndex), for rows written in bulk.
    bool SetValueAt(int index, const QVariant& value);
    // The label the window gave the column, or its name.
    QString DisplayLabel(const QString& name) const;

    // Any row, for list views; fetches its page when needed.
    QVariant RowValue(int row, int column);
    // The value as a list shows it (numbers without trailing zeros).
    QString RowText(int row, int column);
    // Whether the row exists, without counting the whole list.
    bool HasRow(int row);
    // Known without a count statement (a short list, or counted already).
    bool IsCountKnown() const { return m_window.BaseCount() >= 0; }
    QVariantList KeyOf(int row);

    // --- record actions
    TQueryResult Insert(TInsertFill fill = TInsertFill::Run);
    TQueryResult Edit(TEditMode mode = TEditMode::Fill);
    TQueryResult Save();
    void Cancel();
    // Reads the rows again from the database and stays at the same place;
    // an edit in progress is given up. For a row another desk changed.
    void Reload();
    // Confirm: a question first (answered through Confirm and a second call);
    // NoDeleteConfirm: the caller has asked already.
    TQueryResult Delete(TDeleteMode mode = TDeleteMode::Confirm);
    // What Delete asks before it deletes a row.
    static QString DeleteQuestion();
    // A question of a result answered yes: the action may now go on.
    void Confirm(const TQueryResult& question);
    TQueryResult Regenerate(const QString& field);

    // --- footers: row count and column sums over the whole list
    struct TAggregate {
        int count = 0;
        QHash<QString, double> sums;
    };
    TAggregate Aggregate(const QStringList& sumColumns);
    // The same, computed away from the window: done runs on this object's
    // thread when the figures are known, unless the list was closed or
    // another request came first. The list stays usable meanwhile.
    void AggregateLater(const QStringList& sumColumns, std::function<void(const TAggregate&)> done);
    bool IsAggregating() const { return m_aggregate.IsRunning(); }

    QStringList KeyColumns() const;

    // Reads the rows again because somebody else wrote to the list's tables:
    // the current row stays current when it is still listed near its place,
    // and the rows this list wrote stay where the user saw them. A row being
    // edited is left alone; the list is read again once the edit ends.
    void Reread();
    // The program's tables the statement reads, in capitals.
    const QSet<QString>& ReadTables() const { return m_readTables; }

signals:
    void StateChanged(TDataSetState state);
    void CurrentChanged(int row);
    void RowsReset();
    void RowChanged(int row);
    // The rows were read again in place (Reread): the list keeps its columns,
    // its current row and where it was scrolled to.
    void RowsReread();
    void RowInserted(int row);
    void RowRemoved(int row);
    void FieldChanged(const QString& field);

private:
    friend class TRowRules;
    friend class TRowWriter;

    bool DescribeFields();
    void ApplyDisplaySettings();
    // The statement the rows are read by, and the one they are counted and
    // summed by (no order, and the count-only index look-ups).
    QString BaseStatement() const;
    QString CountStatement() const;
    std::optional<QVector<TRow>> ReadPage(int page);
    int BaseCount();
    const TRow* RowAt(int visible) { return m_window.RowAt(visible); }
    void SetState(TDataSetState state);
    void SetCurrent(int row, bool notify = true);
    void EndEdit();
    QVariantList KeyOfRow(const TRow& row) const;
    QVariantList KeyOfPin(int pin) const;
    bool KeepWrittenRow();
    TQueryResult Note(TQueryResult result);
    // The rows this list keeps apart, added to a count and sums of the base.
    void AddPinnedRows(TAggregate& result, const QStringList& sumColumns) const;

    QString m_sql;
    QString m_tableName;
    TDataSetState m_state = TDataSetState::Inactive;
    QList<TQDField> m_fields;
    QHash<QString, int> m_fieldIndex;
    // The columns a page reads when the statement's columns include the
    // text index's own (the server's pieces), which nobody shows or writes
    // and which would make every page several times heavier; empty when a
    // page reads every column of the statement.
    QString m_readColumns;
    QStringList m_keyColumns;
    QList<int> m_keyFieldIndexes;

    TRowWindow m_window;
    TEditBuffer m_edit;
    TStatementCache m_statements;
    std::unique_ptr<TRowRules> m_rules;
    std::unique_ptr<TRowWriter> m_writer;
    TPinnedKeys m_pinned;

    int m_current = -1;
    bool m_bof = true;
    bool m_eof = true;
    TQDQueryView* m_view = nullptr;
    TAggregateJob m_aggregate;
    QSet<QString> m_readTables;
    bool m_rereadWaiting = false;
    bool m_rereadWhole = false;
};
