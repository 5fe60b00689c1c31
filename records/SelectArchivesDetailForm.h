#pragma once

#include <functional>

#include <QPointer>

#include "framework/QDAppPopForm.h"

class QLabel;

// The item register (DetailTitle + "显示窗口"): the items of the volume
// current in the volume register, paged through the register's volumes,
// with the item editor behind it.
class TSelectArchivesDetailForm : public TQDAppPopForm {
    Q_OBJECT
public:
    explicit TSelectArchivesDetailForm(QWidget* parent = nullptr);
    // The print chooser over the volume and its items.
    void Print() override;

    // The volume register's list; its current row is the current volume.
    void Prepare(TQDQuery* volumes);

    QLabel* TitleLine() const { return m_title; }
    QString VolumeId() const;
    // Rebuilds the list for the current volume (after a move, after settings).
    void BuildList();
    // "导入Excel": a spreadsheet of items into the volume shown.
    void ImportSheet();

    void Add() override;
    void EditRow() override;
    void DeleteRow() override;
    void BatchDelete();
    void Settings();
    void FirstVolume();
    void PriorVolume();
    void NextVolume();
    void LastVolume();

    // The items' files and pictures windows; until handed in their buttons stay off.
    using TAttachments = std::function<void(TQDQuery* items, bool editable, QWidget* parent)>;
    void SetAttachments(TAttachments files, TAttachments pictures);

    // How many times the batch delete opened the list again on its way.
    int BatchReopenings() const { return m_reopenings; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void OpenEditor(int start);
    void UpdateButtons();
    QPushButton* AddBottomButton(const char* name, const QString& caption);

    void OpenAttachment(const TAttachments& open, const QString& refusal);

    QPointer<TQDQuery> m_volumes;
    TAttachments m_files;
    TAttachments m_pictures;
    QLabel* m_title;
    QString m_order;
    bool m_autoNumbering = false;
    bool m_shown = false;
    int m_reopenings = 0;
};
