#pragma once

#include <functional>

#include "catalogue/TypeTree.h"
#include "query/ShowArchivesForm.h"
#include "records/TypeListForm.h"

class QLabel;
class QPushButton;
class QTreeWidgetItem;
class TFindFormDialog;
class TQDNDBGrid;
class TQDTreeView;

// The item query (DetailTitle + "查询窗口"): every item joined with its
// volume, narrowed by the type tree and by a search over item or volume
// fields; read-only, with the volume's display card behind it.
class TQueryArchiveDetailForm : public TTypeListForm {
    Q_OBJECT
public:
    explicit TQueryArchiveDetailForm(QWidget* parent = nullptr);
    // The print chooser over the items found.
    void Print() override;
    QString ExportName() const override { return m_title + QStringLiteral("查询"); }
    ~TQueryArchiveDetailForm() override;

    // Whether the search dialog holds the item fields (else the volume fields).
    bool SearchingItems() const { return m_searchingItems; }

    // The buttons under the list, in their order.
    enum TBottomButton { VolumeButton = 0, FilesButton, PicturesButton };
    // The files and pictures windows of an item, browse-only; until one is
    // handed in its button stays off.
    using TViewer = std::function<void(TQDQuery* items, QWidget* parent)>;
    void SetViewer(TBottomButton button, TViewer viewer);
    // The volume's files and pictures from the display card.
    void SetCardViewers(TShowArchivesForm::TViewer files, TShowArchivesForm::TViewer pictures);
    // Shows the files whose text holds what a search looked for there, of
    // items or of volumes as the search was.
    using TFileTextHits = std::function<void(bool items, const QString& term, QWidget* parent)>;
    void SetFileTextHits(TFileTextHits hits) { m_fileTextHits = std::move(hits); }
    void OpenBottom(TBottomButton button);

    void Find() override;
    // Runs the query for the selected type, search and order unless it is current.
    void RunQuery();

protected:
    void showEvent(QShowEvent* event) override;

private:
    TFileTextHits m_fileTextHits;
    void BuildFieldLists();
    // "操作选择": the item or the volume fields; 0 when closed.
    int ChooseScope(bool preselect);
    void LoadSearchFields(bool items);
    // Runs the search dialog; false when it was cancelled.
    bool Search();
    void NodeSelected(QTreeWidgetItem* node) override;
    void ShowVolume();
    void LookupSearchValue(QString& shown, QString& value, const QString& field);
    void UpdateButtons();

    QList<TViewer> m_viewers{{}, {}, {}};
    TShowArchivesForm::TViewer m_cardFiles;
    TShowArchivesForm::TViewer m_cardPictures;
    TFieldsDataArray m_itemFields;
    TFieldsDataArray m_volumeFields;
    QList<QPair<QString, QString>> m_sortChoices;
    QString m_title;
    QString m_lastTypeId;
    QString m_typeCondition;
    bool m_searchingItems = true;
    bool m_current = false;
    bool m_showing = false;
};
