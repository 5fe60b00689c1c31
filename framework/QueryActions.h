#pragma once

#include <functional>

#include <QString>

#include "data/dataset/QueryResult.h"

class QObject;
class QWidget;
class TQDQuery;

// How every window acts on a result: a refusal is shown (with the owner as the
// box's owner) and its field handed to the dataset's view for the focus; a
// question is asked, and on yes the dataset is told and the action runs again.
// Returns the final result, Declined when a question was answered no.
TQueryResult Settle(TQDQuery& query, const std::function<TQueryResult()>& action, QObject* owner = nullptr);
// Shows a result that cannot be retried (no question expected).
void Present(TQDQuery& query, const TQueryResult& result, QObject* owner = nullptr);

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
