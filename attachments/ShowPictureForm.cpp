/*
 * Shows one picture in a fixed 800×630 panel of a dialog and lets the user drag it with the left
 * mouse button. LoadPicture decodes the file, keeps it in m_pixmap and places the label where Fit
 * says. The event filter that the constructor installs on the label then moves the label by the
 * mouse's travel since the press. m_dragging, m_pressedAt and m_pictureAt carry that state from
 * press through move to release. F12 or the button closes the dialog through reject.
 */
#include "attachments/ShowPictureForm.h"

#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

TShowPictureForm::TShowPictureForm(QWidget* parent)
    : QDialog(parent), m_panel(new QWidget(this)), m_picture(new QLabel(m_panel)) {
    setObjectName(QStringLiteral("ShowPictureForm"));
    setWindowTitle(QStringLiteral("图片显示窗口"));
    m_panel->setObjectName(QStringLiteral("PicturePanel"));
    m_panel->setFixedSize(800, 630);
    m_picture->setObjectName(QStringLiteral("Image1"));
    // Scaling comes from stretching the pixmap to whatever geometry Fit gives; m_pixmap itself
    // keeps its full size.
    m_picture->setScaledContents(true);
    m_picture->setCursor(Qt::OpenHandCursor);
    m_picture->installEventFilter(this);
    auto* close = new QPushButton(QStringLiteral("关闭[F12]"), this);
    close->setObjectName(QStringLiteral("button_close"));
    // Keeps the button from becoming the dialog's default, so Enter does not press it.
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 6);
    layout->addWidget(m_panel);
    layout->addWidget(close, 0, Qt::AlignHCenter);
}

QRect TShowPictureForm::Fit(const QSize& picture, const QSize& panel) {
    double width = picture.width();
    double height = picture.height();
    // The height left for the picture is the panel's height less 30.
    const int room = panel.height() - 30;
    if (width > panel.width() || height > room) {
        // Example: a 1600×900 picture in the 800×630 panel gives room 600, then 800×450, which
        // already fits, so Fit returns (0, 75, 800, 450). A picture only 20 pixels too wide is not
        // scaled and starts at 0, overhanging the right edge.
        if (width - panel.width() > 30) {
            height = height * panel.width() / width;
            width = panel.width();
        }
        if (height > room) {
            width = width * room / height;
            height = room;
        }
    }
    const int w = qRound(width);
    const int h = qRound(height);
    // Anything at least as wide as the panel starts at 0; narrower pictures are centred across the
    // width.
    const int left = w >= panel.width() ? 0 : (panel.width() - w) / 2;
    const int top = h >= room ? 0 : (room - h) / 2;
    return {left, top, w, h};
}

bool TShowPictureForm::LoadPicture(const QString& path) {
    QImageReader reader(path);
    // The picture's own format decides, whatever the name says.
    const QImage image = reader.read();
    // On failure the label is left as it was, whatever it showed before.
    if (image.isNull()) {
        return false;
    }
    m_pixmap = QPixmap::fromImage(image);
    m_picture->setPixmap(m_pixmap);
    // Placement uses the panel's fixed size, so resizing the dialog does not change it.
    m_picture->setGeometry(Fit(m_pixmap.size(), m_panel->size()));
    return true;
}

void TShowPictureForm::keyPressEvent(QKeyEvent* event) {
    // Any other key goes to QDialog, which still handles Escape and the like.
    if (event->key() == Qt::Key_F12) {
        reject();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool TShowPictureForm::eventFilter(QObject* watched, QEvent* event) {
    // Only the label's own events are handled here.
    if (watched != m_picture) {
        return QDialog::eventFilter(watched, event);
    }
    switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton) {
                m_dragging = true;
                // Global coordinates are used because the label moves under the cursor, which
                // would shift positions local to it.
                m_pressedAt = mouse->globalPosition().toPoint();
                m_pictureAt = m_picture->pos();
                m_picture->setCursor(Qt::ClosedHandCursor);
                // Consuming the press keeps it from reaching the label.
                return true;
            }
            break;
        }
        case QEvent::MouseMove:
            if (m_dragging) {
                auto* mouse = static_cast<QMouseEvent*>(event);
                // Example: pressed at (100,100) with the label at (0,75); the mouse now at
                // (130,90) puts the label at (30,65).
                m_picture->move(m_pictureAt + mouse->globalPosition().toPoint() - m_pressedAt);
                return true;
            }
            break;
        case QEvent::MouseButtonRelease:
            if (m_dragging) {
                m_dragging = false;
                m_picture->setCursor(Qt::OpenHandCursor);
                return true;
            }
            break;
        default:
            break;
    }
    return QDialog::eventFilter(watched, event);
}
