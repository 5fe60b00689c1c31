#pragma once

#include <memory>

#include <QString>
#include <QStringList>

class QObject;
class TQDQuery;
class TSavepoint;

// What goes with an item when it is deleted: its file and picture rows and
// their stored copies (in the edition's file storage). The rows go in one
// savepoint that the caller makes final once the item row itself is gone;
// the stored copies are removed only then, so a failure loses nothing.
class TItemCascade {
public:
    TItemCascade(const QString& detailRecordId, const QString& detailTitle, const QString& programFolder);
    ~TItemCascade();

    // Deletes the rows; false with Message() set when a step failed (then
    // everything is put back).
    bool Run();
    // Makes the deletion final and removes the stored copies.
    bool Commit();
    void Rollback();
    const QString& Message() const { return m_message; }

private:
    bool Remove(const QString& table, const QString& key, const QString& title, const QString& failure);

    QString m_id;
    QString m_detailTitle;
    QString m_programFolder;
    QString m_message;
    QStringList m_files;
    std::unique_ptr<TSavepoint> m_savepoint;
};

// Deletes the list's current item with its files and pictures, after asking
// when asked to; the register, its editor and the batch delete all go
// through here. True when the item is gone; a refusal or a failure has been
// shown, and then nothing is deleted.
bool DeleteListedItem(TQDQuery& list, QObject* owner, bool ask = true);
