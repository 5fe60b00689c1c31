#pragma once

#include <QDialog>
#include <QPixmap>

class QLabel;

// The picture window "图片显示窗口": one picture, fitted into the panel,
// centred, and dragged about with the left mouse button.
class TShowPictureForm : public QDialog {
    Q_OBJECT
public:
    explicit TShowPictureForm(QWidget* parent = nullptr);

    // False when the file is not a picture that loads (nothing is shown).
    bool LoadPicture(const QString& path);
    QWidget* Panel() const { return m_panel; }
    QLabel* Picture() const { return m_picture; }

    // Where a picture of this size goes in a panel of that size: wider than
    // the panel by more than 30 pixels, it is scaled to the panel's width;
    // still taller than the panel less 30, to that height; then centred
    // (across the width, and within the height less 30).
    static QRect Fit(const QSize& picture, const QSize& panel);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_panel;
    QLabel* m_picture;
    QPixmap m_pixmap;
    QPoint m_pressedAt;
    QPoint m_pictureAt;
    bool m_dragging = false;
};
