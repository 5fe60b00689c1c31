/*
 * Shows the full-text index counts and the unreadable files with their reasons. The figures are
 * read from the database through a background read each time the window is shown or a rebuild is
 * queued. The pause button flips the indexer's paused state and relabels itself from it; with no
 * indexer it stays disabled. Rebuild queues every attached file in the store, wakes the indexer
 * and reads the counts again.
 */
#include "admin/FileTextIndexForm.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "data/MessageBoxes.h"
#include "data/filetext/FileTextIndexer.h"
#include "data/filetext/FileTextStore.h"

namespace {

// The reasons shown: the list is for finding out what goes wrong, not a register.
constexpr int ShownReasons = 500;

}  // namespace

TFileTextIndexForm::TFileTextIndexForm(TFileTextIndexer* indexer, QWidget* parent)
    : QDialog(parent), m_indexer(indexer) {
    setObjectName(QStringLiteral("FileTextIndexForm"));
    setWindowTitle(QStringLiteral("全文索引管理"));
    resize(620, 440);
    auto* counts = new QGridLayout;
    // Adds one caption and a right-aligned value label on grid row at, and returns the value
    // label, which the caller keeps to write the count into.
    const auto row = [this, counts](int at, const QString& caption) {
        auto* label = new QLabel(caption, this);
        auto* value = new QLabel(this);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        value->setMinimumWidth(120);
        label->setBuddy(value);
        counts->addWidget(label, at, 0);
        counts->addWidget(value, at, 1);
        return value;
    };
    m_indexed = row(0, QStringLiteral("已建立索引的文件："));
    m_waiting = row(1, QStringLiteral("等待建立索引的文件："));
    m_unreadable = row(2, QStringLiteral("无法读取的文件："));
    // The empty third column takes the spare width, so the counts stay beside their captions.
    counts->setColumnStretch(2, 1);
    m_indexed->setObjectName(QStringLiteral("IndexedCount"));
    m_waiting->setObjectName(QStringLiteral("WaitingCount"));
    m_unreadable->setObjectName(QStringLiteral("UnreadableCount"));

    auto* reasonsLabel = new QLabel(QStringLiteral("无法读取的文件及原因："), this);
    m_reasons = new QListWidget(this);
    m_reasons->setObjectName(QStringLiteral("UnreadableList"));
    reasonsLabel->setBuddy(m_reasons);

    m_rebuild = new QPushButton(QStringLiteral("重新建立全文索引"), this);
    m_rebuild->setObjectName(QStringLiteral("RebuildButton"));
    m_pause = new QPushButton(this);
    m_pause->setObjectName(QStringLiteral("PauseButton"));
    m_close = new QPushButton(QStringLiteral("关闭"), this);
    m_close->setObjectName(QStringLiteral("CloseButton"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_rebuild);
    buttons->addWidget(m_pause);
    buttons->addStretch(1);
    buttons->addWidget(m_close);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(counts);
    layout->addWidget(reasonsLabel);
    layout->addWidget(m_reasons, 1);
    layout->addLayout(buttons);

    connect(m_rebuild, &QPushButton::clicked, this, &TFileTextIndexForm::Rebuild);
    // The button is relabelled after the flip, so its text always says what the next click will
    // do.
    connect(m_pause, &QPushButton::clicked, this, [this] {
        if (m_indexer) {
            m_indexer->SetPaused(!m_indexer->IsPaused());
        }
        UpdatePauseButton();
    });
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    UpdatePauseButton();
}

void TFileTextIndexForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    Refresh();
}

void TFileTextIndexForm::UpdatePauseButton() {
    const bool paused = m_indexer && m_indexer->IsPaused();
    m_pause->setText(paused ? QStringLiteral("继续建立索引") : QStringLiteral("暂停建立索引"));
    m_pause->setEnabled(m_indexer != nullptr);
}

void TFileTextIndexForm::Refresh() {
    for (QLabel* label : {m_indexed, m_waiting, m_unreadable}) {
        label->setText(QStringLiteral("正在统计…"));
    }
    // Both results stay empty until the read fills them; the shared pointer keeps them alive
    // between the read and the callback that shows them, after Refresh has returned.
    struct TFigures {
        std::optional<TFileTextStore::TCounts> counts;
        std::optional<QList<std::pair<QString, QString>>> reasons;
    };
    auto figures = std::make_shared<TFigures>();
    m_read.Start(
        TReadSource::OfMainConnection(),
        [figures](QSqlDatabase& db, const std::function<bool()>&) {
            figures->counts = TFileTextStore::Counts(db);
            // The read asks for at most ShownReasons reasons, so the list never grows past that
            // many lines.
            figures->reasons = TFileTextStore::UnreadableFiles(db, ShownReasons);
        },
        this,
        [this, figures](bool opened) {
            // A database that could not be opened, or counts that did not come back, turn all
            // three figures into "不能统计" and leave the reason list as it was.
            if (!opened || !figures->counts) {
                for (QLabel* label : {m_indexed, m_waiting, m_unreadable}) {
                    label->setText(QStringLiteral("不能统计"));
                }
                return;
            }
            m_indexed->setText(QString::number(figures->counts->indexed));
            m_waiting->setText(QString::number(figures->counts->waiting));
            m_unreadable->setText(QString::number(figures->counts->unreadable));
            m_reasons->clear();
            // Reasons that did not come back just leave the list empty once it has been cleared.
            for (const auto& [file, reason] :
                 figures->reasons.value_or(QList<std::pair<QString, QString>>())) {
                m_reasons->addItem(file + QStringLiteral("：") + reason);
            }
        });
}

void TFileTextIndexForm::Rebuild() {
    if (!Question(QStringLiteral("所有附件的文字都要重新读取，这需要较长的时间，是否继续"), this)) {
        return;
    }
    QString error;
    // On a queueing error nothing is woken and the counts are not read again.
    if (!TFileTextStore::EnqueueAll(&error)) {
        Error(QStringLiteral("全文索引重建过程发生错误：") + error, this);
        return;
    }
    if (m_indexer) {
        // Wakes the indexer so the newly queued files are taken up, then reads the figures again.
        m_indexer->Wake();
    }
    Refresh();
}
