#pragma once

#include <QPointer>

#include "attachments/AttachmentKind.h"
#include "framework/QDAppPopForm.h"

class QLabel;

// The attachment list of the owner dataset's current row (a volume or an
// item): its files or pictures, kept as copies in the store, viewed,
// exported, added, changed and deleted; paged through the owner's rows.
class TSelectAttachmentForm : public TQDAppPopForm {
    Q_OBJECT
public:
    TSelectAttachmentForm(TAttachmentKind::TId kind, QWidget* parent = nullptr);

    // The owner dataset, and whether attachments may be added, changed and
    // deleted here (off: look only).
    void Prepare(TQDQuery* owner, bool editable);

    const TAttachmentKind& Kind() const { return m_kind; }
    QLabel* Heading() const { return m_heading; }
    QString OwnerId() const;
    void BuildList();

    void Add() override;
    void EditRow() override;
    void DeleteRow() override;
    void ViewOrExport();
    void FirstOwner();
    void PriorOwner();
    void NextOwner();
    void LastOwner();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void OpenEditor(int start);

    const TAttachmentKind& m_kind;
    QPointer<TQDQuery> m_owner;
    QLabel* m_heading;
    bool m_editable = true;
    bool m_shown = false;
};

class TSelectArchivesMasterFileForm : public TSelectAttachmentForm {
    Q_OBJECT
public:
    explicit TSelectArchivesMasterFileForm(QWidget* parent = nullptr)
        : TSelectAttachmentForm(TAttachmentKind::TId::VolumeFiles, parent) {}
};

class TSelectArchivesDetailFileForm : public TSelectAttachmentForm {
    Q_OBJECT
public:
    explicit TSelectArchivesDetailFileForm(QWidget* parent = nullptr)
        : TSelectAttachmentForm(TAttachmentKind::TId::ItemFiles, parent) {}
};

class TSelectArchiveMasterPictureForm : public TSelectAttachmentForm {
    Q_OBJECT
public:
    explicit TSelectArchiveMasterPictureForm(QWidget* parent = nullptr)
        : TSelectAttachmentForm(TAttachmentKind::TId::VolumePictures, parent) {}
};

class TSelectArchiveDetailPictureForm : public TSelectAttachmentForm {
    Q_OBJECT
public:
    explicit TSelectArchiveDetailPictureForm(QWidget* parent = nullptr)
        : TSelectAttachmentForm(TAttachmentKind::TId::ItemPictures, parent) {}
};

// Opens the attachment list of the owner's current row, modal.
void OpenAttachments(TAttachmentKind::TId kind, TQDQuery* owner, bool editable, QWidget* parent);
