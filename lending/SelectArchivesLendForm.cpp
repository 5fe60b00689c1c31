/*
 * Shows the lendings of one volume, namely the current row of the volume register's list handed in
 * through Prepare. The list is built on the first show and rebuilt after each navigation step
 * moves that register list. The add, edit and double-click actions open the lending editor modally
 * over this form's own query. Rows are coloured by their return state in the same way as the
 * lending query. The register list is held through a QPointer, so if that list is destroyed
 * VolumeId becomes empty instead of reading a dead object.
 */
#include "lending/SelectArchivesLendForm.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "data/MessageBoxes.h"
#include "data/Parameters.h"
#include "data/ProgramNames.h"
#include "data/QDGlobal.h"
#include "data/engine/DM.h"
#include "framework/ModalSeam.h"
#include "framework/QDDataSource.h"
#include "framework/QDNDBGrid.h"
#include "framework/QueryActions.h"
#include "lending/EditArchivesLendForm.h"
#include "lending/LendRules.h"
#include "records/ItemRules.h"
#include "records/VolumeSteps.h"
#include "reports/ui/SelectPrintTableForm.h"

TSelectArchivesLendForm::TSelectArchivesLendForm(QWidget* parent)
    : TQDAppPopForm(parent), m_heading(new QLabel(Panel3())) {
    setObjectName(QStringLiteral("SelectArchivesLendForm"));
    setWindowTitle(QStringLiteral("档案借阅录入编辑窗口"));
    setFixedSize(830, 500);
    ComposeName = ProgramNames::GroupArchives;
    ProgramName = ProgramNames::Lending;
    // The inherited find and ok buttons are hidden because this window offers neither action.
    for (const char* name : {"button_find", "button_ok"}) {
        Button(QLatin1String(name))->setVisible(false);
    }
    m_heading->setObjectName(QStringLiteral("TitleLabel"));
    m_heading->setAlignment(Qt::AlignCenter);
    auto* top = new QVBoxLayout(Panel3());
    top->setContentsMargins(0, 0, 0, 0);
    top->addWidget(m_heading);
    auto* navigation = new QHBoxLayout;
    // Each entry gives an object name, a caption and the member it calls. The loop below creates
    // one push button per entry, in this order.
    const struct {
        const char* name;
        QString caption;
        void (TSelectArchivesLendForm::*handler)();
    } buttons[] = {{"button_First", QStringLiteral("首条"), &TSelectArchivesLendForm::FirstVolume},
                   {"button_Prior", QStringLiteral("前条"), &TSelectArchivesLendForm::PriorVolume},
                   {"button_next", QStringLiteral("下条"), &TSelectArchivesLendForm::NextVolume},
                   {"button_Last", QStringLiteral("末条"), &TSelectArchivesLendForm::LastVolume}};
    for (const auto& button : buttons) {
        auto* push = new QPushButton(button.caption, this);
        push->setObjectName(QLatin1String(button.name));
        // With autoDefault off, Enter in the grid does not press a navigation button.
        push->setAutoDefault(false);
        connect(push, &QPushButton::clicked, this, button.handler);
        navigation->addWidget(push);
    }
    navigation->addStretch();
    static_cast<QBoxLayout*>(layout())->addLayout(navigation);

    // The numbering parameter is read once, at construction. A change takes effect the next time
    // this window is created.
    m_autoNumbering = IsParameterOn(QStringLiteral("档案借阅编号"));
    TLendRules::Configure(*Query(), m_autoNumbering);
    DBGrid()->SetLayout(QStringLiteral("SYS_ARCHIVE_LEND_TABLE"), QStringLiteral("SelectArchivesLendForm"),
                        QDGlobal::CurrentUserId, false);
    // The colouring rule is the same as the lending query's: dates are read as row text, compared
    // against the working date, and the RecNo row counts as selected.
    DBGrid()->OnApplyCellAttr = [this](int row, const QString&, QColor& background, QColor& text) {
        TQDQuery* list = Query();
        const TLendRules::TState state = TLendRules::StateOf(
            list->RowText(row, list->FieldIndex(QStringLiteral("RETURN_DATE"))),
            list->RowText(row, list->FieldIndex(QStringLiteral("RETURN_LIMIT_DATE"))), TDM::WorkingDate());
        TLendRules::Colours(state, row == list->RecNo(), background, text);
    };
    // A double-click opens the editor with the None start instead of Add or Edit.
    connect(DBGrid(), &QAbstractItemView::doubleClicked, this,
            [this] { OpenEditor(static_cast<int>(TEditArchivesLendForm::TStart::None)); });
}

// The list is not owned by this form, and its current row decides which volume is shown.
void TSelectArchivesLendForm::Prepare(TQDQuery* volumes) {
    m_volumes = volumes;
}

// Returns empty when there is no list or the list is closed. Add relies on this to refuse.
QString TSelectArchivesLendForm::VolumeId() const {
    return m_volumes && m_volumes->Active() ? m_volumes->Text(QStringLiteral("ARCHIVE_RECORD_ID"))
                                            : QString();
}

// The list is built only on the first show. Later shows keep whatever the navigation last built.
void TSelectArchivesLendForm::showEvent(QShowEvent* event) {
    TQDAppPopForm::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        BuildList();
    }
}

// Without an open register list, the heading is cleared and the statement is built for an empty
// volume id.
void TSelectArchivesLendForm::BuildList() {
    m_heading->setText(m_volumes && m_volumes->Active()
                           ? TItemRules::TitleLine(m_volumes->Text(QStringLiteral("ARCHIVE_ID")),
                                                   m_volumes->Text(QStringLiteral("ARCHIVE_NAME")))
                           : QString());
    Query()->Close();
    Query()->SetSql(TLendRules::ListStatement(VolumeId()));
    TQueryActions::Open(*Query(), this);
    DBGrid()->ApplyDescriptors(Query()->FieldsData);
    DS()->StateChanged();
}

// The editor gets this form's rights and works on the same query. The viewport is repainted
// afterwards so the row colours reflect any edits.
void TSelectArchivesLendForm::OpenEditor(int start) {
    TEditArchivesLendForm editor(this);
    editor.HandRights(Rights);
    editor.Prepare(Query(), VolumeId(), static_cast<TEditArchivesLendForm::TStart>(start));
    TModalSeam::Exec(editor);
    DBGrid()->viewport()->update();
}

// Refuses when no volume is current, because a lending needs a volume.
void TSelectArchivesLendForm::Add() {
    if (VolumeId().isEmpty()) {
        Information(QStringLiteral("没有档案资料,不能有档案借阅记录"), this);
        return;
    }
    OpenEditor(static_cast<int>(TEditArchivesLendForm::TStart::Add));
}

// Refuses when there is no row to edit.
void TSelectArchivesLendForm::EditRow() {
    if (!Query()->Active() || Query()->IsEmpty()) {
        Information(QStringLiteral("没有档案资料"), this);
        return;
    }
    OpenEditor(static_cast<int>(TEditArchivesLendForm::TStart::Edit));
}

// StepVolume moves the register's list, and the list is rebuilt only when it reports a move, so an
// unmoved step keeps the current list. The other three steps work the same way.
void TSelectArchivesLendForm::FirstVolume() {
    if (StepVolume(m_volumes, TVolumeStep::First, this)) {
        BuildList();
    }
}

void TSelectArchivesLendForm::PriorVolume() {
    if (StepVolume(m_volumes, TVolumeStep::Prior, this)) {
        BuildList();
    }
}

void TSelectArchivesLendForm::NextVolume() {
    if (StepVolume(m_volumes, TVolumeStep::Next, this)) {
        BuildList();
    }
}

void TSelectArchivesLendForm::LastVolume() {
    if (StepVolume(m_volumes, TVolumeStep::Last, this)) {
        BuildList();
    }
}

// Prints with the "D" letter, passing the volume list as the master alongside its lendings.
void TSelectArchivesLendForm::Print() {
    TSelectPrintTableForm::ShowFor(this, QStringLiteral("SelectArchivesLend"), Query(), QStringLiteral("D"),
                                   m_volumes.data(), QStringLiteral("档案借阅单"));
}
