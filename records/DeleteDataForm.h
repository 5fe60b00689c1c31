#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class QRadioButton;
class TFindFormDialog;
class TQDDataSource;
class TQDNDBGrid;
class TQDQuery;

// "档案删除窗口": the volumes a search condition selects, listed before they
// are deleted. Accepted means the user confirmed deleting them; Condition()
// is then the condition, empty for every volume.
class TDeleteArchivesForm : public QDialog {
    Q_OBJECT
public:
    explicit TDeleteArchivesForm(QWidget* parent = nullptr);
    ~TDeleteArchivesForm() override;

    QString Condition() const { return m_condition; }
    QString ConditionText() const;
    TQDQuery* List() const { return m_list; }
    TQDNDBGrid* Grid() const { return m_grid; }
    QPushButton* FindButton() const { return m_find; }
    QPushButton* DeleteButton() const { return m_delete; }
    QPushButton* CloseButton() const { return m_close; }

    // Asks for the condition (a cancelled search lists nothing on opening,
    // everything when asked again) and lists its volumes.
    void Find(bool opening = false);
    void Delete();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void LookupSearchValue(QString& shown, QString& value, const QString& field);
    void List(const QString& condition, const QString& caption);

    TQDQuery* m_list;
    TQDDataSource* m_ds;
    TQDNDBGrid* m_grid;
    QLabel* m_caption;
    QPushButton* m_find;
    QPushButton* m_delete;
    QPushButton* m_close;
    TFindFormDialog* m_search;
    QString m_condition;
    QString m_order;
    bool m_opened = false;
};

// "数据删除选择窗口": returned loans of a year, the volumes of a condition,
// or all archive data.
class TDeleteDataForm : public QDialog {
    Q_OBJECT
public:
    explicit TDeleteDataForm(QWidget* parent = nullptr);

    QRadioButton* Option(int index) const { return m_options[index]; }
    QPushButton* OkButton() const { return m_ok; }
    QPushButton* CloseButton() const { return m_close; }

    void Confirm();

private:
    void DeleteLendings();
    void DeleteVolumes();
    void DeleteAll();
    // Packing after a deletion that has been kept; the user hears of both.
    void Finish();

    QRadioButton* m_options[3];
    QPushButton* m_ok;
    QPushButton* m_close;
    QString m_year;
};
