#pragma once
// CColourLabel: a label with its own text and background colour and font height, optionally blinking
// (mode 1: the text comes and goes; mode 2: the background alternates between two colours) and
// optionally a mail link (a click on a text beginning with an ASCII character opens "mailto:" + text).

#include <QColor>
#include <QLabel>
#include <QTimer>

#include <functional>

namespace orvik {

class CColourLabel : public QLabel {
    Q_OBJECT
public:
    explicit CColourLabel(QWidget* parent = nullptr);

    void SetTextColour(const QColor& colour);
    void SetBackground(const QColor& colour);
    void SetFontHeight(int pixels, int weight = QFont::Normal);
    void SetCursor(Qt::CursorShape shape);
    // 0 off; 1 text on and off; 2 background between SetBackground's colour and `second`.
    void SetBlink(int mode, int intervalMs = 500, const QColor& second = QColor(255, 0, 0));
    void SetHyperlink(bool on) { m_hyperlink = on; }
    // How a mail link is opened; empty: the desktop's handler.
    void SetLinkOpener(std::function<void(const QString&)> opener) { m_opener = std::move(opener); }

    QColor TextColour() const { return m_text; }
    QColor BackgroundColour() const;  // the colour shown now
    QString ShownText() const { return QLabel::text(); }
    QString LabelText() const { return m_label; }
    void setText(const QString& text);
    // One blink step, as the timer takes it.
    void BlinkStep();

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void ApplyColours();
    QColor m_text;
    QColor m_background;
    QColor m_second;
    QString m_label;
    int m_blink = 0;
    bool m_phase = false;
    bool m_hyperlink = false;
    QTimer m_timer;
    std::function<void(const QString&)> m_opener;
};

} // namespace orvik
