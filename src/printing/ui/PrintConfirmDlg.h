#pragma once
// Dialog 155: the last question before a batch of invoices, labels or waybills prints — how many copies
// of each, and whether that count is forced. The answer is a copies code (printing/Copies.h).

#include <QDialog>
#include <QString>

class QCheckBox;
class QLabel;
class QLineEdit;

namespace orvik {

inline constexpr int kPrintConfirmDialogId = 155;
inline constexpr int kPrintConfirmMessageId = 1077;
inline constexpr int kPrintConfirmCopiesId = 1024;
inline constexpr int kPrintConfirmForceId = 1224;

enum class PrintConfirmKind { Invoice = 0, Label = 1, Waybill = 2 };

class CPrintConfirmDialog : public QDialog {
    Q_OBJECT
public:
    // `message` is shown as given; CR LF line breaks are taken as line breaks.
    CPrintConfirmDialog(PrintConfirmKind kind, const QString& message, QWidget* parent = nullptr);

    // The copies code of what the controls hold now (read it after the dialog was accepted). A count that
    // is not a whole number counts as 0.
    int CopiesCode() const;

    QLabel* Message() const { return m_message; }
    QLineEdit* Copies() const { return m_copies; }
    QCheckBox* Force() const { return m_force; }

private:
    QLabel* m_message;
    QLineEdit* m_copies;
    QCheckBox* m_force;
};

} // namespace orvik
