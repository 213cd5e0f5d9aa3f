/*
 * Draws a label whose colours come from its own palette and whose blinking is a two-state phase
 * flipped by a timer. The setters store their values and ApplyColours writes them to the palette,
 * while m_label keeps the full text even when the label shows none.
 */
#include "common/ui/ColourLabel.h"

#include <QDesktopServices>
#include <QMouseEvent>
#include <QUrl>

namespace orvik {

CColourLabel::CColourLabel(QWidget* parent) : QLabel(parent) {
    m_text = palette().color(QPalette::WindowText);
    m_background = palette().color(QPalette::Button);
    // Without this Qt would not paint the Window colour that ApplyColours sets.
    setAutoFillBackground(true);
    connect(&m_timer, &QTimer::timeout, this, &CColourLabel::BlinkStep);
    ApplyColours();
}

void CColourLabel::setText(const QString& text) {
    m_label = text;
    // A text set during the dark half of mode 1 stays hidden until the next step shows it.
    // QLabel::setText is not virtual, so a call through a QLabel pointer bypasses m_label.
    QLabel::setText(m_blink == 1 && m_phase ? QString() : text);
}

void CColourLabel::SetTextColour(const QColor& colour) {
    m_text = colour;
    ApplyColours();
}

void CColourLabel::SetBackground(const QColor& colour) {
    m_background = colour;
    ApplyColours();
}

void CColourLabel::SetFontHeight(int pixels, int weight) {
    QFont f = font();
    f.setPixelSize(pixels);
    f.setWeight(static_cast<QFont::Weight>(weight));
    setFont(f);
}

void CColourLabel::SetCursor(Qt::CursorShape shape) {
    setCursor(QCursor(shape));
}

void CColourLabel::SetBlink(int mode, int intervalMs, const QColor& second) {
    m_blink = mode;
    m_second = second;
    // Starting from the first phase brings back a text or background that the former mode had just
    // switched away.
    m_phase = false;
    QLabel::setText(m_label);
    ApplyColours();
    if (mode == 0)
        m_timer.stop();
    else
        m_timer.start(intervalMs);
}

void CColourLabel::BlinkStep() {
    if (m_blink == 0)
        return;
    m_phase = !m_phase;
    if (m_blink == 1)
        QLabel::setText(m_phase ? QString() : m_label);
    ApplyColours();
}

QColor CColourLabel::BackgroundColour() const {
    return m_blink == 2 && m_phase ? m_second : m_background;
}

void CColourLabel::ApplyColours() {
    QPalette p = palette();
    p.setColor(QPalette::WindowText, m_text);
    p.setColor(QPalette::Window, BackgroundColour());
    setPalette(p);
    update();
}

void CColourLabel::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    // Releasing the left button outside the label cancels the click.
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()))
        return;
    emit clicked();
    // Tests m_label, not the shown text, so the link also works while the text is blinked out. The
    // empty check must come before the access to the first character.
    if (m_hyperlink && !m_label.isEmpty() && m_label[0].unicode() < 0x80) {
        QString link = QStringLiteral("mailto:") + m_label;
        if (m_opener)
            m_opener(link);
        else
            QDesktopServices::openUrl(QUrl(link));
    }
}

} // namespace orvik
