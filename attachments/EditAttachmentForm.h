#pragma once

#include "attachments/AttachmentKind.h"
#include "framework/QDBasePopEditShowForm.h"

class TQDDBComboEdit;
class TQDDBEdit;

// The attachment editor: the attached name (chosen with its button), the
// order and a note of one attachment of the list's owner.
class TEditAttachmentForm : public TQDBasePopEditShowForm {
    Q_OBJECT
public:
    enum class TStart { None, Add, Edit };

    TEditAttachmentForm(TAttachmentKind::TId kind, QWidget* parent = nullptr);

    void Prepare(TQDQuery* list, const QString& ownerId, TStart start);

    TQDDBComboEdit* TitleEdit() const { return m_title; }
    TQDDBEdit* OrderEdit() const { return m_order; }
    TQDDBEdit* NoteEdit() const { return m_note; }

    void Add() override;
    void EditRow() override;
    void DeleteRow() override;
    void SaveRow() override;
    // The title's button: attach while adding or editing, else view or export.
    void PickFile();

protected:
    void showEvent(QShowEvent* event) override;

private:
    const TAttachmentKind& m_kind;
    TQDDBComboEdit* m_title;
    TQDDBEdit* m_order;
    TQDDBEdit* m_note;
    QString m_ownerId;
    TStart m_start = TStart::None;
    bool m_shown = false;
};

class TEditArchivesFileForm : public TEditAttachmentForm {
    Q_OBJECT
public:
    TEditArchivesFileForm(bool items, QWidget* parent = nullptr)
        : TEditAttachmentForm(items ? TAttachmentKind::TId::ItemFiles : TAttachmentKind::TId::VolumeFiles,
                              parent) {}
};

class TEditArchivePictureForm : public TEditAttachmentForm {
    Q_OBJECT
public:
    TEditArchivePictureForm(bool items, QWidget* parent = nullptr)
        : TEditAttachmentForm(
              items ? TAttachmentKind::TId::ItemPictures : TAttachmentKind::TId::VolumePictures, parent) {}
};
