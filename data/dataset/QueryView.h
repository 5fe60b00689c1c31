#pragma once

#include <QString>

class TQDQuery;

// What a query needs from the window around it: grids to disable while a row
// is edited, footers and column layouts to refresh, a field to focus when a
// result names one, and a save before the list moves off an edited row. The
// form framework implements it; the query itself draws nothing.
class TQDQueryView {
public:
    virtual ~TQDQueryView() = default;
    virtual void SetGridsEnabled(bool enabled) {}
    virtual void FocusField(const QString& fieldName) {}
    virtual void LayoutForgotten() {}
    virtual void RefreshFooters() {}
    // The list is about to move off the row being edited: save it, acting on
    // what the save reports; true when it went through. Without a window to
    // ask, a save that asks a question does not go through; the forms ask.
    virtual bool SaveBeforeMoving(TQDQuery& query);
};
