// A real JPEG picture made on the spot, for tests that damage one.
#pragma once

#include <QBuffer>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

// A 320 x 240 picture with a gradient and an ellipse, as JPEG bytes; empty
// when encoding failed.
inline QByteArray SampleJpeg()
{
    QImage picture(320, 240, QImage::Format_RGB32);
    QPainter painter(&picture);
    QLinearGradient gradient(0, 0, 320, 240);
    gradient.setColorAt(0, Qt::darkBlue);
    gradient.setColorAt(1, Qt::yellow);
    painter.fillRect(picture.rect(), gradient);
    painter.setBrush(Qt::red);
    painter.drawEllipse(QPoint(160, 120), 80, 60);
    painter.end();
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    if (!buffer.open(QIODevice::WriteOnly) || !picture.save(&buffer, "JPG", 90))
        return QByteArray();
    return jpeg;
}
