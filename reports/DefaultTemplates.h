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

// The server keeps the delivered templates in the database, never in a
// workstation's folder: writes every delivered template whose content the
// template table lacks. Whether every one is there now.
inline const QString SharedTable = QStringLiteral("SYS_PRINT_DATA_TABLE");
bool StoreMissing();
// Templates an earlier program kept for the server in this workstation's
// folder: each registered one whose content the template table lacks is
// taken in from the folder's file of its identifier, so nothing designed
// before is lost. The files that could not be taken in.
QStringList TakeInFromFolder(const QString& databaseFolder);
// On the server TakeInFromFolder and StoreMissing, else WriteMissing into
// the folder.
void DeliverMissing(const QString& databaseFolder);

// The intake window keeps its templates in the database, under its own key.
inline const QString IntakeKey = QStringLiteral("IntoArchiveForm");
inline const QString IntakeTable = QStringLiteral("SYS_PRINT_ARCHIVE_MASTER_TABLE");
inline const QString IntakeId = QStringLiteral("200700000012");
// Registers the intake's delivered catalogue of staged volumes, unless the
// key has templates or the content is there already. Whether it did; a
// failure leaves nothing.
bool SeedIntake();

}  // namespace TDefaultTemplates
