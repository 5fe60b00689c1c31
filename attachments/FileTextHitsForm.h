#pragma once

#include <QDialog>

#include "data/engine/BackgroundRead.h"
#include "data/filetext/FileTextSearch.h"

class QLabel;
class QTableWidget;

// "附件全文查找结果": the files of volumes or items whose text holds a term,
// each with its volume or item, the file's name and a few words around the
// term, the term marked. Opening a row opens the file, a PDF at the page the
// words are on where the viewer follows that.
class TFileTextHitsForm : public QDialog {
    Q_OBJECT
public:
    TFileTextHitsForm(TFileTextSearch::TOwner owner, const QString& term, QWidget* parent = nullptr);

    QTableWidget* List() const { return m_list; }
    QLabel* StateLabel() const { return m_state; }
    const QList<TFileTextSearch::THit>& Hits() const { return m_hits; }
    // Opens the file of the row.
    void OpenHit(int row);
    // The rows shown at most.
    static constexpr int ShownHits = 500;

signals:
    // The hits are read and shown.
    void Loaded();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Load();
    void Show(const QList<TFileTextSearch::THit>& hits);

    TFileTextSearch::TOwner m_owner;
    QString m_term;
    TBackgroundRead m_read;
    QList<TFileTextSearch::THit> m_hits;
    QLabel* m_state;
    QTableWidget* m_list;
    bool m_loaded = false;
};
