#include "catalogue/TypeList.h"

#include <optional>

#include "catalogue/TypeTree.h"

namespace {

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

// The failure of the first read that failed; the rows read so far stay.
std::optional<TReadFailure> Walk(const QString& key, const QString& indent, bool numbered,
                                 QList<TTypeListRow>& rows, int depth) {
    // The tree has four levels; a loop in damaged data ends here.
    if (depth > 16) {
        return std::nullopt;
    }
    const TRead<QList<TypeTree::TTypeNode>> children = TypeTree::Children(key);
    if (!children) {
        return children.Failure();
    }
    for (int i = 0; i < children->size(); ++i) {
        const TypeTree::TTypeNode& child = children->at(i);
        const QString number =
            numbered ? QString::number(i + 1) + QLatin1Char('.') + Filler(i + 1, children->size())
                     : QString();
        rows.append({indent + number + child.name, child.note});
        if (auto failure = Walk(child.key, indent + QStringLiteral("  "), numbered, rows, depth + 1)) {
            return failure;
        }
    }
    return std::nullopt;
}

}  // namespace

TRead<QList<TTypeListRow>> TypeListRows(const QString& key, bool numbered) {
    QList<TTypeListRow> rows;
    const bool root = key == TypeTree::RootKey;
    if (!root) {
        const TRead<std::optional<TypeTree::TTypeNode>> own = TypeTree::Node(key);
        if (!own) {
            return TRead<QList<TTypeListRow>>::Failed(own.Failure());
        }
        if (own->has_value()) {
            rows.append({(*own)->name, (*own)->note});
        }
    }
    if (auto failure = Walk(key, root ? QString() : QStringLiteral("  "), numbered, rows, 0)) {
        return TRead<QList<TTypeListRow>>::Failed(*failure, rows);
    }
    return rows;
}
