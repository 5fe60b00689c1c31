#pragma once

#include <QString>

#include "data/engine/ReadResult.h"

// Settings shared by every workstation, kept as rows of SYS_ID_TABLE.
// The stored value, or why it cannot be read.
TRead<QString> ReadParameter(const QString& name);
// For settings whose failed read may read as "not set": empty (off) then.
bool IsParameterOn(const QString& name);
QString ParameterValue(const QString& name);
// Shows "参数保存过程发生错误" when the value cannot be stored.
bool SetParameter(const QString& name, const QString& value);

// The item query's title as stored with its program row (title and the
// query's suffix), or why it cannot be read.
TRead<QString> ReadStoredDetailTitle();
// Stores a new title (the suffix added); false when the row cannot be written.
bool StoreDetailTitle(const QString& title);
