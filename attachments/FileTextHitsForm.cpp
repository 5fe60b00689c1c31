/*
 * Lists the attachment files whose text holds a term. The first show starts a background read on
 * the main connection through TFileTextSearch::Hits, capped at ShownHits. The result comes back in
 * a shared optional, so the finish callback can tell a failed search from an empty one. Show fills
 * the table, keeps the hits in m_hits and emits Loaded. OpenHit copies a row's stored file into
 * the program's temporary folder and opens it there, passing the page when there is one. A table
 * row's index is also its index into m_hits.
 */
#include "attachments/FileTextHitsForm.h"

#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "attachments/AttachmentStore.h"
#include "data/MessageBoxes.h"
#include "framework/Shell.h"

namespace {

// The snippet as rich text, the term in red.
QString MarkedSnippet(const TFileTextSearch::THit& hit) {
    // Each of the three pieces is escaped on its own, so only the inserted tags act as markup. For
    // example, snippet abcdef with markStart 2 and markLength 2 gives ab, then cd in bold red,
    // then ef.
    return hit.snippet.left(hit.markStart).toHtmlEscaped() + QStringLiteral("<b><font color=\"#d00000\">") +
           hit.snippet.mid(hit.markStart, hit.markLength).toHtmlEscaped() + QStringLiteral("</font></b>") +
           hit.snippet.mid(hit.markStart + hit.markLength).toHtmlEscaped();
}

}  // namespace

TFileTextHitsForm::TFileTextHitsForm(TFileTextSearch::TOwner owner, const QString& term, QWidget* parent)
    : QDialog(parent), m_owner(owner), m_term(term) {
    setObjectName(QStringLiteral("FileTextHitsForm"));
    setWindowTitle(QStringLiteral("附件全文查找结果"));
    resize(1000, 560);
    m_state = new QLabel(this);
    m_state->setObjectName(QStringLiteral("HitsState"));
    // Five columns: owner id, owner name, file, page and snippet.
    m_list = new QTableWidget(0, 5, this);
    m_list->setObjectName(QStringLiteral("HitsList"));
    const bool volumes = owner == TFileTextSearch::TOwner::Volume;
    m_list->setHorizontalHeaderLabels({volumes ? QStringLiteral("档案编号") : QStringLiteral("资料编号"),
                                       volumes ? QStringLiteral("档案名称") : QStringLiteral("资料名称"),
                                       QStringLiteral("文件"), QStringLiteral("页"), QStringLiteral("内容")});
    m_list->setAccessibleName(QStringLiteral("附件全文查找结果"));
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->verticalHeader()->setVisible(false);
    m_list->horizontalHeader()->setStretchLastSection(true);
    m_list->setColumnWidth(0, 110);
    m_list->setColumnWidth(1, 200);
    m_list->setColumnWidth(2, 160);
    m_list->setColumnWidth(3, 40);
    auto* open = new QPushButton(QStringLiteral("打开文件"), this);
    open->setObjectName(QStringLiteral("OpenButton"));
    auto* close = new QPushButton(QStringLiteral("关闭"), this);
    close->setObjectName(QStringLiteral("CloseButton"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(open);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_state);
    layout->addWidget(m_list, 1);
    layout->addLayout(buttons);
    connect(m_list, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { OpenHit(row); });
    // Double-click and the open button both go through OpenHit; with no current row currentRow
    // gives -1, which OpenHit ignores.
    connect(open, &QPushButton::clicked, this, [this] { OpenHit(m_list->currentRow()); });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

void TFileTextHitsForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The search runs only on the first show, not again when the dialog is shown later.
    if (!m_loaded) {
        m_loaded = true;
        Load();
    }
}

void TFileTextHitsForm::Load() {
    m_state->setText(QStringLiteral("正在查找附件中的“%1”…").arg(m_term));
    // Shared by both lambdas. The optional stays empty unless Hits returned, and an empty optional
    // is treated as an error, not as no hits.
    auto found = std::make_shared<std::optional<QList<TFileTextSearch::THit>>>();
    const TReadSource source = TReadSource::OfMainConnection();
    m_read.Start(
        source,
        [found, source, owner = m_owner, term = m_term](QSqlDatabase& db, const std::function<bool()>&) {
            *found = TFileTextSearch::Hits(db, source.Edition(), owner, term, ShownHits);
        },
        this,
        [this, found](bool opened) {
            // The failure path also emits Loaded, so anyone waiting for the load is released
            // either way.
            if (!opened || !*found) {
                m_state->setText(QStringLiteral("附件全文查找过程发生错误"));
                emit Loaded();
                return;
            }
            Show(**found);
        });
}

void TFileTextHitsForm::Show(const QList<TFileTextSearch::THit>& hits) {
    m_hits = hits;
    m_list->setRowCount(static_cast<int>(hits.size()));
    for (int row = 0; row < hits.size(); ++row) {
        const TFileTextSearch::THit& hit = hits.at(row);
        m_list->setItem(row, 0, new QTableWidgetItem(hit.ownerId));
        m_list->setItem(row, 1, new QTableWidgetItem(hit.ownerName));
        m_list->setItem(row, 2, new QTableWidgetItem(hit.title));
        // A page of 0 or less leaves the cell empty, and OpenHit then passes no page.
        m_list->setItem(row, 3, new QTableWidgetItem(hit.page > 0 ? QString::number(hit.page) : QString()));
        // The snippet is a label set as the cell widget so that its rich text is rendered.
        auto* snippet = new QLabel(MarkedSnippet(hit));
        snippet->setTextFormat(Qt::RichText);
        snippet->setObjectName(QStringLiteral("Snippet%1").arg(row));
        m_list->setCellWidget(row, 4, snippet);
    }
    if (hits.isEmpty()) {
        m_state->setText(QStringLiteral("没有找到附件中有“%1”的文件").arg(m_term));
    } else if (hits.size() >= ShownHits) {
        m_state->setText(QStringLiteral("附件中有“%1”的文件很多，只显示前 %2 个").arg(m_term).arg(ShownHits));
    } else {
        m_state->setText(QStringLiteral("附件中有“%1”的文件：%2 个").arg(m_term).arg(hits.size()));
    }
    if (!hits.isEmpty()) {
        m_list->selectRow(0);
    }
    emit Loaded();
}

void TFileTextHitsForm::OpenHit(int row) {
    // Also guards against the -1 that currentRow gives when nothing is selected.
    if (row < 0 || row >= m_hits.size()) {
        return;
    }
    const TFileTextSearch::THit& hit = m_hits.at(row);
    if (!TAttachmentStore::Exists(hit.fileRecordId)) {
        Information(QLatin1Char('"') + hit.title + QStringLiteral("\"文件不存在"), this);
        return;
    }
    const QString copy = TAttachmentStore::ViewPath(hit.title);
    // When there is no viewer folder, or its folder cannot be created, the result is Failed and no
    // copy is tried. The copy is named by title alone, so it replaces an earlier copy of the same
    // title.
    const TFileStorage::TReadOutcome copied = copy.isEmpty() || !QDir().mkpath(QFileInfo(copy).path())
                                                  ? TFileStorage::TReadOutcome::Failed
                                                  : TAttachmentStore::CopyOut(hit.fileRecordId, copy);
    if (copied == TFileStorage::TReadOutcome::Damaged) {
        // Nothing of a damaged file reaches a viewer.
        Error(TAttachmentStore::DamagedMessage(hit.title, QStringLiteral("文件")), this);
        return;
    }
    // CopyOut can still report Missing after Exists said yes, so that case gets the same message.
    if (copied == TFileStorage::TReadOutcome::Missing) {
        Information(QLatin1Char('"') + hit.title + QStringLiteral("\"文件不存在"), this);
        return;
    }
    if (copied != TFileStorage::TReadOutcome::Done) {
        Information(QStringLiteral("文件复制错误"), this);
        return;
    }
    // PDF viewers that follow the standard open parameters turn to the page.
    const QString place = hit.page > 0 ? QStringLiteral("page=%1").arg(hit.page) : QString();
    if (!TShell::OpenDocument(copy, place)) {
        // The copy stays in place and its path is shown, so the user can open it by hand.
        Information(QStringLiteral("没有找到打开该文件的程序，文件已复制到：") + copy, this);
    }
}
