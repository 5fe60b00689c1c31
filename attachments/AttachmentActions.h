#pragma once

#include "attachments/AttachmentKind.h"

class QWidget;
class TQDQuery;

// What the attachment lists and editors do with the current attachment:
// attach a file or picture, view or export it, delete it with its copy.
// Every message is shown with the window as owner.
namespace TAttachmentActions {

// The pick button while adding or editing: the new file replaces the old
// one after a question. True when a copy was stored (the row must now be
// saved).
bool Attach(const TAttachmentKind& kind, TQDQuery& list, QWidget* window);

// The question "操作选择窗口" and then export or view. fromEditor only
// changes the wording of a failed export.
void ViewOrExport(const TAttachmentKind& kind, TQDQuery& list, QWidget* window, bool fromEditor);

// Deletes the current attachment after the question, then its stored copy
// (a missing copy is no error). True when it is gone.
bool Delete(const TAttachmentKind& kind, TQDQuery& list, QWidget* window);

}  // namespace TAttachmentActions
