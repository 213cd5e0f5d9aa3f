#pragma once
// What a fill puts on a sheet, decided from the template and the shipment
// alone: the texts by cell, the pictures by anchor and what they encode, and
// for an invoice the rows to insert first and the captions to append to.
// Built without the office, so what a label, a waybill or an invoice carries
// can be read as data; the office work that carries a plan out is separate.

#include <string>
#include <vector>

#include "common/ExcelAutomation.h"
#include "printing/PrintValues.h"

namespace orvik {

struct PlannedPicture {
    enum class Kind { Code128, Qr };
    Kind kind = Kind::Code128;
    int row = 0;     // the picture's top-left corner, from 1
    int column = 0;
    std::string text;     // GBK: what the symbol encodes
    BarcodeSize size;     // Code 128: its pixels and printed length
    bool noText = false;  // Code 128: no text row below the bars
    double side = -1;     // QR: its printed side; -1 its own size
    std::string number;   // GBK waybill number the picture's file is named after
    std::string part;     // the rest of the file's name
};

struct CellPlan {
    // Invoices: whole rows inserted before `insertBefore` first (0: none).
    int insertBefore = 0;
    int insertCount = 0;
    // Written as they are, in one batch; values wider than their cells are
    // shrunk to fit.
    std::vector<CellText> texts;
    // Invoices: each text appended to the caption its cell already holds.
    std::vector<CellText> appends;
    std::vector<PlannedPicture> pictures;
    // Waybills placing "分单序": a page per piece, the cell saying "k/n".
    struct PieceCell {
        int row = 0;
        int column = 0;
        int pieces = 0; // 0: no piece sequence, one page
    } pieceCell;
};

} // namespace orvik
