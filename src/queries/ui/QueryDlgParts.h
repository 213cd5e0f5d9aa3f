#pragma once
// What the three query condition dialogs (143, 145, 159) share: their
// buttons, the text and number fields, the express kind picker, and the keys
// of the destination field. Every control's objectName is its number, so that
// the pages and the tests find it the way the operator sees it.

#include <QDialog>
#include <QString>

#include <string>
#include <string_view>

class QCheckBox;
class QGridLayout;
class QLineEdit;
class QPushButton;

namespace orvik {

class CBaseData;

namespace querydlg {

// The buttons the forms have in common. The date and kind buttons and the
// reset have no number of their own in the forms; these are kept free in all
// three.
inline constexpr int Ok = 1, Cancel = 2, Reset = 1013, DateButton = 1081, KindButton = 1086;

QString Q(std::u16string_view text);
std::u16string U(const QString& text);

// A one-line field named by its number; 0 for no length limit.
QLineEdit* AddEdit(QWidget* parent, int number, int maxLength);
// A number field that takes only a number's characters.
QLineEdit* AddRealEdit(QWidget* parent, int number);
QLineEdit* AddIntegerEdit(QWidget* parent, int number);
QCheckBox* AddCheck(QWidget* parent, int number, const QString& text);
// A button beside a field that acts instead of labelling it ("日期:",
// "(渠道)类别:"). It takes no focus, so that Enter walks from field to field.
QPushButton* AddLabelButton(QWidget* parent, int number, const QString& text);

// Numbers as the fields show them, and back. What cannot be read as a number
// (an empty field, a lone "-" or ".") is 0; no query is refused for it.
QString RealText(double value);
double ReadReal(const QString& text);
// A whole number outside the range of int reads as INT_MIN, which the form
// check refuses.
int ReadInteger(const QString& text);

// "确认查询 &S", "重新输入 &Z", "取消关闭 &C" in a row under the fields.
// OK and Cancel are wired to accept and reject; the reset is the caller's.
QPushButton* AddQueryButtons(QDialog* dialog, QGridLayout* grid, int row, int columns);

// After every control exists: the dialog keys (Enter, arrows, Esc), check
// boxes that Enter passes instead of toggling, and, with base data, the
// destination pop-up on `destination` with its keys (Enter takes row 1,
// Ctrl+1..5 that row, and both move on). `kind` tells the pop-up which
// destinations the typed kind serves.
void InstallKeys(QDialog* dialog, const CBaseData* baseData, QLineEdit* destination, QLineEdit* kind);

// The express kind list; a picked name fills `field`.
void PickKind(const CBaseData* baseData, QLineEdit* field, QWidget* parent);

inline constexpr std::u16string_view kKindListTitle = u"快递类别列表（双击选取！）";

} // namespace querydlg
} // namespace orvik
