#pragma once

#include <QString>

#include "data/dataset/QueryResult.h"

class QWidget;
class TQDQuery;

// The record actions of every base form, in one place: each refreshes what
// must be current, runs the dataset's action and acts on what it reports
// (the message, the question, the field to focus), with the form as the
// owner of every box.
namespace TQueryActions {

TQueryResult Add(TQDQuery& query, QWidget* form);
TQueryResult Edit(TQDQuery& query, QWidget* form);
TQueryResult Save(TQDQuery& query, QWidget* form);
// Asks first; Declined when the user says no, Refused when it failed.
TQueryResult Delete(TQDQuery& query, QWidget* form);
// Opens the list and shows why it could not be read.
TQueryResult Open(TQDQuery& query, QWidget* form);

// Gives the focus to the form's control bound to the column, if it has one
// that can take it.
void FocusField(QWidget* form, const QString& field);

}  // namespace TQueryActions
