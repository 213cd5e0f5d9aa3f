#pragma once
// The keyboard rule of the data-entry dialogs: Enter moves to the next
// control (check boxes included: it never ticks one) except on the dialog's
// buttons (OK, Cancel), which it presses; Down arrow
// to the next and Up arrow to the previous control; Escape is ignored, so the
// dialog closes only by its buttons. Multi-line fields keep Enter and the
// arrows for themselves.

#include <QObject>

class QDialog;

namespace orvik {

class DialogKeys : public QObject {
public:
    // Installs itself on every child control of the dialog.
    explicit DialogKeys(QDialog* dialog);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace orvik
