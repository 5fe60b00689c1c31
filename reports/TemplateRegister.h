#pragma once

#include <memory>

#include <QByteArray>
#include <QList>
#include <QString>

#include "data/engine/ReadResult.h"

class TQDQuery;

// The designer's side of the template register: a template's register row
// (key, title, kind, identifier) and its content, kept as a file of the
// template folder (named by the identifier) or as a row of a content table.
class TTemplateRegister {
public:
    struct TResult {
        bool ok = false;
        QString message;
    };
    // One register row as the template lists show it.
    struct TEntry {
        QString id;
        QString name;
    };

    TTemplateRegister();
    ~TTemplateRegister();
    TTemplateRegister(const TTemplateRegister&) = delete;
    TTemplateRegister& operator=(const TTemplateRegister&) = delete;

    // What the caller gives: the key and kind of the rows written, and where
    // contents lie (the folder wins over the table).
    QString Key;
    QString Kind = QStringLiteral("M");
    QString Folder;
    QString Table;

    bool HasStore() const { return !Folder.isEmpty() || !Table.isEmpty(); }
    // The content file of an identifier in the folder.
    QString FilePath(const QString& printId) const;

    // The content of a template; the message when there is none.
    TResult Read(const QString& printId, QByteArray* content) const;
    // Writes the content of a template (file replaced whole, or the row
    // added or changed).
    TResult Write(const QString& printId, const QByteArray& content) const;
    // Saves under a title: the first time a new register row ("BX" and the
    // time), afterwards the same row retitled and its content replaced, row
    // and content together or not at all. The identifier in *printId.
    TResult SaveAs(const QString& title, const QByteArray& content, QString* printId);
    // Removes a template: its content first, then its register row.
    TResult Remove(const QString& printId) const;
    // Whether another template of the key has this title, or why that
    // cannot be read.
    TRead<bool> TitleTaken(const QString& title, const QString& printId) const;
    static QString TitleTakenMessage(const QString& title);
    // The register rows of the key and kind, by title.
    TRead<QList<TEntry>> Entries() const;
    // Gives a register row of the key a new title (checked by the caller).
    TResult Retitle(const QString& printId, const QString& title) const;

    // The register row SaveAs keeps using, forgotten (another template opened).
    void Forget();

    // The row SaveAs writes; its identifier while the designer holds it.
    QString SavedId() const { return m_savedId; }

private:
    std::unique_ptr<TQDQuery> m_register;
    QString m_savedId;
};
