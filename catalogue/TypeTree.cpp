/*
 * Reads QD_ARCHIVE_TYPE_TABLE and builds statement text about it. Children, HasChildren, Node,
 * AnyTypes and HasVolumes run bound queries through the read helpers and pass any read failure on
 * as a failed TRead instead of a value. Path chains calls to Node from a type up to the root.
 * RowStatement, SiblingCondition and SubtreeCondition only build text, with keys quoted by
 * QuotedStr instead of bound, and SiblingOrderCheck describes the duplicate-order check for a
 * dataset.
 */
#include "catalogue/TypeTree.h"

#include <QtSql/QSqlQuery>

#include "data/dataset/SearchCondition.h"
#include "data/engine/Dialect.h"
#include "data/engine/SqlHelpers.h"

namespace TypeTree {

namespace {
// A parent chain longer than the tree can be is a loop in damaged data.
constexpr int LongestChain = 8;
}  // namespace

QString RowStatement(const QString& key) {
    return QStringLiteral("SELECT  *  FROM  QD_ARCHIVE_TYPE_TABLE WHERE  ARCHIVE_TYPE_ID = ") +
           QuotedStr(key) + OrderClause(QStringLiteral("ORDER_ID"));
}

QString SiblingCondition(const QString& parent) {
    return QStringLiteral("PRIOR_ID = ") + QuotedStr(parent);
}

TCheckData SiblingOrderCheck() {
    TCheckData siblings;
    // The check matches both parent and order, so one order number may recur under different
    // parents; MustBeAbsent makes a matching row the refusal.
    siblings.Fields[0] = {QStringLiteral("PRIOR_ID"), QStringLiteral("PRIOR_ID"), {}, {}, TValueKind::Text};
    siblings.Fields[1] = {QStringLiteral("ORDER_ID"), QStringLiteral("ORDER_ID"), {}, {}, TValueKind::Text};
    siblings.Message = QStringLiteral("序号重复");
    siblings.TriggerField = QStringLiteral("PRIOR_ID");
    siblings.SelectPrefix = QStringLiteral("SELECT ARCHIVE_TYPE_ID FROM QD_ARCHIVE_TYPE_TABLE WHERE ");
    siblings.MustBeAbsent = true;
    return siblings;
}

QString SubtreeCondition(const QString& key) {
    // The condition comes from the dialect of the program's SQL type; the brackets keep it whole
    // when it is joined with other conditions.
    return QLatin1Char('(') + TDialect::ArchiveTypeCondition(ProgramSqlType(), key).trimmed() +
           QLatin1Char(')');
}

TRead<QList<TTypeNode>> Children(const QString& key) {
    TRead<QSqlQuery> rows = ReadQuery(
        QStringLiteral("SELECT ARCHIVE_TYPE_ID,ARCHIVE_TYPE_NAME,NOTE,ORDER_ID FROM QD_ARCHIVE_TYPE_TABLE "
                       "WHERE PRIOR_ID = ?") +
            OrderClause(QStringLiteral("ORDER_ID")),
        {key});
    if (!rows) {
        return TRead<QList<TTypeNode>>::Failed(rows.Failure());
    }
    QList<TTypeNode> children;
    while (rows->next()) {
        // The parent is the key that was asked for, not a column that was read.
        children.append(
            {rows->value(0).toString(), rows->value(1).toString(), rows->value(2).toString(), key});
    }
    return children;
}

TRead<bool> HasChildren(const QString& key) {
    const TRead<double> count = ReadNumber(
        QStringLiteral("SELECT Count(ARCHIVE_TYPE_ID) FROM QD_ARCHIVE_TYPE_TABLE WHERE PRIOR_ID = ?"), {key});
    if (!count) {
        return TRead<bool>::Failed(count.Failure());
    }
    return *count > 0;
}

TRead<std::optional<TTypeNode>> Node(const QString& key) {
    using TResult = TRead<std::optional<TTypeNode>>;
    // The root and an empty key answer "no row" without a query.
    if (key.isEmpty() || key == RootKey) {
        return TResult(std::nullopt);
    }
    const TRead<QVariant> row =
        ReadRow(QStringLiteral("SELECT ARCHIVE_TYPE_NAME, NOTE, PRIOR_ID FROM QD_ARCHIVE_TYPE_TABLE "
                               "WHERE ARCHIVE_TYPE_ID = ?"),
                {key});
    if (!row) {
        return TResult::Failed(row.Failure());
    }
    // An invalid variant means no row has this key.
    if (!row->isValid()) {
        return TResult(std::nullopt);
    }
    const QVariantList values = row->toList();
    return TResult(
        TTypeNode{key, values.value(0).toString(), values.value(1).toString(), values.value(2).toString()});
}

TRead<bool> AnyTypes() {
    // LIMIT 1 reads at most one id; an empty text counts as no types.
    const TRead<QString> first =
        ReadText(QStringLiteral("SELECT ARCHIVE_TYPE_ID FROM QD_ARCHIVE_TYPE_TABLE LIMIT 1"));
    if (!first) {
        return TRead<bool>::Failed(first.Failure());
    }
    return !first->isEmpty();
}

TRead<bool> HasVolumes(const QString& key) {
    const TRead<double> count = ReadNumber(
        QStringLiteral(
            "SELECT COUNT(ARCHIVE_TYPE_ID) FROM QD_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_TYPE_ID = ?"),
        {key});
    if (!count) {
        return TRead<bool>::Failed(count.Failure());
    }
    return *count > 0;
}

TRead<QString> Path(const QString& key) {
    QStringList names;
    QString id = key;
    // Up the parents to the root; a broken chain ends the walk.
    for (int depth = 0; depth < LongestChain; ++depth) {
        const TRead<std::optional<TTypeNode>> node = Node(id);
        if (!node) {
            return TRead<QString>::Failed(node.Failure());
        }
        if (!node->has_value()) {
            break;
        }
        names.prepend((*node)->name);
        id = (*node)->parent;
    }
    return names.join(QLatin1Char(' '));
}

}  // namespace TypeTree
