/*
 * Shows a query form record in a dialog and returns it, checked, when the operator confirms. The
 * constructor builds the controls and ends by showing the form; ReadForm and ShowForm then carry
 * all fields between controls and record, so a field added to one belongs in the other. The date,
 * kind and reset actions read the form, let a helper change it and show the result. accept stores
 * the form and its dates only if the check has no complaint, and Run returns what was stored.
 */
#include "queries/ui/RecordQueryDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "common/ui/ColourLabel.h"
#include "platform/Prompt.h"
#include "queries/ui/QueryDlgParts.h"

namespace orvik {

using namespace querydlg;

namespace {

// Ties an edit's number to the record's member, so that ReadForm and ShowForm can walk one table.
// A new text needs a row here and an edit of that number made in the constructor; without the
// edit, Control gives null and both loops would dereference it.
struct TextField {
    int number;
    std::u16string RecordQueryForm::*member;
    int maxLength; // 0: no limit
};

// The form's texts; the layout below places them.
constexpr TextField kTexts[] = {
    {recordqry::Waybill, &RecordQueryForm::waybill, 30},
    {recordqry::DateFrom, &RecordQueryForm::dateFrom, 30},
    {recordqry::DateTo, &RecordQueryForm::dateTo, 30},
    {recordqry::Kind, &RecordQueryForm::kindName, 0},
    {recordqry::Destination, &RecordQueryForm::destination, 63},
    {recordqry::Sender, &RecordQueryForm::sender, 30},
    {recordqry::Department, &RecordQueryForm::department, 30},
    {recordqry::Recipient, &RecordQueryForm::recipient, 60},
    {recordqry::RecipientPhone, &RecordQueryForm::recipientPhone, 63},
    {recordqry::Label, &RecordQueryForm::label, 15},
    {recordqry::TransferNo, &RecordQueryForm::transferNo, 30},
    {recordqry::ReferenceNo, &RecordQueryForm::referenceNo, 30},
    {recordqry::CustomsNo, &RecordQueryForm::customsNo, 30},
    {recordqry::Reserve, &RecordQueryForm::reserveText, 30},
};

// The order must match m_ranges and the numbers in the constructor: index 0 and 1 are the weight
// bounds, 2 and 3 the fee bounds. A swap would silently put a weight into a fee.
constexpr double RecordQueryForm::*kRanges[] = {&RecordQueryForm::weightFrom, &RecordQueryForm::weightTo,
                                                &RecordQueryForm::feeFrom, &RecordQueryForm::feeTo};

// A number missing from the table gets 0, which AddEdit takes as no limit.
int MaxLength(int number) {
    for (const TextField& t : kTexts)
        if (t.number == number)
            return t.maxLength;
    return 0;
}

} // namespace

CRecordQueryDlg::CRecordQueryDlg(const RecordQueryForm& form, const Clock& clock, Prompt& prompt,
                                 const CBaseData* baseData, QWidget* parent)
    : QDialog(parent), m_clock(clock), m_prompt(prompt), m_baseData(baseData), m_form(form),
      m_dateKind(form.dateKind) {
    setObjectName(QString::number(recordqry::Dialog));
    setWindowTitle(QStringLiteral("快件记录查询条件输入"));
    auto* grid = new QGridLayout(this);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(5);
    int row = 0;
    auto label = [&](const QString& text, int r, int column) {
        grid->addWidget(new QLabel(text, this), r, column, Qt::AlignRight | Qt::AlignVCenter);
    };
    auto edit = [&](int number) { return AddEdit(this, number, MaxLength(number)); };
    // Reads `row` when called and does not advance it, so two calls with columns 0 and 2 fill one
    // grid row until the caller steps on.
    auto pair = [&](const QString& text, QWidget* field, int column) {
        label(text, row, column);
        grid->addWidget(field, row, column + 1);
    };
    // Writes the new boxes to `into` in the order of the items, so the array needs room for each
    // of them. That order also fixes which index of the form's arrays a box stands for. The texts
    // are narrow literals read as UTF-8.
    auto boxes = [&](QCheckBox** into, std::initializer_list<std::pair<int, const char*>> items) {
        auto* line = new QHBoxLayout;
        int i = 0;
        for (auto [number, text] : items) {
            into[i++] = AddCheck(this, number, QString::fromUtf8(text));
            line->addWidget(into[i - 1]);
        }
        line->addStretch();
        return line;
    };
    auto range = [&](QLineEdit* from, QLineEdit* to, const QString& unit) {
        auto* line = new QHBoxLayout;
        line->addWidget(from);
        line->addWidget(new QLabel(QStringLiteral("-"), this));
        line->addWidget(to);
        if (!unit.isEmpty())
            line->addWidget(new QLabel(unit, this));
        return line;
    };

    pair(QStringLiteral("运单号:"), edit(recordqry::Waybill), 0);
    label(QStringLiteral("件数:"), row, 2);
    m_pieces = AddIntegerEdit(this, recordqry::Pieces);
    auto* pieces = new QHBoxLayout;
    pieces->addWidget(m_pieces);
    pieces->addWidget(new QLabel(QStringLiteral("(负非)"), this));
    // The postfix step places this field in the current row and moves on to the next; the same
    // form closes other rows below.
    grid->addLayout(pieces, row++, 3);

    QPushButton* dateButton = AddLabelButton(this, DateButton, QStringLiteral("日期:"));
    grid->addWidget(dateButton, row, 0);
    // The two date edits are kept as members besides their rows in kTexts, because ShowDates and
    // accept write them on their own.
    m_dateFrom = edit(recordqry::DateFrom);
    m_dateTo = edit(recordqry::DateTo);
    auto* dates = new QHBoxLayout;
    dates->addWidget(m_dateFrom, 1);
    dates->addWidget(new QLabel(QStringLiteral("至"), this));
    dates->addWidget(m_dateTo, 1);
    grid->addLayout(dates, row++, 1, 1, 3);
    m_kindLabel = new CColourLabel(this);
    m_kindLabel->setObjectName(QString::number(recordqry::DateKindLabel));
    m_kindLabel->SetCursor(Qt::PointingHandCursor);
    grid->addWidget(m_kindLabel, row++, 1, 1, 3);

    QPushButton* kindButton = AddLabelButton(this, KindButton, QStringLiteral("(渠道)类别:"));
    grid->addWidget(kindButton, row, 0);
    auto* kind = edit(recordqry::Kind);
    grid->addWidget(kind, row, 1);
    auto* destination = edit(recordqry::Destination);
    pair(QStringLiteral("目的地:"), destination, 2);
    ++row;

    label(QStringLiteral("类型:"), row, 0);
    grid->addLayout(boxes(m_itemTypes, {{recordqry::Document, "文件"}, {recordqry::Parcel, "包裹"}, {recordqry::Pak, "防水袋"}}),
                    row, 1);
    label(QStringLiteral("地域:"), row, 2);
    grid->addLayout(boxes(m_regions, {{recordqry::Mainland, "大陆"}, {recordqry::ChineseArea, "华语"},
                                      {recordqry::ForeignArea, "外语"}}),
                    row++, 3);
    label(QStringLiteral("付款情况:"), row, 0);
    // A local array serves the box helper, which fills consecutive pointers; the two results are
    // then kept under separate names.
    QCheckBox* collection[2];
    grid->addLayout(boxes(collection, {{recordqry::Uncollected, "未核收"}, {recordqry::Collected, "已核收"}}), row, 1);
    m_uncollected = collection[0];
    m_collected = collection[1];
    label(QStringLiteral("方式:"), row, 2);
    grid->addLayout(boxes(m_payways, {{recordqry::Monthly, "月结"}, {recordqry::Prepaid, "现付"}, {recordqry::Collect, "到付"}}),
                    row++, 3);

    m_status = new QComboBox(this);
    m_status->setObjectName(QString::number(recordqry::Status));
    // The form stores the index of the chosen entry, so the order of kStatusChoices is what gives
    // form.status its meaning.
    for (std::u16string_view choice : kStatusChoices)
        m_status->addItem(Q(choice));
    pair(QStringLiteral("记录状态:"), m_status, 0);
    m_settlement = new QComboBox(this);
    m_settlement->setObjectName(QString::number(recordqry::Settlement));
    m_settlement->setEditable(true);
    // A typed value is kept in the edit without being added to the choices. ReadForm takes the
    // current text rather than an index, so a value outside the four offered ones still reaches
    // the form.
    m_settlement->setInsertPolicy(QComboBox::NoInsert);
    m_settlement->addItems({QStringLiteral("PP"), QStringLiteral("CC"), QStringLiteral("COD"), QStringLiteral("DP")});
    m_settlement->lineEdit()->setMaxLength(3);
    pair(QStringLiteral("结算:"), m_settlement, 2);
    ++row;

    pair(QStringLiteral("发件人:"), edit(recordqry::Sender), 0);
    pair(QStringLiteral("所属部门:"), edit(recordqry::Department), 2);
    ++row;
    pair(QStringLiteral("收件人:"), edit(recordqry::Recipient), 0);
    pair(QStringLiteral("收件电话:"), edit(recordqry::RecipientPhone), 2);
    ++row;

    const int rangeNumbers[] = {recordqry::WeightFrom, recordqry::WeightTo, recordqry::FeeFrom, recordqry::FeeTo};
    // Created in the order of kRanges, since ReadForm and ShowForm pair the two arrays by index.
    for (int i = 0; i < 4; ++i)
        m_ranges[i] = AddRealEdit(this, rangeNumbers[i]);
    label(QStringLiteral("重量:"), row, 0);
    grid->addLayout(range(m_ranges[0], m_ranges[1], QStringLiteral("公斤")), row, 1);
    label(QStringLiteral("运费:"), row, 2);
    grid->addLayout(range(m_ranges[2], m_ranges[3], QString()), row++, 3);

    // "标签:" and "留用串:" are plain labels: the prompt-phrase list they
    // would open is not part of this program yet.
    pair(QStringLiteral("标签:"), edit(recordqry::Label), 0);
    pair(QStringLiteral("转单号:"), edit(recordqry::TransferNo), 2);
    ++row;
    pair(QStringLiteral("参考号:"), edit(recordqry::ReferenceNo), 0);
    pair(QStringLiteral("报关号:"), edit(recordqry::CustomsNo), 2);
    ++row;
    pair(QStringLiteral("留用串:"), edit(recordqry::Reserve), 0);
    ++row;

    // An empty row, 4 pixels high, sets the buttons apart from the fields.
    grid->setRowMinimumHeight(row++, 4);
    QPushButton* reset = AddQueryButtons(this, grid, row, 4);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    for (int column : {1, 3})
        grid->setColumnMinimumWidth(column, 190);

    connect(dateButton, &QPushButton::clicked, this, &CRecordQueryDlg::PressDate);
    connect(m_kindLabel, &CColourLabel::clicked, this, &CRecordQueryDlg::CycleKind);
    // Captures the kind edit, a child of this dialog like the button, so it is still there
    // whenever the button can be clicked.
    connect(kindButton, &QPushButton::clicked, this, [this, kind] { PickKind(m_baseData, kind, this); });
    connect(reset, &QPushButton::clicked, this, &CRecordQueryDlg::Reset);

    InstallKeys(this, baseData, destination, kind);
    // ShowForm finds the text edits by number and uses the members directly, so it can run only
    // once all controls have been made.
    ShowForm(form);
    Control(recordqry::Waybill)->setFocus();
}

// Searches all descendants by object name, so a number must be used once in the dialog. Gives null
// when no control bears it.
QWidget* CRecordQueryDlg::Control(int number) const { return findChild<QWidget*>(QString::number(number)); }

// Starts from a default record, not from m_form: a field of the record with no control here comes
// back with its default. Nothing is checked at this stage.
RecordQueryForm CRecordQueryDlg::ReadForm() const {
    RecordQueryForm form;
    for (const TextField& t : kTexts)
        form.*t.member = U(static_cast<QLineEdit*>(Control(t.number))->text());
    form.pieces = ReadInteger(m_pieces->text());
    // The date kind is shown only as a coloured text, so its value is taken from the member
    // instead of being read back from a control.
    form.dateKind = m_dateKind;
    for (std::size_t i = 0; i < 3; ++i) {
        form.itemTypes[i] = m_itemTypes[i]->isChecked();
        form.regions[i] = m_regions[i]->isChecked();
        form.payways[i] = m_payways[i]->isChecked();
    }
    form.uncollected = m_uncollected->isChecked();
    form.collected = m_collected->isChecked();
    form.status = m_status->currentIndex();
    form.settlement = U(m_settlement->currentText());
    for (int i = 0; i < 4; ++i)
        form.*kRanges[i] = ReadReal(m_ranges[i]->text());
    return form;
}

void CRecordQueryDlg::ShowForm(const RecordQueryForm& form) {
    for (const TextField& t : kTexts)
        static_cast<QLineEdit*>(Control(t.number))->setText(Q(form.*t.member));
    m_pieces->setText(QString::number(form.pieces));
    for (std::size_t i = 0; i < 3; ++i) {
        m_itemTypes[i]->setChecked(form.itemTypes[i]);
        m_regions[i]->setChecked(form.regions[i]);
        m_payways[i]->setChecked(form.payways[i]);
    }
    m_uncollected->setChecked(form.uncollected);
    m_collected->setChecked(form.collected);
    // An index outside the choices, such as the -1 a combo box reports when nothing is selected,
    // is shown as kStatusAll instead of leaving the box blank.
    m_status->setCurrentIndex(form.status >= 0 && form.status < static_cast<int>(kStatusChoices.size()) ? form.status
                                                                                                        : kStatusAll);
    // Sets the text, not an index, so a stored value that is not among the choices is shown as
    // well.
    m_settlement->setEditText(Q(form.settlement));
    for (int i = 0; i < 4; ++i)
        m_ranges[i]->setText(RealText(form.*kRanges[i]));
    // The loop above has already filled both dates; this call adds the kind and its label, which
    // no table row covers.
    ShowDates(form);
}

// After construction m_dateKind changes only here, together with the label's text and colour, so
// what the operator sees and what ReadForm returns stay in step.
void CRecordQueryDlg::ShowDates(const RecordQueryForm& form) {
    m_dateKind = form.dateKind;
    m_dateFrom->setText(Q(form.dateFrom));
    m_dateTo->setText(Q(form.dateTo));
    const DateKindLook look = DateKindLabel(form.dateKind);
    m_kindLabel->setText(Q(look.text));
    m_kindLabel->SetTextColour(QColor(look.red, look.green, look.blue));
}

// The helper works on a whole record, but only the date part is shown again. The other fields keep
// exactly what was typed, for instance a lone "-" in a weight field, which ShowForm would replace
// with the text for 0.
void CRecordQueryDlg::PressDate() {
    RecordQueryForm form = ReadForm();
    PressDateButton(form, m_clock);
    ShowDates(form);
}

void CRecordQueryDlg::CycleKind() {
    RecordQueryForm form = ReadForm();
    CycleDateKind(form, m_clock);
    // Both dates are written back along with the kind, so a change the helper makes to them
    // becomes visible too.
    ShowDates(form);
}

// ResetForm is given the current entries, so whatever it leaves alone returns as ReadForm
// understood it. Unlike the date actions, this rewrites every field.
void CRecordQueryDlg::Reset() {
    RecordQueryForm form = ReadForm();
    ResetForm(form);
    ShowForm(form);
}

void CRecordQueryDlg::accept() {
    RecordQueryForm form = ReadForm();
    FormCheck check = CheckForm(form, m_clock);
    // The check works on the local form and may change its end date. The field is updated before
    // the messages are looked at, so it shows the date as the check left it even when the dialog
    // stays open.
    m_dateTo->setText(Q(form.dateTo));
    if (!check.messages.empty()) {
        m_prompt.Message(check.messages, kDateErrorTitle);
        return;
    }
    // Reached only when there are no messages, so a refused attempt leaves m_form and m_dates as
    // they were. The base accept then closes the dialog.
    m_form = std::move(form);
    m_dates = std::move(check.dates);
    QDialog::accept();
}

// Blocks until the dialog closes. Cancelling gives nullopt; after acceptance the caller gets
// copies of the form and the dates from the same check, so they belong together.
std::optional<CRecordQueryDlg::Accepted> CRecordQueryDlg::Run() {
    if (exec() != QDialog::Accepted)
        return std::nullopt;
    return Accepted{m_form, m_dates};
}

} // namespace orvik
