#pragma once

#include <optional>

#include <QList>
#include <QString>

#include "data/dataset/QueryRules.h"
#include "data/engine/ReadResult.h"

// The tree of archive types as the database holds it: each type names its
// parent in PRIOR_ID, and the types of the first level name the root key,
// which no row carries. Every window that shows, walks or asks about the
// tree reads it through here.
namespace TypeTree {

// The key of the tree's root: a volume or a list filed under it belongs to no type.
inline const QString RootKey = QStringLiteral("G001");
inline const QString RootText = QStringLiteral("档案类别");
// Below the fourth level nothing may be added, so nothing is looked for there.
inline constexpr int Levels = 4;

struct TTypeNode {
    QString key;
    QString name;
    QString note;
    QString parent;
};

// The statement the type window's dataset lists one type with.
QString RowStatement(const QString& key);
// The condition that picks the types under one parent, among which a new
// type's id and order are counted.
QString SiblingCondition(const QString& parent);
// The refusal of a type whose order number a sibling already has.
TCheckData SiblingOrderCheck();

// A search condition, in brackets, that picks the volumes of a type and of
// every type below it.
QString SubtreeCondition(const QString& key);

// The types directly below a key, in their order.
TRead<QList<TTypeNode>> Children(const QString& key);
TRead<bool> HasChildren(const QString& key);
// One type's own row; nothing for the root and for a key no row has.
TRead<std::optional<TTypeNode>> Node(const QString& key);
// Whether any archive type has been entered yet.
TRead<bool> AnyTypes();
// Whether volumes are filed under the type, which then cannot go.
TRead<bool> HasVolumes(const QString& key);
// The names from the first level down to the type, separated by blanks;
// empty for the root and for a type no row has.
TRead<QString> Path(const QString& key);

}  // namespace TypeTree
