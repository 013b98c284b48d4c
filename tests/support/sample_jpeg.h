// A real JPEG picture made on the spot, for tests that damage one.
#pragma once

#include <QBuffer>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

// A picture (320 x 240 unless asked otherwise) with a gradient and an
// ellipse, as JPEG bytes; empty when encoding failed.
inline QByteArray SampleJpeg(int width = 320, int height = 240)
{
    QImage picture(width, height, QImage::Format_RGB32);
    QPainter painter(&picture);
    QLinearGradient gradient(0, 0, width, height);
    gradient.setColorAt(0, Qt::darkBlue);
    gradient.setColorAt(1, Qt::yellow);
    painter.fillRect(picture.rect(), gradient);
    painter.setBrush(Qt::red);
    painter.drawEllipse(QPoint(width / 2, height / 2), width / 4, height / 4);
    painter.end();
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    if (!buffer.open(QIODevice::WriteOnly) || !picture.save(&buffer, "JPG", 90))
        return QByteArray();
    return jpeg;
}
