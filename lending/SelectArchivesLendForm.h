#pragma once

#include <QPointer>

#include "framework/QDAppPopForm.h"

class QLabel;

// The lending register "档案借阅录入编辑窗口": the lendings of the volume
// current in the volume register, paged through the register's volumes,
// with the lending editor behind it. It works with the rights of the
// lending function, whoever opened it.
class TSelectArchivesLendForm : public TQDAppPopForm {
    Q_OBJECT
public:
    explicit TSelectArchivesLendForm(QWidget* parent = nullptr);
    // The print chooser over the volume and its lendings.
    void Print() override;

    // The volume register's list; its current row is the current volume.
    void Prepare(TQDQuery* volumes);

    QLabel* Heading() const { return m_heading; }
    QString VolumeId() const;
    void BuildList();

    void Add() override;
    void EditRow() override;
    void FirstVolume();
    void PriorVolume();
    void NextVolume();
    void LastVolume();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void OpenEditor(int start);

    QPointer<TQDQuery> m_volumes;
    QLabel* m_heading;
    bool m_autoNumbering = false;
    bool m_shown = false;
};
