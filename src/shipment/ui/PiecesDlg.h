#pragma once
// Dialog 135 "一票多件明细重量管理": the piece lines of a shipment, their
// weighed weights and sizes, the goods each holds, and through them the weight.

#include <QDialog>

#include <vector>

#include "shipment/GoodsDictionary.h"
#include "shipment/LineRules.h"

class QLabel;
class QLineEdit;
class QSpinBox;
class QTreeWidget;

namespace orvik {

class Prompt;
class CGoodsPopup;

class CPiecesDlg : public QDialog {
    Q_OBJECT
public:
    // `total` is iitem (raised to 1 when below); `letter` the volumetric rule letter.
    CPiecesDlg(const std::vector<PieceRecord>& pieces, int total, char letter, const CGoodsDictionary& dictionary,
               Prompt& prompt, QWidget* parent = nullptr);

    const std::vector<PieceRecord>& Pieces() const { return m_pieces; }
    bool Changed() const { return m_changed; }
    // Sum of the chargeable weights, kilograms.
    double Weight() const;
    int CurrentIndex() const { return m_current; }
    bool Adding() const { return m_adding; }

    // "确认当前件&S": false when the piece was not taken.
    bool ConfirmPiece();
    void accept() override;

private:
    void Refresh();
    void ClearInputs();
    void LoadInputs(const PieceRecord& piece);
    void UpdateVolume();
    void ShowCurrent();
    void RowDoubleClicked(int row);

    std::vector<PieceRecord> m_pieces;
    int m_total;
    char m_letter;
    Prompt& m_prompt;
    int m_current = -1;
    bool m_adding = true;
    bool m_changed = false;

    QSpinBox* m_percent;
    QLineEdit* m_weighed;
    QSpinBox* m_length;
    QSpinBox* m_width;
    QSpinBox* m_height;
    QLabel* m_divisor;
    QLabel* m_volume;
    QSpinBox* m_add;
    QLabel* m_pieceLabel;
    QLabel* m_totalLabel;
    QLineEdit* m_description;
    QLineEdit* m_alias;
    QLineEdit* m_codeA;
    QLineEdit* m_codeB;
    QLineEdit* m_codeC;
    QSpinBox* m_quantity;
    QLineEdit* m_price;
    QLineEdit* m_duty;
    QLineEdit* m_rate;
    QTreeWidget* m_list;
    CGoodsPopup* m_popup;
};

// The divisor label of a rule letter and its colour (red, green, blue).
struct DivisorLook {
    const char16_t* text;
    int red, green, blue;
};
DivisorLook DivisorLabel(char letter);

// Runs the dialog; on a change the pieces are replaced and `weight` becomes
// their chargeable weight in kilograms. Returns the changed flag.
bool EditPieces(int total, std::vector<PieceRecord>& pieces, double& weight, char letter,
                const CGoodsDictionary& dictionary, Prompt& prompt, QWidget* parent);

} // namespace orvik
