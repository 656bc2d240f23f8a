/*
 * Holds a picture only while it can be seen. SetFile decodes the file to check it and keeps its
 * name and size. paintEvent decodes the file again if a hide dropped the image, then stretches it
 * over the whole widget. hideEvent lets the decoded image go.
 */
#include "shell/StretchedPicture.h"

#include <QImageReader>
#include <QPainter>

StretchedPicture::StretchedPicture(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent); // the picture covers every pixel
}

bool StretchedPicture::SetFile(const QString &file)
{
    QImage picture = QImageReader(file).read();
    if (picture.isNull()) return false;
    m_file = file;
    m_size = picture.size();
    m_image = std::move(picture); // kept for the first paint unless the widget is hidden first
    update();
    return true;
}

void StretchedPicture::paintEvent(QPaintEvent *)
{
    if (m_image.isNull() && !m_file.isEmpty()) m_image = QImageReader(m_file).read();
    QPainter painter(this);
    if (m_image.isNull()) {
        painter.fillRect(rect(), palette().window());
        return;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(rect(), m_image);
}

void StretchedPicture::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_image = QImage();
}
