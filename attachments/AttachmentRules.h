#pragma once

#include "attachments/AttachmentKind.h"
#include "data/dataset/QueryRules.h"

class TQDQuery;

// What an attachment list hands its dataset: the stamps, the record id of
// the kind's prefix and the next order number within the owner, the edit
// stamps, the check of the record id, and the columns.
class TAttachmentRules {
public:
    static TRuleSet Rules(const TAttachmentKind& kind, const QString& ownerId);
    static TFieldsDataArray Columns(const TAttachmentKind& kind);
    static void Configure(TQDQuery& list, const TAttachmentKind& kind, const QString& ownerId);
    static QString ListStatement(const TAttachmentKind& kind, const QString& ownerId);
};
