/*
 * Keeps one user's saved column layout of one grid, in memory and in the table named by Table.
 * Read loads the rows, ApplyToDescriptors turns them into field widths and visibility, Track
 * records what the grid shows, and Save writes back what changed, then forgets it. RestoreDefault
 * and ResetForAllUsers delete rows and set a flag that stops Save from writing.
 */
#include "data/GridLayout.h"

#include <algorithm>
#include <cmath>

#include <QtSql/QSqlQuery>

#include "data/MessageBoxes.h"
#include "data/dataset/SearchCondition.h"
#include "data/engine/DatabaseError.h"
#include "data/engine/SqlHelpers.h"

int TGridLayout::Characters(int pixels) {
    // Rounds to the nearest character: 75 pixels give 12, 9 pixels give 1 (1.44), 10 pixels give 2
    // (1.6).
    return static_cast<int>(std::lround(pixels * 0.16));
}

int TGridLayout::Pixels(int characters) {
    return static_cast<int>(std::lround(characters / 0.16));
}

const TGridLayout::TColumn* TGridLayout::Find(const QString& name) const {
    for (const TColumn& column : m_columns) {
        if (column.name.compare(name, Qt::CaseInsensitive) == 0)
            return &column;
    }
    return nullptr;
}

bool TGridLayout::Read(bool byPosition) {
    m_columns.clear();
    // Without a form name and table there is nothing to read; this counts as success with an empty
    // list.
    if (!HasIdentity()) {
        return true;
    }
    const QString columns = Ordered ? QStringLiteral("FIELD_WIDTH,FIELD_NAME,FIELD_ORDER")
                                    : QStringLiteral("FIELD_WIDTH,FIELD_NAME");
    // Saved order is used only for ordered grids when asked; otherwise rows come by name, which
    // also settles ties in the stable sort of ApplyToDescriptors.
    const QString order =
        Ordered && byPosition ? QStringLiteral("FIELD_ORDER") : QStringLiteral("FIELD_NAME");
    TRead<QSqlQuery> rows = ReadQuery(
        QStringLiteral("SELECT ") + columns + QStringLiteral(" FROM ") + Table +
            QStringLiteral(" WHERE USE_ID = ? AND FORM_NAME = ? AND DBGRID_NAME = ?") + OrderClause(order),
        {UserId, FormName, GridName});
    if (!rows) {
        return false;
    }
    while (rows->next()) {
        const QString name = rows->value(1).toString();
        if (name.isEmpty())
            continue;
        TColumn column;
        column.name = name;
        column.width = column.loadedWidth = rows->value(0).toInt();
        column.position = column.loadedPosition = Ordered ? rows->value(2).toInt() : 0;
        column.loaded = true;
        m_columns.append(column);
    }
    return true;
}

QStringList TGridLayout::ApplyToDescriptors(TFieldsDataArray& descriptors) {
    QList<TColumn> sorted = m_columns;
    if (Ordered) {
        // Stable, so columns with the same position keep the order in which they were read.
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const TColumn& a, const TColumn& b) { return a.position < b.position; });
    }
    QStringList order;
    for (const TColumn& column : sorted) {
        order.append(column.name);
    }
    for (TFieldsData& descriptor : descriptors) {
        const TColumn* saved = Find(descriptor.FieldName);
        if (!saved) {
            // With no saved layout every field keeps its defined visibility.
            if (!m_columns.isEmpty()) {
                // Added to the definitions after the user's layout was saved.
                descriptor.Visible = false;
            }
            continue;
        }
        if (descriptor.DisplayWidth == -1) {
            continue;
        }
        const int characters = Characters(saved->width);
        // Under two characters (fewer than 10 pixels) a column counts as hidden: width 0, and
        // unless it carries a count or sum footer it is made invisible and its stored row deleted.
        if (characters < 2) {
            descriptor.DisplayWidth = 0;
            const bool footer = descriptor.FooterKind == QLatin1String("@Count") ||
                                descriptor.FooterKind == QLatin1String("@Sum");
            if (!footer) {
                descriptor.Visible = false;
                HideColumn(descriptor.FieldName);
            }
        } else {
            descriptor.DisplayWidth = characters;
        }
    }
    return order;
}

void TGridLayout::Track(const QString& name, int width, int position) {
    for (TColumn& column : m_columns) {
        if (column.name.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        // A change of one character or less is ignored unless the new width is 10 characters or
        // narrower: 100 pixels (16) to 106 (17) keeps 100, while 60 pixels (10) is always taken.
        const int difference = std::abs(Characters(width) - Characters(column.width));
        if (difference > 1 || Characters(width) <= 10) {
            column.width = width;
        }
        column.position = position;
        return;
    }
    // A column with no stored row is added as not loaded, so Save always checks it against the
    // table.
    TColumn added;
    added.name = name;
    added.width = width;
    added.position = position;
    added.loaded = false;
    m_columns.append(added);
}

void TGridLayout::Save() {
    // After a reset the tracked widths would undo the deletion, so nothing is written.
    if (!HasIdentity() || m_reset || m_columns.size() <= 1) {
        return;
    }
    for (const TColumn& column : m_columns) {
        // Skipped only when loaded, within one character, wider than 10 characters and, for
        // ordered grids, in the same place; every narrow column is checked against the table.
        const bool unchanged =
            column.loaded && std::abs(Characters(column.loadedWidth) - Characters(column.width)) <= 1 &&
            Characters(column.width) > 10 && (!Ordered || column.loadedPosition == column.position);
        if (unchanged) {
            continue;
        }
        const QVariantList key{UserId, FormName, GridName, column.name};
        const TRead<QVariant> read = ReadRow(
            QStringLiteral("SELECT FIELD_WIDTH,FIELD_ORDER FROM ") + Table +
                QStringLiteral(" WHERE  USE_ID = ? AND FORM_NAME = ? AND DBGRID_NAME = ? AND FIELD_NAME = ?"),
            key);
        if (!read) {
            continue;  // the stored rows stay as they were
        }
        const QVariant stored = *read;
        // An invalid value is taken as no stored row, so one is inserted; FIELD_ORDER is null for
        // grids without order.
        if (!stored.isValid()) {
            Execute(QStringLiteral("INSERT INTO ") + Table +
                        QStringLiteral("(USE_ID,FORM_NAME,DBGRID_NAME,FIELD_NAME,FIELD_WIDTH,FIELD_ORDER) "
                                       "VALUES (?,?,?,?,?,?)"),
                    key + QVariantList{column.width, Ordered ? QVariant(column.position) : QVariant()});
            continue;
        }
        const QVariantList row = stored.toList();
        // Compared in exact pixels, so an update happens only when the table differs.
        if (row.value(0).toInt() == column.width && (!Ordered || row.value(1).toInt() == column.position)) {
            continue;
        }
        if (Ordered) {
            Execute(QStringLiteral("UPDATE ") + Table +
                        QStringLiteral(" SET FIELD_WIDTH = ?,FIELD_ORDER = ? WHERE  USE_ID = ? AND FORM_NAME "
                                       "= ? AND DBGRID_NAME = ? AND FIELD_NAME = ?"),
                    QVariantList{column.width, column.position} + key);
        } else {
            Execute(QStringLiteral("UPDATE ") + Table +
                        QStringLiteral(" SET FIELD_WIDTH = ? WHERE  USE_ID = ? AND FORM_NAME = ? AND "
                                       "DBGRID_NAME = ? AND FIELD_NAME = ?"),
                    QVariantList{column.width} + key);
        }
    }
    // Cleared so a second Save writes nothing until columns are read or tracked again.
    m_columns.clear();
}

bool TGridLayout::RestoreDefault() {
    if (!Question(QStringLiteral("是否恢复默认显示设置"))) {
        return false;
    }
    if (!Execute(QStringLiteral("DELETE FROM ") + Table +
                     QStringLiteral(" WHERE  USE_ID = ? AND FORM_NAME = ? AND DBGRID_NAME = ?"),
                 {UserId, FormName, GridName})) {
        Information(QStringLiteral("恢复默认显示设置过程发生错误"));
        return false;
    }
    Information(QStringLiteral("请关闭窗口后再重新打开"));
    // The tracked columns stay, but the flag keeps Save from writing them back over the deleted
    // rows.
    m_reset = true;
    return true;
}

bool TGridLayout::ResetForAllUsers() {
    // Deletes the grid's rows of every user, without asking.
    if (!Execute(QStringLiteral("DELETE FROM ") + Table +
                     QStringLiteral(" WHERE FORM_NAME = ? AND DBGRID_NAME = ?"),
                 {FormName, GridName})) {
        Information(QStringLiteral("恢复默认显示设置过程发生错误"));
        return false;
    }
    m_columns.clear();
    m_reset = true;
    return true;
}

bool TGridLayout::HideColumn(const QString& name) {
    if (!Execute(
            QStringLiteral("DELETE FROM ") + Table +
                QStringLiteral(" WHERE  USE_ID = ? AND FORM_NAME = ? AND DBGRID_NAME = ? AND FIELD_NAME = ?"),
            {UserId, FormName, GridName, name})) {
        Information(QStringLiteral("隐藏字段删除过程发生错误"));
        return false;
    }
    return true;
}
