#pragma once

#include "catalogue/TypeTree.h"
#include "query/ShowArchivesForm.h"
#include "records/TypeListForm.h"

class QLabel;
class QPushButton;
class QTreeWidgetItem;
class TFindFormDialog;
class TQDNDBGrid;
class TQDTreeView;

// The lending query "档案借阅记录查询管理窗口": the lendings of all volumes
// with their volumes, narrowed by the type tree and a search, in one of four
// orders, open and overdue lendings coloured; read-only.
class TQueryArchiveLendForm : public TTypeListForm {
    Q_OBJECT
public:
    explicit TQueryArchiveLendForm(QWidget* parent = nullptr);
    // The print chooser over the lendings found.
    void Print() override;
    QString ExportName() const override { return QStringLiteral("档案借阅资料"); }
    ~TQueryArchiveLendForm() override;

    // Opened by the overdue reminder: this condition, no search dialog.
    void SetPreset(const QString& condition, const QString& caption);
    // Lists the lendings of a condition now (the window is open already).
    void ShowPreset(const QString& condition, const QString& caption);

    enum TBottomButton { VolumeButton = 0, ItemsButton };
    void OpenBottom(TBottomButton button);
    // The volume's files and pictures from the display card.
    void SetCardViewers(TShowArchivesForm::TViewer files, TShowArchivesForm::TViewer pictures);

    void Find() override;
    void RunQuery();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void ChooseOrder();
    void NodeSelected(QTreeWidgetItem* node) override;
    void PickStatus(QString& shown, QString& value, const QString& field);

    TShowArchivesForm::TViewer m_cardFiles;
    TShowArchivesForm::TViewer m_cardPictures;
    QString m_lastTypeId;
    bool m_current = false;
    bool m_hasPreset = false;
    bool m_showing = false;
};
