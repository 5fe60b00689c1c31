#pragma once

#include <functional>

#include <QPointer>

#include "catalogue/TypeTree.h"
#include "records/SelectArchivesDetailForm.h"
#include "records/TypeListForm.h"

class QLabel;
class QPushButton;
class QTreeWidgetItem;
class TFindFormDialog;
class TQDNDBGrid;
class TQDTreeView;
class TSelectArchivesTypeForm;

// The volume register "档案资料录入编辑窗口": the type tree, the volumes of
// the selected type and its sub-types, and the volume editor behind it.
class TArchiveForm : public TTypeListForm {
    Q_OBJECT
public:
    explicit TArchiveForm(QWidget* parent = nullptr);
    ~TArchiveForm() override;

    TSelectArchivesTypeForm* TypeChooser();

    // Opened with a ready search (the start-up date reminder): no dialog.
    void SetPreset(const QString& condition, const QString& caption);
    // Rebuilds the list for the current type, search and order.
    void BuildList(bool force = false);

    void Add() override;
    void EditRow() override;
    void DeleteRow() override;
    void Find() override;
    // The print chooser over the listed volumes.
    void Print() override;
    void Batch();
    void Move();
    // Gives the list's current volume the type chosen in the chooser; the
    // intake window moves its staged volumes the same way.
    static bool MoveVolume(TQDQuery& list, TSelectArchivesTypeForm& chooser, QWidget* owner);
    // Said when a batch or a move finds the list empty.
    static QString NoVolumeMessage();
    // "设 置": the field definitions or the date reminder.
    void Settings();

    // The buttons under the list, in their order.
    enum TBottomButton { ItemsButton = 0, FilesButton, PicturesButton, LendingsButton };
    // Opens the button's window for the current volume and returns it (the
    // button stays off while it is open); a button without one stays off.
    using TOpener = std::function<QWidget*(const QString& archiveRecordId)>;
    void SetOpener(TBottomButton button, TOpener open);
    void OpenBottom(TBottomButton button);
    // The item register's files and pictures windows.
    // Shows the files whose text holds what a search looked for there.
    using TFileTextHits = std::function<void(const QString& term, QWidget* parent)>;
    void SetFileTextHits(TFileTextHits hits) { m_fileTextHits = std::move(hits); }
    void SetItemAttachments(TSelectArchivesDetailForm::TAttachments files,
                            TSelectArchivesDetailForm::TAttachments pictures);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void NodeSelected(QTreeWidgetItem* node) override;
    bool TreeReady();
    void OpenEditor(int start);
    void ChooseOrder();
    // A click on a column header orders the list by it; again reverses.
    void OrderByColumn(int column);
    void UpdateButtons();
    // Keys of every listed volume, first row first.
    QStringList ListedIds();
    // "操作选择" with the first preselected: 1-based, 0 when cancelled.
    int ChooseOperation(const QStringList& operations);
    bool BatchMove();
    bool BatchDelete();
    // The definitions changed: checks, columns, everyone's grid layout, list.
    void FieldsChanged();
    void ShowFileTextHits();
    // The list's fields, and the text of the volumes' files for users who may open them.
    TFieldsDataArray SearchFields() const;
    void LookupSearchValue(QString& shown, QString& value, const QString& field);

    QList<TOpener> m_openers{{}, {}, {}, {}};
    TSelectArchivesDetailForm::TAttachments m_itemFiles;
    TFileTextHits m_fileTextHits;
    TSelectArchivesDetailForm::TAttachments m_itemPictures;
    QList<QPointer<QWidget>> m_windows{{}, {}, {}, {}};
    int m_opening = -1;  // the button whose window is being opened or shown modally
    QPointer<TSelectArchivesTypeForm> m_chooser;
    QString m_typeName;
    QString m_lastListed;
    QString m_orderCaption;
    bool m_autoNumbering = false;
    bool m_hasPreset = false;
    bool m_listed = false;
};
