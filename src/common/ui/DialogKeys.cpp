#include "common/ui/DialogKeys.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace orvik {

namespace {

// The same move as Tab or Shift+Tab in that control.
void MoveFocus(QWidget* from, bool forward) {
    QKeyEvent tab(QEvent::KeyPress, forward ? Qt::Key_Tab : Qt::Key_Backtab,
                  forward ? Qt::NoModifier : Qt::ShiftModifier);
    QCoreApplication::sendEvent(from, &tab);
}

} // namespace

DialogKeys::DialogKeys(QDialog* dialog) : QObject(dialog) {
    dialog->installEventFilter(this);
    for (QWidget* w : dialog->findChildren<QWidget*>())
        w->installEventFilter(this);
}

bool DialogKeys::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget == nullptr)
        return false;
    if (key->key() == Qt::Key_Escape)
        return true;
    bool multiLine = qobject_cast<QPlainTextEdit*>(widget) != nullptr || qobject_cast<QTextEdit*>(widget) != nullptr;
    if (multiLine)
        return false;
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // A button is pressed; a check box or radio button is not changed by
        // an operator who presses Enter to move on (Space ticks it).
        if (auto* button = qobject_cast<QAbstractButton*>(widget); button != nullptr && !button->isCheckable()) {
            button->click();
            return true;
        }
        MoveFocus(widget, true);
        return true;
    case Qt::Key_Down:
        MoveFocus(widget, true);
        return true;
    case Qt::Key_Up:
        MoveFocus(widget, false);
        return true;
    default:
        return false;
    }
}

} // namespace orvik
