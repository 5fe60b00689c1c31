#pragma once

#include <QPointer>

#include "records/EditArchivesForm.h"

class TIntoArchiveForm;

// The intake editor: a staged volume on the volume card, corrected and then
// filed with "审核[F3]".
class TEditIntoArchivesForm : public TEditArchivesForm {
    Q_OBJECT
public:
    explicit TEditIntoArchivesForm(QWidget* parent = nullptr);

    void PrepareIntake(TIntoArchiveForm* intake, const QString& typeId, const QString& typeName,
                       bool autoNumbering, TStart start);

    QPushButton* FileButton() const { return m_file; }
    // Files the staged volume shown.
    void File();
    void DeleteRow() override;

protected:
    void ApplyRules(TQDQuery& list, const QString& typeId, bool newRow) const override;
    void UpdateButtons() override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QPushButton* m_file;
    QPointer<TIntoArchiveForm> m_intake;
};
