#pragma once

#include <QList>
#include <QString>

#include "data/engine/ReadResult.h"

// The printed type list of a branch of the type tree: the chosen type's own
// row, then its subtree depth first, each level indented two blanks deeper,
// optionally numbered among its siblings.
struct TTypeListRow {
    QString text;
    QString note;
};
TRead<QList<TTypeListRow>> TypeListRows(const QString& key, bool numbered);
