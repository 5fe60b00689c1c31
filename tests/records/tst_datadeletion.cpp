#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "data/QDGlobal.h"
#include "data/engine/SqlHelpers.h"
#include "records/DataDeletion.h"
#include "tests/support/RefusedWrites.h"
#include "tests/support/StoredFiles.h"
#include "tests/support/TestDatabase.h"

namespace {

double Count(const QString& from) {
    return ReadNumber(QStringLiteral("SELECT COUNT(*) FROM ") + from).Value();
}

QString Stored(const QString& id) {
    return QDGlobal::ProgramFolder + QStringLiteral("/DataFile/") + id;
}

void Store(const QString& id) {
    QVERIFY(PutStoredFile(QDGlobal::ProgramFolder, id, "x"));
}

bool IsStored(const QString& id) {
    return IsStoredFile(QDGlobal::ProgramFolder, id);
}

// Two volumes, each with an item, and attachments and loans on both; the
// first volume's picture has no title but a file lies under its id.
void Fill() {
    for (const char* statement :
         {"INSERT INTO QD_ARCHIVE_MASTER_TABLE (ARCHIVE_RECORD_ID, ARCHIVE_ID) VALUES ('V1', '1'), ('V2', "
          "'2')",
          "INSERT INTO QD_ARCHIVE_DETAIL_TABLE (DETAIL_RECORD_ID, ARCHIVE_RECORD_ID) VALUES ('D1', 'V1'), "
          "('D2', 'V2')",
          "INSERT INTO QD_MARCHIVE_MASTER_FILE_TABLE (FILE_RECORD_ID, ARCHIVE_RECORD_ID, FILE_TITLE_NAME) "
          "VALUES ('MF1', 'V1', 'a.doc'), ('MF2', 'V2', 'b.doc')",
          "INSERT INTO QD_MARCHIVE_MASTER_PICTURE_TABLE (PICTURE_RECORD_ID, ARCHIVE_RECORD_ID, "
          "PICTURE_TITLE_NAME) VALUES ('MP1', 'V1', '')",
          "INSERT INTO QD_DARCHIVE_MASTER_FILE_TABLE (FILE_RECORD_ID, DETAIL_RECORD_ID, FILE_TITLE_NAME) "
          "VALUES ('DF1', 'D1', 'c.doc'), ('DF2', 'D2', 'd.doc')",
          "INSERT INTO QD_DARCHIVE_MASTER_PICTURE_TABLE (PICTURE_RECORD_ID, DETAIL_RECORD_ID, "
          "PICTURE_TITLE_NAME) VALUES ('DP1', 'D1', 'e.jpg')",
          "INSERT INTO QD_ARCHIVE_LEND_TABLE (LEND_ID, ARCHIVE_RECORD_ID, LEND_DATE, RETURN_DATE) VALUES "
          "('L1', 'V1', '2020-03-01', '2020-04-01'), ('L2', 'V2', '2020-05-01', NULL), "
          "('L3', 'V2', '2021-01-05', '2021-02-01'), ('L4', 'V1', '2020-12-31', '2021-01-02')"}) {
        QVERIFY2(Execute(QLatin1String(statement)), statement);
    }
    for (const char* id : {"MF1", "MF2", "MP1", "DF1", "DF2", "DP1"}) {
        Store(QLatin1String(id));
    }
}

// Nothing refers to a volume or item that is gone.
void VerifyNoOrphans() {
    for (const QString& orphans : {TDataDeletion::OrphanItems(), TDataDeletion::OrphanVolumeFiles(),
                                   TDataDeletion::OrphanVolumePictures(), TDataDeletion::OrphanItemFiles(),
                                   TDataDeletion::OrphanItemPictures(), TDataDeletion::OrphanLendings()}) {
        QCOMPARE(Count(orphans), 0.0);
    }
}

}  // namespace

class TestDataDeletion : public QObject {
    Q_OBJECT

private slots:
    void init() {
        m_db = std::make_unique<TTestDatabase>();
        QVERIFY(m_db->IsReady());
        QVERIFY(m_folder.isValid());
        QDGlobal::ProgramFolder = m_folder.path();
        QDir(Stored({})).removeRecursively();
        Fill();
    }
    void cleanup() { m_db.reset(); }

    // Only returned loans lent in the year go; an open loan of that year and
    // loans of other years stay.
    void returnedLoansOfOneYear() {
        const TDataDeletion::TResult done = TDataDeletion::DeleteReturnedLendings(2020);
        QVERIFY2(done.ok, qPrintable(done.message));
        QCOMPARE(ReadText(QStringLiteral("SELECT group_concat(LEND_ID) FROM (SELECT LEND_ID FROM "
                                         "QD_ARCHIVE_LEND_TABLE ORDER BY LEND_ID) AS L"))
                     .Value(),
                 QStringLiteral("L2,L3"));
    }

    // The volumes of a condition go with their items, attachments, loans and
    // stored files; the other volume keeps all of its own.
    void volumesOfACondition() {
        const TDataDeletion::TResult done =
            TDataDeletion::DeleteVolumes(QStringLiteral("(ARCHIVE_ID = '1')"));
        QVERIFY2(done.ok, qPrintable(done.message));
        VerifyNoOrphans();
        QCOMPARE(
            ReadText(QStringLiteral("SELECT group_concat(ARCHIVE_RECORD_ID) FROM QD_ARCHIVE_MASTER_TABLE"))
                .Value(),
            QStringLiteral("V2"));
        QCOMPARE(Count(QStringLiteral("QD_ARCHIVE_DETAIL_TABLE")), 1.0);
        QCOMPARE(Count(QStringLiteral("QD_ARCHIVE_LEND_TABLE")), 2.0);
        for (const char* gone : {"MF1", "DF1", "DP1"}) {
            QVERIFY2(!IsStored(QLatin1String(gone)), gone);
        }
        // A row without a title never had a file of its own: what lies under
        // its id stays.
        for (const char* kept : {"MP1", "MF2", "DF2"}) {
            QVERIFY2(IsStored(QLatin1String(kept)), kept);
        }
        QCOMPARE(done.removedFiles, 3);
    }

    // No condition: every volume and everything on it.
    void everyVolumeWithoutACondition() {
        const TDataDeletion::TResult done = TDataDeletion::DeleteVolumes({});
        QVERIFY2(done.ok, qPrintable(done.message));
        for (const char* table :
             {"QD_ARCHIVE_MASTER_TABLE", "QD_ARCHIVE_DETAIL_TABLE", "QD_MARCHIVE_MASTER_FILE_TABLE",
              "QD_MARCHIVE_MASTER_PICTURE_TABLE", "QD_DARCHIVE_MASTER_FILE_TABLE",
              "QD_DARCHIVE_MASTER_PICTURE_TABLE", "QD_ARCHIVE_LEND_TABLE"}) {
            QCOMPARE(Count(QLatin1String(table)), 0.0);
        }
        QVERIFY(IsStored(QStringLiteral("MP1")));
        QCOMPARE(done.removedFiles, 5);
    }

    // A failure half-way keeps every row and every stored file: nothing is
    // left pointing at a removed file.
    void aFailureChangesNothing() {
        // Volumes go, then the orphan clean-up meets a table that refuses.
        QVERIFY(RefuseWrites(QStringLiteral("QD_TEST_REFUSE"), QStringLiteral("DELETE"),
                             QStringLiteral("QD_DARCHIVE_MASTER_PICTURE_TABLE")));
        const TDataDeletion::TResult done =
            TDataDeletion::DeleteVolumes(QStringLiteral("(ARCHIVE_ID = '1')"));
        QVERIFY(!done.ok);
        // The reason as the database gave it, without the server's context.
        QCOMPARE(done.message, QStringLiteral("数据删除过程发生错误\nrefused"));
        QCOMPARE(Count(QStringLiteral("QD_ARCHIVE_MASTER_TABLE")), 2.0);
        QCOMPARE(Count(QStringLiteral("QD_ARCHIVE_DETAIL_TABLE")), 2.0);
        for (const char* kept : {"MF1", "MF2", "MP1", "DF1", "DF2", "DP1"}) {
            QVERIFY2(IsStored(QLatin1String(kept)), kept);
        }
        // A condition the database cannot read is a failure too, not "done".
        QVERIFY(!TDataDeletion::DeleteVolumes(QStringLiteral("(NO_SUCH_COLUMN = 1)")).ok);
        QCOMPARE(Count(QStringLiteral("QD_ARCHIVE_MASTER_TABLE")), 2.0);
    }

    // Everything goes, the attachment folder with it; then the database packs.
    void allArchiveData() {
        const TDataDeletion::TResult done = TDataDeletion::DeleteAll();
        QVERIFY2(done.ok, qPrintable(done.message));
        QCOMPARE(Count(QStringLiteral("QD_ARCHIVE_MASTER_TABLE")) +
                     Count(QStringLiteral("QD_ARCHIVE_LEND_TABLE")) +
                     Count(QStringLiteral("QD_MARCHIVE_MASTER_PICTURE_TABLE")),
                 0.0);
        QVERIFY(!QFileInfo::exists(Stored({})));
        for (const char* gone : {"MF1", "MF2", "MP1", "DF1", "DF2", "DP1"}) {
            QVERIFY2(!IsStored(QLatin1String(gone)), gone);
        }
        QCOMPARE(done.removedFiles, 6);
        QString error;
        QVERIFY2(TDataDeletion::Pack(&error), qPrintable(error));
    }

private:
    std::unique_ptr<TTestDatabase> m_db;
    QTemporaryDir m_folder;
};

QTEST_GUILESS_MAIN(TestDataDeletion)
#include "tst_datadeletion.moc"
