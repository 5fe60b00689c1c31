/*
 * Presents a TQDQuery as a flat table whose row count m_rows grows lazily. Reset sizes it to the
 * known count or to one page, canFetchMore and fetchMore add up to a page at a time while HasRow
 * confirms the rows exist, and EnsureRow jumps ahead to a far row. Query signals keep the table in
 * step: inserts, removals and changes become row notifications, Inactive and RowsReset trigger
 * Reset, and RowsReread triggers Reread, which keeps the old depth so the view's scroll position
 * survives.
 */
#include "framework/QDQueryModel.h"

#include <algorithm>

TQDQueryModel::TQDQueryModel(TQDQuery* query, QObject* parent) : QAbstractTableModel(parent), m_query(query) {
    connect(query, &TQDQuery::RowsReset, this, &TQDQueryModel::Reset);
    connect(query, &TQDQuery::RowsReread, this, &TQDQueryModel::Reread);
    connect(query, &TQDQuery::StateChanged, this, [this](TDataSetState state) {
        if (state == TDataSetState::Inactive)
            Reset();
    });
    connect(query, &TQDQuery::RowInserted, this, [this](int row) {
        // An insert at m_rows (just past the loaded rows) is shown; one further down is left for
        // fetchMore to reach.
        if (row <= m_rows) {
            beginInsertRows({}, row, row);
            ++m_rows;
            endInsertRows();
        }
    });
    connect(query, &TQDQuery::RowRemoved, this, [this](int row) {
        // A removed row beyond the loaded ones was never in the view, so nothing is announced.
        if (row < m_rows) {
            beginRemoveRows({}, row, row);
            --m_rows;
            endRemoveRows();
        }
    });
    connect(query, &TQDQuery::RowChanged, this, [this](int row) {
        if (row >= 0 && row < m_rows) {
            emit dataChanged(index(row, 0), index(row, columnCount() - 1));
        }
    });
    connect(query, &TQDQuery::FieldChanged, this, [this](const QString& field) {
        // A field change always refers to the query's current record.
        const int row = m_query->RecNo();
        const int column = m_query->FieldIndex(field);
        if (row >= 0 && row < m_rows && column >= 0) {
            emit dataChanged(index(row, column), index(row, column));
        }
    });
    Reset();
}

void TQDQueryModel::Reset() {
    beginResetModel();
    m_rows = 0;
    if (m_query && m_query->Active()) {
        // A short list is known at once; a long one grows page by page.
        m_rows = m_query->IsCountKnown() ? m_query->RecordCount() : TQDQuery::PageSize;
        // When the last assumed row is missing, the count is taken from RecordCount() and checked
        // again, until the last row exists or the table is empty.
        while (m_rows > 0 && !m_query->HasRow(m_rows - 1)) {
            m_rows = m_query->RecordCount();
        }
    }
    endResetModel();
}

void TQDQueryModel::Reread() {
    // As many rows as the view had, as far as the list still has them, so
    // the view can stay where it was scrolled to.
    const int had = m_rows;
    m_rereading = true;
    beginResetModel();
    m_rows = 0;
    if (m_query && m_query->Active()) {
        // An unknown count keeps the old depth: a view that had loaded 350 rows asks for 350 again
        // when PageSize is smaller.
        m_rows = m_query->IsCountKnown() ? m_query->RecordCount() : std::max<int>(had, TQDQuery::PageSize);
        if (!m_query->IsCountKnown()) {
            // Back from the end to the last row the list still has.
            while (m_rows > 0 && !m_query->HasRow(m_rows - 1)) {
                // Steps back one row at a time; once reading makes the count known, it drops
                // straight to min(m_rows - 1, RecordCount()).
                m_rows = m_query->IsCountKnown() ? std::min(m_rows - 1, m_query->RecordCount()) : m_rows - 1;
            }
        }
    }
    endResetModel();
    m_rereading = false;
}

int TQDQueryModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_rows;
}

int TQDQueryModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() || !m_query || !m_query->Active() ? 0 : m_query->FieldCount();
}

QVariant TQDQueryModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || !m_query) {
        return {};
    }
    if (role == Qt::DisplayRole) {
        return m_query->RowText(index.row(), index.column());
    }
    if ((role == Qt::BackgroundRole || role == Qt::ForegroundRole) && CellColors) {
        QColor background, text;
        CellColors(index.row(), index.column(), background, text);
        const QColor& wanted = role == Qt::BackgroundRole ? background : text;
        // An invalid colour gives an empty QVariant, so the view uses its own default for that
        // cell.
        return wanted.isValid() ? QVariant(wanted) : QVariant();
    }
    if (role == Qt::TextAlignmentRole) {
        const TFieldKind kind = m_query->Field(index.column()).kind;
        return kind == TFieldKind::Float || kind == TFieldKind::Integer
                   ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                   : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    }
    return {};
}

QVariant TQDQueryModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (!m_query || !m_query->Active()) {
        return {};
    }
    if (orientation == Qt::Horizontal && section >= 0 && section < m_query->FieldCount()) {
        // UserRole returns the field name and UserRole + 1 whether the field is numeric.
        if (role == Qt::UserRole) {
            return m_query->Field(section).name;
        }
        if (role == Qt::UserRole + 1) {
            const TFieldKind kind = m_query->Field(section).kind;
            return kind == TFieldKind::Float || kind == TFieldKind::Integer;
        }
    }
    if (role != Qt::DisplayRole) {
        return {};
    }
    if (orientation == Qt::Vertical) {
        // Row headers are 1-based: section 0 shows 1.
        return section + 1;
    }
    if (section < 0 || section >= m_query->FieldCount()) {
        return {};
    }
    const TQDField& field = m_query->Field(section);
    return field.displayLabel.isEmpty() ? field.name : field.displayLabel;
}

bool TQDQueryModel::canFetchMore(const QModelIndex& parent) const {
    // There is more to fetch exactly when the row just past the loaded ones exists.
    return !parent.isValid() && m_query && m_query->Active() && m_query->HasRow(m_rows);
}

void TQDQueryModel::fetchMore(const QModelIndex& parent) {
    if (!canFetchMore(parent)) {
        return;
    }
    int more = 0;
    // canFetchMore guarantees at least one row here, so the insert range below is never empty.
    while (more < TQDQuery::PageSize && m_query->HasRow(m_rows + more)) {
        ++more;
    }
    beginInsertRows({}, m_rows, m_rows + more - 1);
    m_rows += more;
    endInsertRows();
}

void TQDQueryModel::EnsureRow(int row) {
    if (row < m_rows || !m_query || !m_query->HasRow(row)) {
        return;
    }
    // Inserts every row from m_rows to row in one step: with m_rows 100 and row 5000, rows 100 to
    // 5000 appear and m_rows becomes 5001.
    beginInsertRows({}, m_rows, row);
    m_rows = row + 1;
    endInsertRows();
}
