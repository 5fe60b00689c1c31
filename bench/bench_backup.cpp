// Backing up and restoring a database folder of about a gigabyte, beside
// pigz -1 -p 2 (backup) and gunzip (restore) on the same folder in the same
// run. Backup: from the start of the copy to the closed file (the packing
// after a backup not counted); restore: unpacking and the integrity check.
#include <cstdio>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QtSql/QSqlError>
#include <QtSql/QSqlQuery>

#include "bench/BenchSupport.h"
#include "data/DatabaseBackup.h"
#include "data/engine/DM.h"
#include "data/engine/SqlHelpers.h"
#include "data/formats/QDBackupFile.h"

namespace {

// Both inserts run in one transaction; @VOLUMES and @ITEMS are replaced by the counts before
// execution. Item i belongs to volume i % volumes and is numbered i / volumes + 1. With 200000
// volumes, item 200001 goes to 'A000000000001' as '0002'.
bool BuildCatalogue(int volumes, int items) {
    const QString master = QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < @VOLUMES) "
        "INSERT INTO QD_ARCHIVE_MASTER_TABLE (ARCHIVE_RECORD_ID, ARCHIVE_TYPE_ID, ARCHIVE_ID, ARCHIVE_NAME, "
        "DATE_FIELD1, TEXT_FIELD1, TEXT_NOTE, CREATE_NAME, CREATE_DATE) "
        "SELECT printf('A%012d', i), printf('%03d%03d', 1 + i % 20, 1 + (i / 20) % 9), printf('2014%06d', "
        "i), "
        "'卷宗' || (i * 7919 % 100000) || '关于档案工作的通知', '2014-05-01', '密级' || (i % 5), "
        "hex(randomblob(20)), '管理员', '2014-05-01' FROM n");
    const QString detail = QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < @ITEMS) "
        "INSERT INTO QD_ARCHIVE_DETAIL_TABLE (DETAIL_RECORD_ID, ARCHIVE_RECORD_ID, DETAIL_ARCHIVE_ID, "
        "DETAIL_ARCHIVE_NAME, DETAIL_TEXT_NOTE, DETAIL_NUMBER_FIELD1, CREATE_NAME, CREATE_DATE) "
        "SELECT printf('C%012d', i), printf('A%012d', i % @VOLUMES), printf('%04d', i / @VOLUMES + 1), "
        "'文件' || (i * 7919 % 1000003) || '号 会议纪要', hex(randomblob(16)), (i % 50) + 1, '管理员', "
        "'2014-05-02' FROM n");
    TTransaction transaction;
    QSqlQuery query(MainDatabase());
    // The lambda takes its own copy, so master and detail stay unchanged.
    const auto counts = [&](QString statement) {
        return statement.replace(QStringLiteral("@VOLUMES"), QString::number(volumes))
            .replace(QStringLiteral("@ITEMS"), QString::number(items));
    };
    // The detail insert runs only after the master insert succeeds; the error printed is from
    // whichever failed.
    if (!query.exec(counts(master)) || !query.exec(counts(detail))) {
        std::fprintf(stderr, "%s\n", qPrintable(query.lastError().text()));
        return false;
    }
    // The TRUNCATE checkpoint moves the log into the database file, so pigz and gzip below, which
    // read that file alone, see all the data.
    return transaction.Commit() && Execute(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
}

// Counts only plain files directly in the folder, not subfolders.
qint64 FolderBytes(const QString& folder) {
    qint64 bytes = 0;
    for (const QFileInfo& file : QDir(folder).entryInfoList(QDir::Files))
        bytes += file.size();
    return bytes;
}

double Run(const QString& command) {
    QElapsedTimer timer;
    timer.start();
    // Runs through sh so the redirections in the command work. A non-zero exit gives -1, which the
    // callers print as -1 instead of a rate.
    if (QProcess::execute(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command}) != 0) {
        return -1;
    }
    return timer.elapsed() / 1000.0;
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    // The defaults are 200000 volumes and 2000000 items; an argument that is not a number becomes
    // 0.
    const int volumes = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 200000;
    const int items = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 2000000;
    TBenchDatabase db;
    if (!db.IsReady() || !BuildCatalogue(volumes, items)) {
        return 1;
    }
    const QString folder = db.Folder();
    // Every rate below divides this same size in decimal megabytes by one tool's time.
    const double megabytes = FolderBytes(folder) / 1e6;
    PrintFigure(QStringLiteral("database folder"), megabytes, QStringLiteral("MB"));
    // The parent of the database folder, so the backup and compressed files stay out of
    // FolderBytes' count.
    const QString scratch = QFileInfo(folder).path();

    const QString backup = scratch + QStringLiteral("/backup");
    QElapsedTimer timer;
    timer.start();
    const TDatabaseBackup::TResult saved = TDatabaseBackup::Backup(folder, backup);
    // The timer covers only the Backup call.
    const double backupSeconds = timer.elapsed() / 1000.0;
    if (!saved.ok) {
        std::fprintf(stderr, "backup failed: %s\n", qPrintable(saved.message));
        return 1;
    }
    PrintFigure(QStringLiteral("backup"), megabytes / backupSeconds, QStringLiteral("MB/s"));
    PrintFigure(QStringLiteral("  backup file"), QFileInfo(backup).size() / 1e6, QStringLiteral("MB"));

    const QString file = TDM::DatabaseFile(folder);
    // The paths are single-quoted for the shell.
    const double pigz = Run(QStringLiteral("pigz -1 -p 2 -c '%1' > '%2/db.gz'").arg(file, scratch));
    PrintFigure(QStringLiteral("  pigz -1 -p 2, same data"), pigz > 0 ? megabytes / pigz : -1,
                QStringLiteral("MB/s"));
    const double gzip = Run(QStringLiteral("gzip -1 -c '%1' > '%2/db1.gz'").arg(file, scratch));
    PrintFigure(QStringLiteral("  gzip -1, same data"), gzip > 0 ? megabytes / gzip : -1,
                QStringLiteral("MB/s"));

    // Into a fresh folder, as the program's own restore does before the swap.
    timer.restart();
    const QString restoredFolder = scratch + QStringLiteral("/restored");
    TQDBackupFile unpack;
    const bool unpacked = unpack.Restore(backup, restoredFolder);
    // The integrity check runs only when unpacking succeeded, and both are counted in the restore
    // time.
    const bool sound = unpacked && TDatabaseBackup::IsSoundDatabase(TDM::DatabaseFile(restoredFolder));
    const double restoreSeconds = timer.elapsed() / 1000.0;
    if (!sound) {
        std::fprintf(stderr, "restore failed: %s\n", qPrintable(TQDBackupFile::Message(unpack.LastError())));
        return 1;
    }
    PrintFigure(QStringLiteral("restore with the integrity check"), megabytes / restoreSeconds,
                QStringLiteral("MB/s"));
    // gunzip unpacks the file pigz wrote above; %1 fills both places.
    const double gunzip = Run(QStringLiteral("gunzip -c '%1/db.gz' > '%1/db.out'").arg(scratch));
    PrintFigure(QStringLiteral("  gunzip, same data"), gunzip > 0 ? megabytes / gunzip : -1,
                QStringLiteral("MB/s"));
    // The peak covers the whole run, catalogue building included.
    PrintPeakMemory();
    return 0;
}
