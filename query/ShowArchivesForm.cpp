/*
 * Shows one volume read-only. The constructor hides the base form's edit, print and paging
 * buttons, puts a centred heading over a record card, and adds the files and pictures buttons
 * below them. Prepare points the volume query at one record and binds it as the form's dataset.
 * The first showEvent opens that query, fills the card from the archive field definitions and sets
 * the heading to the type path. Each of the two buttons turns on only when Prepare allowed it and
 * SetViewers handed in a viewer for it.
 */
#include "query/ShowArchivesForm.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "catalogue/TypeTree.h"
#include "data/MessageBoxes.h"
#include "framework/QueryActions.h"
#include "records/RecordCard.h"
#include "records/VolumeCascade.h"

TShowArchivesForm::TShowArchivesForm(QWidget* parent)
    : TQDBasePopEditShowForm(parent)
    , m_volume(new TQDQuery(this))
    , m_heading(new QLabel(Panel1()))
    , m_card(new TRecordCard({}, false, 144, Panel1()))
    , m_files(new QPushButton(QStringLiteral("电子文档"), this))
    , m_pictures(new QPushButton(QStringLiteral("图片资料"), this)) {
    setObjectName(QStringLiteral("ShowArchivesForm"));
    setWindowTitle(QStringLiteral("档案资料显示窗口"));
    // Nothing on the card can be changed, printed or paged from here.
    for (const char* name :
         {"button_add", "button_edit", "button_delete", "button_save", "button_cancel", "button_print",
          "button_First", "button_Prior", "button_next", "button_Last", "button_ok"}) {
        Button(QLatin1String(name))->setVisible(false);
    }
    m_volume->setObjectName(QStringLiteral("Query"));
    m_heading->setObjectName(QStringLiteral("TitleLabel"));
    m_heading->setAlignment(Qt::AlignCenter);
    m_heading->setFixedWidth(777);
    auto* layout = new QVBoxLayout(Panel1());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_heading, 0, Qt::AlignHCenter);
    layout->addWidget(m_card);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* button : {m_files, m_pictures}) {
        button->setAutoDefault(false);
        button->setEnabled(false);
        buttons->addWidget(button);
    }
    buttons->addStretch();
    static_cast<QBoxLayout*>(this->layout())->addLayout(buttons);
    m_files->setObjectName(QStringLiteral("FilesButton"));
    m_pictures->setObjectName(QStringLiteral("PicturesButton"));
    connect(m_files, &QPushButton::clicked, this,
            [this] { View(m_files, m_viewFiles, QStringLiteral("没有档案资料,不能有档案电子文档")); });
    connect(m_pictures, &QPushButton::clicked, this,
            [this] { View(m_pictures, m_viewPictures, QStringLiteral("没有档案资料,不能有档案图片资料")); });
}

// Nothing is opened here. showEvent opens the query only on the first show, so the statement set
// before then is the one that gets opened.
void TShowArchivesForm::Prepare(const QString& archiveRecordId, const QString& typeId,
                                bool filesAndPictures) {
    m_id = archiveRecordId;
    m_typeId = typeId;
    m_allowed = filesAndPictures;
    m_volume->SetTableName(QStringLiteral("QD_ARCHIVE_MASTER_TABLE"), false);
    m_volume->SetSql(OneVolumeStatement(archiveRecordId));
    SetDataSet(m_volume);
    UpdateButtons();
}

void TShowArchivesForm::SetViewers(TViewer files, TViewer pictures) {
    m_viewFiles = std::move(files);
    m_viewPictures = std::move(pictures);
    UpdateButtons();
}

// An empty std::function tests false, so each button needs both the permission from Prepare and
// its own viewer.
void TShowArchivesForm::UpdateButtons() {
    m_files->setEnabled(m_allowed && m_viewFiles);
    m_pictures->setEnabled(m_allowed && m_viewPictures);
}

QString TShowArchivesForm::TypePath(const QString& typeId) {
    const TRead<QString> path = TypeTree::Path(typeId);
    if (!path) {
        ShowReadFailure(path.Failure());
    }
    return *path;
}

void TShowArchivesForm::showEvent(QShowEvent* event) {
    TQDBasePopEditShowForm::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        TQueryActions::Open(*m_volume, this);
        m_card->Apply(TRecordCard::ReadDefinitions(QStringLiteral("SYS_ARCHIVE_FIELD_TABLE")), DS());
        m_heading->setText(TypePath(m_typeId));
    }
    // Runs on every show, after the one-time opening above.
    UpdateButtons();
}

// A click with no viewer does nothing. With a viewer but no open or non-empty volume, it shows the
// refusal instead. The button stays off for as long as the viewer call lasts, so a viewer that
// runs its own event loop cannot be started again from the same button.
void TShowArchivesForm::View(QPushButton* button, const TViewer& viewer, const QString& refusal) {
    if (!viewer) {
        return;
    }
    if (!m_volume->Active() || m_volume->IsEmpty()) {
        Information(refusal, this);
        return;
    }
    button->setEnabled(false);
    viewer(m_volume, this);
    button->setEnabled(true);
}
