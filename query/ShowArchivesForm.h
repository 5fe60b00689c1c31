#pragma once

#include <functional>

#include "framework/QDBasePopEditShowForm.h"

class QLabel;
class QPushButton;
class TRecordCard;

// The display card "档案资料显示窗口": one volume, read-only, on the record
// card under the path of its archive type.
class TShowArchivesForm : public TQDBasePopEditShowForm {
    Q_OBJECT
public:
    explicit TShowArchivesForm(QWidget* parent = nullptr);

    // The volume, its type (for the heading) and whether its files and
    // pictures may be viewed.
    void Prepare(const QString& archiveRecordId, const QString& typeId, bool filesAndPictures);

    // The volume's files or pictures window, browse-only; until one is handed
    // in its button stays off.
    using TViewer = std::function<void(TQDQuery* volume, QWidget* parent)>;
    void SetViewers(TViewer files, TViewer pictures);

    QLabel* Heading() const { return m_heading; }
    TRecordCard* Card() const { return m_card; }
    QPushButton* FilesButton() const { return m_files; }
    QPushButton* PicturesButton() const { return m_pictures; }

    // The names of the type and its parents from the top level down.
    static QString TypePath(const QString& typeId);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void View(QPushButton* button, const TViewer& viewer, const QString& refusal);
    void UpdateButtons();

    TQDQuery* m_volume;
    QLabel* m_heading;
    TRecordCard* m_card;
    QPushButton* m_files;
    QPushButton* m_pictures;
    TViewer m_viewFiles;
    TViewer m_viewPictures;
    QString m_id;
    QString m_typeId;
    bool m_allowed = false;
    bool m_shown = false;
};
