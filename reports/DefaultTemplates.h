#pragma once

#include <memory>

#include <QList>
#include <QString>
#include <QStringList>

class TReportPage;

// The templates delivered with the database: a volume catalogue, an item
// query report, a volume with its items, a lending slip and a lending query
// report, registered at enrolment under fixed identifiers and kept as files
// of the template folder named by those identifiers.
namespace TDefaultTemplates {

struct TEntry {
    QString printId;
    QString key;
    QString title;
    QString type;
};
const QList<TEntry>& Entries();

// The delivered template of an identifier; nullptr for any other.
std::unique_ptr<TReportPage> Make(const QString& printId);

// Writes every delivered template that the folder lacks; the files that
// could not be written.
QStringList WriteMissing(const QString& folder);

}  // namespace TDefaultTemplates
