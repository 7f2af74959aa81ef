/*
 * Paints an imaging surface's picture inside a drawn sunken frame and repaints each time the
 * surface signals a change. With framing enabled, a right click becomes a framing-menu request and
 * a left-button drag becomes a stream of pixel offsets; otherwise the events go to QWidget's
 * default handling. The press, move and release handlers share the drag flag and the last pointer
 * position.
 */
#include "app/surfaceview.h"

#include "imaging/imagesurface.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>

namespace velloran {

namespace {
constexpr int kFrame = 1; // pixels of sunken frame on each side
}

SurfaceView::SurfaceView(ImageSurface *surface, QWidget *parent)
    : QWidget(parent)
    , m_surface(surface)
{
    setFocusPolicy(Qt::NoFocus);
    // qOverload selects the no-argument update(), so each change of the surface schedules a
    // repaint.
    connect(surface, &ImageSurface::changed, this, qOverload<>(&QWidget::update));
}

void SurfaceView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QPalette &p = palette();
    painter.fillRect(rect(), p.color(QPalette::Window));
    // A thin sunken frame: dark above and left, light below and right.
    painter.setPen(p.color(QPalette::Dark));
    painter.drawLine(0, 0, width() - 1, 0);
    painter.drawLine(0, 0, 0, height() - 1);
    painter.setPen(p.color(QPalette::Light));
    painter.drawLine(0, height() - 1, width() - 1, height() - 1);
    painter.drawLine(width() - 1, 0, width() - 1, height() - 1);
    // m_surface is a QPointer, so a surface that has been destroyed reads as null and only the
    // frame is drawn.
    if (m_surface && !m_surface->isEmpty()) {
        // The clip keeps an image larger than the widget from painting over the light lines on the
        // right and bottom.
        painter.setClipRect(rect().adjusted(kFrame, kFrame, -kFrame, -kFrame));
        painter.drawImage(kFrame, kFrame, m_surface->image());
    }
}

void SurfaceView::contextMenuEvent(QContextMenuEvent *event)
{
    if (!m_framing) {
        QWidget::contextMenuEvent(event);
        return;
    }
    event->accept();
    Q_EMIT framingMenuRequested(event->globalPos());
}

void SurfaceView::mousePressEvent(QMouseEvent *event)
{
    if (!m_framing || event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_dragging = true;
    m_lastPosition = event->position().toPoint();
    event->accept();
}

void SurfaceView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    const QPoint position = event->position().toPoint();
    // Each report is relative to the previous one: a pointer at (10,5) that moves to (13,9)
    // reports (3,4).
    const QPoint moved = position - m_lastPosition;
    m_lastPosition = position;
    event->accept();
    if (!moved.isNull())
        Q_EMIT dragged(moved);
}

void SurfaceView::mouseReleaseEvent(QMouseEvent *event)
{
    // Releasing any button other than the left one leaves the drag going.
    if (!m_dragging || event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    m_dragging = false;
    event->accept();
}

} // namespace velloran
