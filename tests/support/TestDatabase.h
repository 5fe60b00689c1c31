#pragma once

#include <memory>

#include <QString>
#include <QTemporaryDir>
#include <QVariant>

class TDM;

// A database of its own for one test: a fresh folder, the alias pointing at it,
// the schema and delivered rows created by the installer, and the program's
// connection open on it.
class TTestDatabase {
public:
    TTestDatabase();
    ~TTestDatabase();

    bool IsReady() const { return m_ready; }
    QString Folder() const;
    QString Root() const { return m_root.path(); }
    TDM* DataModule() const { return m_dm.get(); }

private:
    QTemporaryDir m_root;
    std::unique_ptr<TDM> m_dm;
    bool m_ready = false;
};

// Points the alias at a folder without creating anything.
void SetAliasFolder(const QString& folder);
void RemoveAlias();

// Reads for checking what a test stored: the value, or the empty one with a
// warning naming the statement when the read fails (the comparison after it
// then fails with the statement in the log).
QString ValueText(const QString& statement, const QVariantList& values = {});
double ValueNumber(const QString& statement, const QVariantList& values = {});
QVariant ValueRow(const QString& statement, const QVariantList& values = {});

// A file under tests/fixtures, e.g. FixturePath(u"sheets/volumes.xls").
QString FixturePath(const QString& relative);
