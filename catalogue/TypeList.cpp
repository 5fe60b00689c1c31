#include "catalogue/TypeList.h"

#include <QtSql/QSqlQuery>

#include "catalogue/ArchiveTypeForm.h"
#include "data/engine/SqlHelpers.h"

namespace {

struct TChild {
    QString key, name, note;
};

QList<TChild> Children(const QString& key) {
    QList<TChild> children;
    QSqlQuery query(MainDatabase());
    query.prepare(
        QStringLiteral("SELECT ARCHIVE_TYPE_ID,ARCHIVE_TYPE_NAME,NOTE,ORDER_ID FROM QD_ARCHIVE_TYPE_TABLE "
                       "WHERE PRIOR_ID = ? ORDER BY ORDER_ID"));
    query.addBindValue(key);
    if (query.exec()) {
        while (query.next()) {
            children.append(
                {query.value(0).toString(), query.value(1).toString(), query.value(2).toString()});
        }
    }
    return children;
}

// Blanks after the point so that names line up among this many siblings.
QString Filler(int position, qsizetype siblings) {
    if (siblings >= 100) {
        return QString(position < 10 ? 2 : position < 100 ? 1 : 0, QLatin1Char(' '));
    }
    if (siblings >= 10) {
        return QString(position < 10 ? 1 : 0, QLatin1Char(' '));
    }
    return {};
}

void Walk(const QString& key, const QString& indent, bool numbered, QList<TTypeListRow>& rows, int depth) {
    // The tree has four levels; a loop in damaged data ends here.
    if (depth > 16) {
        return;
    }
    const QList<TChild> children = Children(key);
    for (int i = 0; i < children.size(); ++i) {
        const TChild& child = children[i];
        const QString number =
            numbered ? QString::number(i + 1) + QLatin1Char('.') + Filler(i + 1, children.size()) : QString();
        rows.append({indent + number + child.name, child.note});
        Walk(child.key, indent + QStringLiteral("  "), numbered, rows, depth + 1);
    }
}

}  // namespace

QList<TTypeListRow> TypeListRows(const QString& key, bool numbered) {
    QList<TTypeListRow> rows;
    const bool root = key == QLatin1String(TArchiveTypeForm::RootKey);
    if (!root) {
        const QVariant own = ValueRow(
            QStringLiteral(
                "SELECT ARCHIVE_TYPE_NAME, NOTE FROM QD_ARCHIVE_TYPE_TABLE WHERE ARCHIVE_TYPE_ID = ?"),
            {key});
        if (own.isValid()) {
            rows.append({own.toList().value(0).toString(), own.toList().value(1).toString()});
        }
    }
    Walk(key, root ? QString() : QStringLiteral("  "), numbered, rows, 0);
    return rows;
}
