#pragma once
#include <QImage>
#include <QSize>
#include <QString>
#include <QWidget>

// A picture stretched over the widget, as a label with scaled contents shows it, but held only while
// it can be seen: decoded at most at its own size, and let go when the widget is hidden. A label keeps
// the picture at its own size and a copy scaled to the label for as long as it lives; for the desktop
// picture that is two full-screen pictures, kept behind the workspace windows too.
class StretchedPicture : public QWidget {
    Q_OBJECT
public:
    explicit StretchedPicture(QWidget *parent = nullptr);

    // Shows the picture in file (a resource or a file on disk). A file that holds no readable picture
    // leaves the picture as it was and returns false.
    bool SetFile(const QString &file);
    QString File() const { return m_file; }
    // The picture's own size; and the picture as held now: null while the widget is hidden.
    QSize PictureSize() const { return m_size; }
    const QImage &Held() const { return m_image; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QString m_file;
    QSize m_size;
    QImage m_image;
};
