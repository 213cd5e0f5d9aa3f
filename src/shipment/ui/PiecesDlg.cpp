/*
 * Edits the piece lines of one shipment in a working copy and works out their chargeable weight.
 * ConfirmPiece checks the inputs and appends or replaces a line, then Refresh rebuilds the list,
 * settles which piece comes next and loads or clears the inputs for it. m_current and m_adding
 * link the two: they say which line the inputs stand for and whether it exists yet. EditPieces
 * hands the lines and the weight back only after at least one piece was confirmed.
 */
#include "shipment/ui/PiecesDlg.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QSpinBox>
#include <QTreeWidget>

#include <cstdio>
#include <limits>

#include "common/ui/DialogKeys.h"
#include "common/FieldToText.h"
#include "platform/Prompt.h"
#include "shipment/ShipmentRules.h"
#include "shipment/ui/GoodsPopup.h"
#include "storage/RecordText.h"

namespace orvik {

namespace {

QString Fixed(double v, int decimals) { return QString::number(v, 'f', decimals); }

void Colour(QLabel* label, int r, int g, int b) {
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, QColor(r, g, b));
    label->setPalette(p);
}

template <class W>
W* Named(W* w, const char* id) {
    w->setObjectName(QString::fromLatin1(id));
    return w;
}

QSpinBox* Spin(QWidget* parent, const char* id, int lo, int hi, int value) {
    auto* s = Named(new QSpinBox(parent), id);
    s->setRange(lo, hi);
    s->setValue(value);
    return s;
}

} // namespace

// Letters other than D, E and T show the 6000 divisor. This is only the label; the weights are
// computed by the rule functions from the letter itself.
DivisorLook DivisorLabel(char letter) {
    switch (letter) {
    case 'D': return {u"÷5000", 128, 128, 0};
    case 'E': return {u"÷8000", 255, 0, 255};
    case 'T': return {u"÷3000", 255, 0, 0};
    default: return {u"÷6000", 0, 128, 0};
    }
}

// The lines are copied in, so nothing reaches the caller's vector until EditPieces copies them
// back. A total below 1 counts as 1.
CPiecesDlg::CPiecesDlg(const std::vector<PieceRecord>& pieces, int total, char letter,
                       const CGoodsDictionary& dictionary, Prompt& prompt, QWidget* parent)
    : QDialog(parent), m_pieces(pieces), m_total(total < 1 ? 1 : total), m_letter(letter), m_prompt(prompt) {
    setObjectName(QStringLiteral("135"));
    setWindowTitle(QStringLiteral("一票多件明细重量管理"));
    auto* grid = new QGridLayout(this);
    m_percent = Spin(this, "1050", 0, kLargestPercent, 100);
    m_weighed = Named(new QLineEdit(this), "1027");
    m_length = Spin(this, "1052", 0, kLargestDimension, 0);
    m_width = Spin(this, "1053", 0, kLargestDimension, 0);
    m_height = Spin(this, "1054", 0, kLargestDimension, 0);
    m_divisor = Named(new QLabel(this), "1055");
    m_volume = Named(new QLabel(this), "1056");
    // Read only when a new piece is appended; replacing an existing line ignores it.
    m_add = Spin(this, "1020", 1, 999, 1);
    m_pieceLabel = Named(new QLabel(this), "1049");
    m_totalLabel = Named(new QLabel(this), "1058");
    grid->addWidget(new QLabel(QStringLiteral("泡重权重:"), this), 0, 0);
    grid->addWidget(m_percent, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("%"), this), 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("称重:"), this), 1, 0);
    grid->addWidget(m_weighed, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("公斤"), this), 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("体积:"), this), 2, 0);
    grid->addWidget(m_length, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("*"), this), 2, 2);
    grid->addWidget(m_width, 2, 3);
    grid->addWidget(new QLabel(QStringLiteral("*"), this), 2, 4);
    grid->addWidget(m_height, 2, 5);
    grid->addWidget(m_divisor, 2, 6);
    grid->addWidget(m_volume, 3, 1, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("加"), this), 4, 0);
    grid->addWidget(m_add, 4, 1);
    grid->addWidget(new QLabel(QStringLiteral("件"), this), 4, 2);
    grid->addWidget(m_pieceLabel, 4, 3, 1, 2);
    grid->addWidget(m_totalLabel, 4, 5, 1, 2);

    auto* goods = new QGroupBox(QStringLiteral("关联物品信息（可能用于Menifest）"), this);
    auto* goodsGrid = new QGridLayout(goods);
    m_description = Named(new QLineEdit(goods), "1065");
    m_alias = Named(new QLineEdit(goods), "1234");
    m_codeA = Named(new QLineEdit(goods), "1235");
    m_codeB = Named(new QLineEdit(goods), "1236");
    m_codeC = Named(new QLineEdit(goods), "1237");
    m_quantity = Spin(goods, "1067", 0, std::numeric_limits<int>::max(), 1);
    m_price = Named(new QLineEdit(goods), "1068");
    m_duty = Named(new QLineEdit(goods), "1238");
    m_rate = Named(new QLineEdit(goods), "1239");
    const std::pair<const char*, QWidget*> fields[] = {
        {"品名:", m_description}, {"别名:", m_alias}, {"甲码:", m_codeA}, {"乙码:", m_codeB}, {"丙码:", m_codeC},
        {"数量:", m_quantity},    {"单价:", m_price}, {"关税:", m_duty},  {"税率:", m_rate},
    };
    int row = 0;
    for (auto [label, widget] : fields) {
        goodsGrid->addWidget(new QLabel(QString::fromUtf8(label), goods), row, 0);
        goodsGrid->addWidget(widget, row++, 1);
    }
    grid->addWidget(goods, 5, 0, 1, 7);

    auto* confirm = Named(new QPushButton(QStringLiteral("确认当前件&S"), this), "1012");
    auto* clear = Named(new QPushButton(QStringLiteral("重输&D"), this), "1013");
    auto* ok = Named(new QPushButton(QStringLiteral("确认数据关闭 &C"), this), "1");
    // Buttons in a dialog are auto-default otherwise, and Enter in an input would then press one
    // of them instead of moving on.
    for (QPushButton* b : {confirm, clear, ok})
        b->setAutoDefault(false);
    grid->addWidget(confirm, 6, 0, 1, 2);
    grid->addWidget(clear, 6, 2, 1, 2);
    grid->addWidget(ok, 6, 4, 1, 3);

    m_list = Named(new QTreeWidget(this), "1000");
    m_list->setRootIsDecorated(false);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    const std::pair<const char*, int> columns[] = {
        {"序号", 36},  {"重量", 55},     {"称重", 55},     {"长", 30},       {"宽", 30},       {"高", 30},
        {"权重", 36},  {"品名", 80},     {"数量", 55},     {"单价", 55},     {"关税", 60},     {"税率", 60},
        {"物品别名", 100}, {"物品甲码", 80}, {"物品乙码", 80}, {"物品丙码", 80},
    };
    QStringList titles;
    for (auto [title, width] : columns)
        titles << QString::fromUtf8(title);
    m_list->setHeaderLabels(titles);
    for (int i = 0; i < static_cast<int>(std::size(columns)); ++i)
        m_list->setColumnWidth(i, columns[i].second);
    grid->addWidget(m_list, 7, 0, 1, 7);

    connect(confirm, &QPushButton::clicked, this, [this] { ConfirmPiece(); });
    connect(clear, &QPushButton::clicked, this, &CPiecesDlg::ClearInputs);
    connect(ok, &QPushButton::clicked, this, &CPiecesDlg::accept);
    connect(new QShortcut(QKeySequence(QStringLiteral("Ctrl+S")), this), &QShortcut::activated, this,
            [this] { ConfirmPiece(); });
    // The volume weight follows the size boxes while they are being changed, before the piece is
    // confirmed.
    for (QSpinBox* s : {m_length, m_width, m_height})
        connect(s, &QSpinBox::valueChanged, this, &CPiecesDlg::UpdateVolume);
    connect(m_list, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item) { RowDoubleClicked(m_list->indexOfTopLevelItem(item)); });

    new DialogKeys(this);
    // After the dialog's keys, so that the pop-up sees Enter first.
    m_popup = new CGoodsPopup(dictionary, m_description, m_alias, m_codeA);

    DivisorLook look = DivisorLabel(m_letter);
    m_divisor->setText(QString::fromUtf16(look.text));
    Colour(m_divisor, look.red, look.green, look.blue);
    // Comes last because it fills the widgets created above and picks the first piece to show.
    Refresh();
}

// The sum stays in grams until this single division, for example 12500 grams become 12.5.
double CPiecesDlg::Weight() const { return static_cast<double>(PiecesChargeableGrams(m_pieces, m_letter)) / 1000.0; }

// Shows the volume weight of the sizes in the input boxes, not of the whole shipment. The
// percentage in m_percent is not applied here; it enters with ChargeableWeight.
void CPiecesDlg::UpdateVolume() {
    double kg = static_cast<double>(VolumeGrams(m_length->value(), m_width->value(), m_height->value(), m_letter)) *
                0.001;
    m_volume->setText(QStringLiteral("体积重:") + Fixed(kg, 3) + QStringLiteral("公斤"));
}

// Leaves m_percent alone, so the percentage used for one piece carries over to the next new one.
void CPiecesDlg::ClearInputs() {
    m_length->setValue(0);
    m_width->setValue(0);
    m_height->setValue(0);
    m_weighed->clear();
    m_add->setValue(1);
    m_quantity->setValue(1);
    m_price->setText(QStringLiteral("1.00"));
    for (QLineEdit* e : {m_description, m_alias, m_codeA, m_codeB, m_codeC})
        e->clear();
    m_duty->setText(QStringLiteral("0"));
    m_rate->setText(QStringLiteral("0"));
}

// Turns stored units into input text: a weight of 2500 grams shows as 2.500 and a price of 1250 as
// 12.50. ConfirmPiece reads these texts back, so both must use the same scales.
void CPiecesDlg::LoadInputs(const PieceRecord& p) {
    m_percent->setValue(p.npercent);
    m_weighed->setText(Fixed(p.iweight / 1000.0, 3));
    // Packed fields are copied before std::clamp and std::max bind references to them.
    const std::int32_t length = p.ilong, width = p.iwidth, height = p.iheight, quantity = p.iquantity;
    // A stored size outside the box's range is shown clamped, and confirming the line then stores
    // the clamped value.
    m_length->setValue(std::clamp(length, 0, kLargestDimension));
    m_width->setValue(std::clamp(width, 0, kLargestDimension));
    m_height->setValue(std::clamp(height, 0, kLargestDimension));
    m_quantity->setValue(std::max(quantity, 0));
    m_price->setText(Fixed(p.iprice / 100.0, 2));
    m_description->setText(FromGbk(FieldText(p.cgoods)));
    m_alias->setText(FromGbk(FieldText(p.cgoodsa)));
    m_codeA->setText(FromGbk(FieldText(p.cgcodea)));
    m_codeB->setText(FromGbk(FieldText(p.cgcodeb)));
    m_codeC->setText(FromGbk(FieldText(p.cgcodec)));
    // Confirming reads the displayed digits, so a duty is kept to two decimals and a rate to four,
    // even if the field was not touched.
    m_duty->setText(Fixed(p.fgcustom, 2));
    m_rate->setText(Fixed(p.fgcrate, 4));
}

// m_current counts from 0 and the label from 1: index 2 of 12 reads as piece 3 of 12. Green marks
// a piece being added, dark red an existing line being changed.
void CPiecesDlg::ShowCurrent() {
    char text[64];
    std::snprintf(text, sizeof text, "第% 2d 件/共% 2d 件", m_current + 1, m_total);
    m_pieceLabel->setText(QString::fromUtf8(text));
    if (m_adding)
        Colour(m_pieceLabel, 0, 128, 0);
    else
        Colour(m_pieceLabel, 128, 0, 0);
}

// Called at the start and after each confirmed piece. It replaces whatever is in the inputs, so
// ConfirmPiece must have stored them before calling it.
void CPiecesDlg::Refresh() {
    m_list->clear();
    std::int64_t grams = 0;
    for (std::size_t i = 0; i < m_pieces.size(); ++i) {
        const PieceRecord& p = m_pieces[i];
        std::int64_t chargeable = ChargeableWeight(p.ilong, p.iwidth, p.iheight, p.iweight, p.npercent, m_letter);
        // The total shown is the sum of the same per-line figures that fill the second column.
        grams += chargeable;
        auto* item = new QTreeWidgetItem(m_list);
        QStringList cells = {QString::number(i + 1), Fixed(chargeable / 1000.0, 3), Fixed(p.iweight / 1000.0, 3),
                             QString::number(p.ilong), QString::number(p.iwidth), QString::number(p.iheight),
                             QString::number(p.npercent), FromGbk(FieldText(p.cgoods)), QString::number(p.iquantity),
                             Fixed(p.iprice / 100.0, 2), Fixed(p.fgcustom, 2), Fixed(p.fgcrate, 4),
                             FromGbk(FieldText(p.cgoodsa)), FromGbk(FieldText(p.cgcodea)),
                             FromGbk(FieldText(p.cgcodeb)), FromGbk(FieldText(p.cgcodec))};
        for (int c = 0; c < cells.size(); ++c)
            item->setText(c, cells[c]);
        item->setTextAlignment(1, Qt::AlignRight);
        item->setTextAlignment(6, Qt::AlignHCenter);
    }
    // The next piece follows from the number of lines, the expected total and the piece just
    // handled. When the answer is not adding, the index is used directly as a subscript below, so
    // it has to name an existing line.
    CurrentPiece next = NextCurrentPiece(static_cast<int>(m_pieces.size()), m_total, m_current);
    m_current = next.index;
    m_adding = next.adding;
    if (m_adding)
        ClearInputs();
    else
        LoadInputs(m_pieces[static_cast<std::size_t>(m_current)]);
    ShowCurrent();
    m_totalLabel->setText(QStringLiteral("累计重量：") + Fixed(grams / 1000.0, 3) + QStringLiteral("公斤"));
    // The size boxes emit no signal when a value is set to what it already was, as happens with
    // zeros at the start, so the label is refreshed explicitly.
    UpdateVolume();
    // The next piece starts with its weighing.
    m_weighed->setFocus();
}

// List rows and m_pieces share their indexes, which is why the row can be used directly. Inputs
// not yet confirmed are overwritten by the chosen line.
void CPiecesDlg::RowDoubleClicked(int row) {
    if (row < 0 || row >= static_cast<int>(m_pieces.size()))
        return;
    m_current = row;
    m_adding = false;
    LoadInputs(m_pieces[static_cast<std::size_t>(row)]);
    ShowCurrent();
    UpdateVolume();
}

// Everything is checked and converted into local variables first, and m_pieces is touched only at
// the end, so a refused input leaves the lines as they were.
bool CPiecesDlg::ConfirmPiece() {
    // A new piece starts zeroed. An existing one starts from its stored record, so fields without
    // an input here, such as ownerId, survive the edit.
    PieceRecord piece{};
    if (!m_adding)
        piece = m_pieces[static_cast<std::size_t>(m_current)];
    std::u16string description = m_description->text().toStdU16String();
    // Apostrophes in the description become backquotes, so men's is stored as men`s. The alias and
    // the codes are not changed this way.
    for (char16_t& c : description)
        if (c == u'\'')
            c = u'`';
    char goods[sizeof piece.cgoods] = {};
    if (!FieldToText(description, goods, 0, 62, u"物品名称", ReferenceMode::Off, m_prompt))
        return false;
    std::optional<double> kg = ParseAmount(m_weighed->text().toStdU16String());
    std::optional<double> price = ParseAmount(m_price->text().toStdU16String());
    std::optional<double> duty = ParseAmount(m_duty->text().toStdU16String());
    std::optional<double> rate = ParseAmount(m_rate->text().toStdU16String());
    // Checked in the order weight, price, duty, rate. The first bad value is reported and gets the
    // focus; an empty optional means the text is not a number, which has its own message apart
    // from a negative one.
    for (auto [value, edit] : {std::pair{kg, m_weighed}, {price, m_price}, {duty, m_duty}, {rate, m_rate}}) {
        if (!value || *value < 0) {
            m_prompt.Message(value ? kNegativeValueText : kNotANumberText, kFieldErrorCaption, PromptIcon::Error);
            edit->setFocus();
            return false;
        }
    }
    // Weight and price are stored as scaled integers, so 2.5 kilograms become 2500 and a price of
    // 12.5 becomes 1250.
    std::optional<std::int32_t> grams = ToScaledInt(*kg, kGramsPerKilo);
    std::optional<std::int32_t> cents = ToScaledInt(*price, kMoneyScale);
    auto percent = static_cast<std::uint8_t>(m_percent->value());
    // Besides a failed conversion, a piece without a positive chargeable weight is refused. No
    // message appears; the focus just goes back to the weight.
    if (!grams || !cents ||
        ChargeableWeight(m_length->value(), m_width->value(), m_height->value(), *grams, percent, m_letter) <= 0) {
        m_weighed->setFocus();
        return false;
    }
    std::u16string texts[4] = {m_alias->text().toStdU16String(), m_codeA->text().toStdU16String(),
                               m_codeB->text().toStdU16String(), m_codeC->text().toStdU16String()};
    char codes[4][64] = {};
    const char16_t* names[4] = {u"物品别名", u"物品甲码", u"物品乙码", u"物品丙码"};
    for (int i = 0; i < 4; ++i)
        if (!FieldToText(texts[i], codes[i], 0, 62, names[i], ReferenceMode::Off, m_prompt))
            return false;
    piece.ilong = m_length->value();
    piece.iwidth = m_width->value();
    piece.iheight = m_height->value();
    piece.iweight = *grams;
    piece.npercent = percent;
    piece.iquantity = m_quantity->value();
    piece.iprice = *cents;
    std::memcpy(piece.cgoods, goods, sizeof goods);
    std::memcpy(piece.cgoodsa, codes[0], 64);
    std::memcpy(piece.cgcodea, codes[1], 64);
    std::memcpy(piece.cgcodeb, codes[2], 64);
    std::memcpy(piece.cgcodec, codes[3], 64);
    piece.fgcustom = *duty;
    piece.fgcrate = *rate;
    if (m_adding) {
        // Counted before the push, so ExtraPieceCopies works from the number of lines held without
        // this piece. The extra lines are exact copies, with the same weight, sizes and goods.
        int before = static_cast<int>(m_pieces.size());
        m_pieces.push_back(piece);
        m_pieces.insert(m_pieces.end(), static_cast<std::size_t>(ExtraPieceCopies(m_total, before, m_add->value())),
                        piece);
    } else {
        m_pieces[static_cast<std::size_t>(m_current)] = piece;
    }
    // After this the inputs belong to the next piece, no longer to the one just stored.
    Refresh();
    m_changed = true;
    return true;
}

// Closing by the button confirms the current inputs like any other piece. If they are refused the
// dialog stays open, so the operator can correct them.
void CPiecesDlg::accept() {
    if (ConfirmPiece())
        QDialog::accept();
}

bool EditPieces(int total, std::vector<PieceRecord>& pieces, double& weight, char letter,
                const CGoodsDictionary& dictionary, Prompt& prompt, QWidget* parent) {
    CPiecesDlg dialog(pieces, total, letter, dictionary, prompt, parent);
    // The result of exec is not consulted: pieces confirmed before the dialog was cancelled still
    // count as a change.
    dialog.exec();
    if (!dialog.Changed())
        return false;
    pieces = dialog.Pieces();
    weight = dialog.Weight();
    return true;
}

} // namespace orvik
